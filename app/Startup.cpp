#include "app/Startup.h"

#include <QFile>
#include <QFileInfo>

#include "platform/fs/replacement_file.h"

namespace waybill {

void clearStaleTemporaries(const QString& databasePath) {
  atomicfile::removeStaleTemporaries(QFile::encodeName(QFileInfo(databasePath).absolutePath()).toStdString());
}

std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path) {
  clearStaleTemporaries(path);
  QString error;
  auto store = RecordStore::open(path, error);
  if (!store) ui::showError(dialogs, QStringLiteral("无法打开数据库文件 %1：%2").arg(path, error));
  return store;
}

}  // namespace waybill
