/*
 * Maps engine statuses onto the store's errors and opens data.mdb files, either as bare record
 * storage or as a whole record store. JetBackend opens each connection read-only, with writes
 * refused, once a read-only reason has been set. openBackupFile checks a candidate backup in
 * order: it must be a file, open read-only with the program's password, match the program's schema
 * and pass the engine's check. restoreRefusal runs only that check, while restore also replaces
 * data.mdb with the checked file.
 */
#include "records/jetfile/JetBackend.h"

#include <QFileInfo>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "records/jetfile/JetStorage.h"

namespace waybill {

using Code = StorageError::Code;

// Only four engine codes have a counterpart; every other status, Ok included, becomes kFailed, and
// the engine's message is kept as it is.
StorageError storageError(const jet::Status& s) {
  Code code = Code::kFailed;
  switch (s.code()) {
    case jet::Status::Code::kNotFound: code = Code::kMissing; break;
    case jet::Status::Code::kCorruption: code = Code::kDamaged; break;
    case jet::Status::Code::kPermissionDenied: code = Code::kDenied; break;
    case jet::Status::Code::kBusy: code = Code::kBusy; break;
    default: break;
  }
  return {code, QString::fromStdString(s.message())};
}

std::unique_ptr<RecordStorage> openRecordStorage(const QString& path, StorageAccess access, QString& error) {
  return JetStorage::open(path, access, error);
}

std::unique_ptr<RecordStore> openDatabaseFile(const QString& path, QString& error) {
  StorageError e;
  auto store = RecordStore::open(std::make_shared<JetBackend>(path), e);
  if (!store) error = e.message;
  return store;
}

std::unique_ptr<RecordStorage> JetBackend::open(StorageAccess access, StorageError& error) {
  jet::Status status;
  // With a reason set, the requested access is ignored and the file opens read-only; refuseWrites
  // then makes each write fail with that reason instead of an engine error.
  auto storage = JetStorage::open(path_, readOnly_.isEmpty() ? access : StorageAccess::kReadOnly, status);
  if (!storage) error = storageError(status);
  else if (!readOnly_.isEmpty()) storage->refuseWrites(readOnly_);
  return storage;
}

std::optional<StorageError> openBackupFile(const QString& file, std::unique_ptr<jet::Database>& out) {
  if (!QFileInfo(file).isFile()) return StorageError{Code::kMissing, QStringLiteral("%1 is not a file").arg(file)};
  auto db = jet::Database::open(file.toStdString(), kDatabasePassword, {.readOnly = true});
  if (!db.ok()) return storageError(db.status());
  // The schema is compared before the file is checked, so a database of another program is
  // reported as kNotOurs rather than as damaged.
  std::string mismatch = schemaMismatch(**db);
  if (!mismatch.empty())
    return StorageError{Code::kNotOurs, file + QStringLiteral(" is not a database of this program: ") +
                                            QString::fromStdString(mismatch)};
  // A damaged backup must not replace a sound database either.
  auto problems = (*db)->check();
  if (!problems.ok()) return storageError(problems.status());
  // Only the first problem the check found goes into the message.
  if (!problems->empty())
    return StorageError{Code::kDamaged, file + QStringLiteral(" is damaged: ") + QString::fromStdString(problems->front())};
  out = std::move(db).value();
  return std::nullopt;
}

std::optional<StorageError> JetBackend::restoreRefusal(const QString& file) {
  std::unique_ptr<jet::Database> db;
  return openBackupFile(file, db);
}

std::optional<StorageError> JetBackend::restore(const QString& file) {
  // A read-only backend refuses before the backup is even opened, so the refusal carries the
  // user's reason.
  if (!readOnly_.isEmpty()) return StorageError{Code::kDenied, readOnly_};
  std::unique_ptr<jet::Database> db;
  if (auto refused = openBackupFile(file, db)) return refused;
  // Canonical paths catch the database named another way, such as through a relative path or a
  // link, before it would replace itself.
  if (QFileInfo(file).canonicalFilePath() == QFileInfo(path_).canonicalFilePath())
    return StorageError{Code::kFailed, QStringLiteral("%1 is the database itself").arg(file)};
  // Under data.mdb's writer lock, as any writer: another program writing
  // it makes the restore wait and then give up, and one that still has it
  // open finds its file replaced instead of writing into the old one.
  jet::Status s = db->replaceFileAt(path_.toStdString());
  if (!s.ok()) return storageError(s);
  return std::nullopt;
}

}  // namespace waybill
