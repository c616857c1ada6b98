/*
 * Decides whether the program runs installed and picks the folders for its shipped files and for
 * the user's data from that.
 */
#include "platform/ui/Locations.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ui::locations {

bool installed() {
  const QString folder = QCoreApplication::applicationDirPath();
  // Root may write anywhere, so the installed folder is also known by name.
  return QDir(folder).canonicalPath() == QDir(QStringLiteral(WAYBILL_PROGRAM_DIR)).canonicalPath() ||
         ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

QString shippedFilesFolder() {
  return installed() ? QStringLiteral(WAYBILL_SHARE_DIR) : QCoreApplication::applicationDirPath();
}

QString dataFolder() {
  // An unpacked build keeps data.mdb in the current folder.
  if (!installed()) return QDir::currentPath();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("waybill"));
}

}  // namespace ui::locations
