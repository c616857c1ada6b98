#include "records/core/Backup.h"

#include <QFileInfo>

#include "platform/jet/database.h"
#include "records/core/RecordStorage.h"
#include "records/core/waybill_schema.h"

namespace waybill {

namespace {

QString text(const jet::Status& s) { return QString::fromStdString(s.message()); }

// The file opened for reading only: a journal a dead writer left beside it
// is read, never played back, so the chosen file stays as it is.
std::optional<QString> openChecked(const QString& file, std::unique_ptr<jet::Database>& out) {
  if (!QFileInfo(file).isFile()) return QStringLiteral("%1 is not a file").arg(file);
  auto db = jet::Database::open(file.toStdString(), kDatabasePassword, {.readOnly = true});
  if (!db.ok()) return text(db.status());
  std::string mismatch = schemaMismatch(**db);
  if (!mismatch.empty()) return file + QStringLiteral(" is not a database of this program: ") + QString::fromStdString(mismatch);
  // A damaged backup must not replace a sound database either.
  auto problems = (*db)->check();
  if (!problems.ok()) return text(problems.status());
  if (!problems->empty()) return file + QStringLiteral(" is damaged: ") + QString::fromStdString(problems->front());
  out = std::move(db).value();
  return std::nullopt;
}

}  // namespace

QString backupFileName(const QString& chosen) {
  return chosen.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".bak");
}

std::optional<QString> backUpDatabase(const QString& databasePath, const QString& target) {
  QString error;
  auto storage = openRecordStorage(databasePath, StorageAccess::kReadOnly, error);
  if (!storage) return error;
  return storage->copyTo(target);
}

std::optional<QString> restoreRefusal(const QString& file) {
  std::unique_ptr<jet::Database> db;
  return openChecked(file, db);
}

std::optional<QString> restoreDatabase(const QString& file, const QString& databasePath) {
  std::unique_ptr<jet::Database> db;
  if (auto refused = openChecked(file, db)) return refused;
  if (QFileInfo(file).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
    return QStringLiteral("%1 is the database itself").arg(file);
  // Under data.mdb's writer lock, as any writer: another program writing
  // it makes the restore wait and then give up, and one that still has it
  // open finds its file replaced instead of writing into the old one.
  jet::Status s = db->replaceFileAt(databasePath.toStdString());
  if (!s.ok()) return text(s);
  return std::nullopt;
}

}  // namespace waybill
