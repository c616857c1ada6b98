// The program's store on a PostgreSQL server, shared by a shop's computers.
// Backups are data.mdb-format files (they open anywhere, without the
// server); a restore takes one into the server's three tables in one
// transaction, under the checks of every restore.
#pragma once

#include <QString>
#include <QStringList>

#include "records/core/StorageBackend.h"

namespace waybill::server {

class PgBackend final : public StorageBackend {
 public:
  // `target`: a libpq connection URI ("postgresql://user@host:5432/shop").
  explicit PgBackend(QString target) : target_(std::move(target)) {}

  QString location() const override;
  bool shared() const override { return true; }
  std::unique_ptr<RecordStorage> open(StorageAccess access, StorageError& error) override;
  std::optional<StorageError> restoreRefusal(const QString& file) override;
  std::optional<StorageError> restore(const QString& file) override;
  // A server keeps its own tables sound: nothing of the program's to repair.
  bool isDamaged() override { return false; }
  std::optional<StorageError> repair(RepairOutcome& outcome) override;
  std::unique_ptr<ChangeWatch> watchChanges() override;

  const QString& target() const { return target_; }

 private:
  QString target_;
};

// How many rows of each table a copy moved, "outr: 1" and so on.
struct CopyCount {
  QString table;
  qint64 rows = 0;
};

// Copies the three tables of the data.mdb at `file` into the server at
// `target`, in one transaction: the server's tables must be empty (or not
// there yet, and then they are made).  `counts` says how many rows went.
std::optional<StorageError> copyToServer(const QString& file, const QString& target, std::vector<CopyCount>& counts);

}  // namespace waybill::server
