// The one seam through which the program asks the user anything: message
// boxes, file dialogs, the font dialog and a choice from a list.
//
// Windows receive a Dialogs& and never call QMessageBox or QFileDialog
// themselves, so tests hand them a ScriptedDialogs that answers from a
// script and records what would have been shown.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "platform/ui/ErrorText.h"

namespace ui {

enum class Icon { kNone, kInformation, kWarning, kStop };
enum class Buttons { kOk, kOkCancel, kOkNoCancel };
// kNo only from kOkNoCancel, whose middle button it is.
enum class Answer { kOk, kCancel, kNo };

struct Message {
  QString text;
  QString caption;
  Icon icon = Icon::kNone;
  Buttons buttons = Buttons::kOk;
  QStringList buttonTexts;  // the buttons' captions in order; empty: the standard ones
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Answer message(const Message& m) = 0;
  // Empty when the user cancels.
  virtual QString openFileName(const QString& title, const QString& filter) = 0;
  // A save dialog with a filter of single-pattern kinds ("… (*.xlsx)")
  // gives a name without an ending the ending of the kind chosen.
  virtual QString saveFileName(const QString& title, const QString& filter) = 0;
  // The chosen font, or nothing when the user cancels.
  virtual std::optional<QFont> font(const QFont& initial) = 0;
  // One of `items`, `current` offered first; nothing when the user cancels.
  virtual std::optional<QString> choose(const QString& title, const QString& label, const QStringList& items,
                                        int current) = 0;
};

// The real dialogs of the desktop.
class DesktopDialogs : public Dialogs {
 public:
  Answer message(const Message& m) override;
  QString openFileName(const QString& title, const QString& filter) override;
  QString saveFileName(const QString& title, const QString& filter) override;
  std::optional<QFont> font(const QFont& initial) override;
  std::optional<QString> choose(const QString& title, const QString& label, const QStringList& items,
                                int current) override;
};

// Answers from a script, records what was asked.  A question without a
// scripted answer gets OK; a file dialog without one is cancelled.
class ScriptedDialogs : public Dialogs {
 public:
  Answer message(const Message& m) override;
  QString openFileName(const QString& title, const QString& filter) override;
  QString saveFileName(const QString& title, const QString& filter) override;
  std::optional<QFont> font(const QFont& initial) override;
  // The scripted choice, or what was offered first when none is scripted.
  std::optional<QString> choose(const QString& title, const QString& label, const QStringList& items,
                                int current) override;

  std::deque<Answer> answers;
  std::deque<std::optional<QString>> choices;
  std::vector<QStringList> offered;  // the items of each choice asked
  std::deque<QString> fileNames;
  std::deque<std::optional<QFont>> fonts;
  std::vector<QFont> fontsOffered;  // the font each font dialog opened on
  std::vector<Message> shown;
  QStringList fileDialogTitles, fileDialogFilters;

  // The texts of the messages shown so far, and forget them.
  QStringList takeTexts();
};

// The program's standard error box: errorText(text), with programTitle()
// as caption (platform/ui/ErrorText.h), a stop icon and OK.
void showError(Dialogs& dialogs, const QString& text);

// A message of the program's own: caption "提示".
Answer tell(Dialogs& dialogs, const QString& text, Icon icon = Icon::kNone, Buttons buttons = Buttons::kOk);

}  // namespace ui
