// The program's store as one data.mdb, through our Jet engine: the backend
// of a shop with one computer, and the format of every backup.
#pragma once

#include <QString>
#include <memory>

#include "platform/jet/database.h"
#include "records/core/RecordStore.h"
#include "records/core/StorageBackend.h"

namespace waybill {

class JetBackend final : public StorageBackend {
 public:
  explicit JetBackend(QString path) : path_(std::move(path)) {}

  QString location() const override { return path_; }
  QString readOnlyReason() const override { return readOnly_; }
  // Every connection made from now on reads only and refuses each write,
  // and a restore, with `why`: for a file of another program the user
  // chose not to convert, which stays as it is.
  void setReadOnly(QString why) { readOnly_ = std::move(why); }
  std::unique_ptr<RecordStorage> open(StorageAccess access, StorageError& error) override;
  std::optional<StorageError> restoreRefusal(const QString& file) override;
  // Under data.mdb's writer lock: refused while another program is writing
  // it, a change of a program that died waits to be finished there, or
  // data.mdb is write-protected.
  std::optional<StorageError> restore(const QString& file) override;
  bool isDamaged() override;
  // The damaged file stays whole as "<path>.damaged" (or ".damaged-2" and
  // so on); data.mdb is replaced under its writer lock by a file holding
  // every row that could be read.
  std::optional<StorageError> repair(RepairOutcome& outcome) override;

 private:
  QString path_;
  QString readOnly_;
};

// An engine status as the store's error.
StorageError storageError(const jet::Status& s);

// A connection to the data.mdb at `path`, for the commands and tools that
// work on a file by its name.
std::unique_ptr<RecordStorage> openRecordStorage(const QString& path, StorageAccess access, QString& error);

// The record store of the data.mdb at `path`: the program's start, for the
// tools and tests that open a file by its name.
std::unique_ptr<RecordStore> openDatabaseFile(const QString& path, QString& error);

// Opens the file `file` for reading only, as a backup to take in: a journal
// a dead writer left beside it is read, never played back, so the file
// stays as it is.  Refused unless it is a sound database of the program.
std::optional<StorageError> openBackupFile(const QString& file, std::unique_ptr<jet::Database>& out);

}  // namespace waybill
