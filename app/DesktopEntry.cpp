/*
 * Puts a launcher for the program on the user's desktop. desktopDirectory() finds the desktop
 * folder, or gives an empty string when there is none. writeDesktopEntry() writes an icon next to
 * the program when it has none. It then builds the desktop entry text with a quoted Exec path,
 * writes it through a replacement file and makes it executable.
 */
#include "app/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/fs/replacement_file.h"
#include "platform/ui/Artwork.h"
#include "records/core/Product.h"

namespace waybill {

// Asks xdg-user-dir first and waits up to two seconds. An answer is used only if it names an
// existing folder; otherwise Qt's desktop location is tried, and an empty string means neither
// exists.
QString desktopDirectory() {
  QProcess p;
  p.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
  if (p.waitForFinished(2000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
    QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) return dir;
  }
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  return QFileInfo(dir).isDir() ? dir : QString();
}

// Quotes a path for the Exec key: in double quotes, with the characters the
// desktop entry format reserves escaped.
static QString execQuoted(const QString& path) {
  // Backslashes are escaped first, so the escapes added for quote, backquote and dollar are not
  // doubled. % becomes %% because Exec reads % as a field code. Example: /opt/a$b/w becomes
  // "/opt/a\$b/w".
  QString q = path;
  for (const char* c : {"\\", "\"", "`", "$"}) q.replace(QString::fromLatin1(c), QStringLiteral("\\") + QString::fromLatin1(c));
  q.replace(QStringLiteral("%"), QStringLiteral("%%"));
  return QStringLiteral("\"") + q + QStringLiteral("\"");
}

bool writeDesktopEntry(const QString& programPath, const QString& desktopDir) {
  if (desktopDir.isEmpty() || !QFileInfo(desktopDir).isDir()) return false;
  QFileInfo program(programPath);
  QString folder = program.absolutePath();
  QString icon = folder + QStringLiteral("/waybill.png");
  // The icon is written only when none is there, so an existing waybill.png is kept.
  if (!QFileInfo::exists(icon)) ui::artwork::programIcon().pixmap(64, 64).save(icon, "PNG");

  QString name = QString::fromUtf8(kProductFullName);
  QString entry = QStringLiteral(
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Version=1.0\n"
                      "Name=%1\n"
                      "Comment=快递单、热敏面单打印与客户资料管理\n"
                      "Exec=%2\n"
                      "Path=%3\n"
                      "Icon=%4\n"
                      "Terminal=false\n"
                      "Categories=Office;\n")
                      .arg(name, execQuoted(program.absoluteFilePath()), folder, icon);
  const QString path = QDir(desktopDir).filePath(name + QStringLiteral(".desktop"));
  auto made = atomicfile::ReplacementFile::create(QFile::encodeName(path).toStdString());
  // get_if yields null when create() did not produce a ReplacementFile. The check below then
  // returns false without writing.
  auto* file = std::get_if<atomicfile::ReplacementFile>(&made);
  const QByteArray bytes = entry.toUtf8();
  if (!file || !file->write(bytes.constData(), std::size_t(bytes.size())).ok() || !file->commit().ok()) return false;
  // The result is that of the mode change, so a written entry whose permissions could not be set
  // still reports false. The mode is 0755.
  return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

}  // namespace waybill
