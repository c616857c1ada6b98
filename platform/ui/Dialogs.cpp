#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

Answer DesktopDialogs::message(const Message& m) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(m.caption);
  box.setText(m.text);
  switch (m.icon) {
    case Icon::kNone: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::kInformation: box.setIcon(QMessageBox::Information); break;
    case Icon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case Icon::kStop: box.setIcon(QMessageBox::Critical); break;
  }
  // Buttons in the order Ok, No, Cancel; buttonTexts[i] renames the i-th one, and texts beyond the
  // buttons are ignored.
  QList<QMessageBox::StandardButton> buttons{QMessageBox::Ok};
  if (m.buttons == Buttons::kOkCancel) buttons = {QMessageBox::Ok, QMessageBox::Cancel};
  if (m.buttons == Buttons::kOkNoCancel) buttons = {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel};
  for (int i = 0; i < buttons.size(); ++i) {
    QPushButton* b = box.addButton(buttons[i]);
    if (i < m.buttonTexts.size()) b->setText(m.buttonTexts[i]);
  }
  // Ok is the default button, so Enter accepts.
  box.setDefaultButton(QMessageBox::Ok);
  // A short text would make the box narrower than its caption, which the
  // title bar then cuts; and a box has nothing to show maximised.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A fixed spacer in a new bottom row across all columns keeps the box at least the caption's
    // width plus 120 px: a caption 40 px wide gives 160 px.
    const int titleBar = box.fontMetrics().horizontalAdvance(m.caption) + 120;
    grid->addItem(new QSpacerItem(titleBar, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // Any other result gives kCancel.
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::No: return Answer::kNo;
    default: return Answer::kCancel;
  }
}

QString DesktopDialogs::openFileName(const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
}

QString DesktopDialogs::saveFileName(const QString& title, const QString& filter) {
  QString kind;
  QString name = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, QString(), filter, &kind);
  // Qt's own dialog adds no ending: the kind the user chose gives it.
  static const QRegularExpression single(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)\\)$"));
  const QRegularExpressionMatch m = single.match(kind);
  if (!name.isEmpty() && m.hasMatch() && QFileInfo(name).suffix().isEmpty()) name += m.captured(1);
  return name;
}

std::optional<QString> DesktopDialogs::choose(const QString& title, const QString& label, const QStringList& items,
                                              int current) {
  bool ok = false;
  // The list is not editable; ok stays false when the user cancels.
  const QString chosen = QInputDialog::getItem(QApplication::activeWindow(), title, label, items, current, false, &ok);
  if (!ok) return std::nullopt;
  return chosen;
}

std::optional<QFont> DesktopDialogs::font(const QFont& initial) {
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, initial, QApplication::activeWindow());
  if (!ok) return std::nullopt;
  return f;
}

Answer ScriptedDialogs::message(const Message& m) {
  // Recorded whether or not an answer is scripted.
  shown.push_back(m);
  if (answers.empty()) return Answer::kOk;
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

QString ScriptedDialogs::openFileName(const QString& title, const QString& filter) {
  fileDialogTitles << title;
  fileDialogFilters << filter;
  if (fileNames.empty()) return {};
  QString f = fileNames.front();
  fileNames.pop_front();
  return f;
}

QString ScriptedDialogs::saveFileName(const QString& title, const QString& filter) {
  // Shares the open dialog's queue and records, and adds no ending.
  return openFileName(title, filter);
}

std::optional<QFont> ScriptedDialogs::font(const QFont& initial) {
  fontsOffered.push_back(initial);
  if (fonts.empty()) return std::nullopt;
  auto f = fonts.front();
  fonts.pop_front();
  return f;
}

std::optional<QString> ScriptedDialogs::choose(const QString&, const QString&, const QStringList& items, int current) {
  offered.push_back(items);
  // Unscripted: the item at current, or nothing when current is out of range; a scripted nullopt
  // stands for a cancel.
  if (choices.empty()) return current >= 0 && current < items.size() ? std::optional<QString>(items[current]) : std::nullopt;
  auto c = choices.front();
  choices.pop_front();
  return c;
}

// Empties shown, so each call returns only the messages since the last one.
QStringList ScriptedDialogs::takeTexts() {
  QStringList texts;
  for (const Message& m : shown) texts << m.text;
  shown.clear();
  return texts;
}

void showError(Dialogs& dialogs, const QString& text) {
  dialogs.message(Message{errorText(text), programTitle(), Icon::kStop, Buttons::kOk, {}});
}

Answer tell(Dialogs& dialogs, const QString& text, Icon icon, Buttons buttons) {
  return dialogs.message(Message{text, QStringLiteral("提示"), icon, buttons, {}});
}

}  // namespace ui
