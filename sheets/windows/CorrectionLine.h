// The line at the foot of a print window or a label window that says which
// printer correction its prints get ("打印机校正：右移 1.5 mm，…" or
// "打印机校正：无"), with the button "校正…" that opens "打印机校正" for the
// window's printer and template.
//
// It stands at the left end of the window's foot (SheetDialog::addFoot),
// apart from the window's own layout, and keeps there as the window is
// resized.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"

class QLabel;
class QToolButton;

namespace waybill {

class CorrectionLine : public QWidget {
  Q_OBJECT
 public:
  // `printer` gives the window's printer when asked (empty: the default).
  CorrectionLine(QWidget* window, ui::Dialogs& dialogs, std::function<QString()> printer);

  // The template the window shows now (0: the label), what it is called
  // and the paper it prints on; reads its correction.
  void setTemplate(int number, const QString& caption, const report::Page& paper);
  // Reads the saved correction anew.
  void refresh();
  QString text() const;

  // "校正…": the dialog, shown through `runModal`; the line then shows
  // what it saved.
  void openDialog();
  std::function<void(QDialog*)> runModal = [](QDialog* d) { d->exec(); };

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void place();

  QWidget* window_;
  ui::Dialogs& dialogs_;
  std::function<QString()> printer_;
  int template_ = 0;
  QString caption_;
  report::Page paper_;
  QLabel* text_;
  QToolButton* button_;
};

}  // namespace waybill
