#include "app/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/fs/replacement_file.h"
#include "platform/ui/Locations.h"
#include "records/jetfile/JetSchema.h"

namespace waybill {

bool provideUserDatabase(const QString& shipped, const QString& user) {
  if (QFileInfo::exists(user)) return true;
  if (!QDir().mkpath(QFileInfo(user).absolutePath())) return false;
  // QFile::copy never replaces a file, so a database made meanwhile stays.
  if (!QFile::copy(shipped, user)) return QFileInfo::exists(user);
  // The shipped file is read-only for its users; their copy is theirs.
  QFile(user).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
  return true;
}

QString defaultDatabasePath() {
  const QString name = QString::fromUtf8(kDatabaseFileName);
  const QString path = QDir(ui::locations::dataFolder()).filePath(name);
  if (ui::locations::installed()) provideUserDatabase(QDir(ui::locations::shippedFilesFolder()).filePath(name), path);
  return path;
}

void clearStaleTemporaries(const QString& databasePath) {
  atomicfile::removeStaleTemporaries(QFile::encodeName(QFileInfo(databasePath).absolutePath()).toStdString());
}

}  // namespace waybill
