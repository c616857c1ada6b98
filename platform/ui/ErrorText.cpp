#include "platform/ui/ErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ui {

// Builds the standard error box's text, and its caption from the executable's name.
QString errorText(const QString& text) {
  QString t = text;
  // "failed" becomes "failed."; "ok!" stays as it is, since '!' sorts before '.'.
  if (!t.isEmpty() && t.back() > QChar('.')) t += '.';
  return t;
}

QString programTitle() {
  QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  name = name.section('.', 0, 0);
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

}  // namespace ui
