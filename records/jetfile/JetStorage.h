// JetStorage: the record storage of data.mdb, through our Jet engine
// (platform/jet).  Opened with the program's password; the handle is one
// jet::Database.  See records/core/RecordStorage.h for the contract.
#pragma once

#include <memory>

#include "platform/jet/database.h"
#include "records/core/RecordStorage.h"

namespace waybill {

class JetStorage final : public RecordStorage {
 public:
  static std::unique_ptr<JetStorage> open(const QString& path, StorageAccess access, QString& error);
  static std::unique_ptr<JetStorage> open(const QString& path, StorageAccess access, jet::Status& status);

  QString location() const override;
  std::optional<QString> columns(const QString& table, QStringList& out) override;
  std::optional<QString> snapshot(const Query& query, Selection& out) override;
  std::optional<QString> readInPieces(const QString& table, std::size_t rowsPerPiece,
                                      const std::function<bool(const TableRows&)>& take) override;
  std::optional<QString> append(const QString& table, const std::vector<QString>& row, RowKey& key) override;
  std::optional<QString> change(const QString& table, RowKey key, const std::vector<QString>& row) override;
  std::optional<QString> remove(const QString& table, RowKey key) override;
  std::optional<QString> removeRows(const QString& table, const std::vector<RowKey>& keys) override;
  std::optional<QString> changeColumn(const QString& table, const QString& column,
                                      const std::vector<std::pair<RowKey, QString>>& values) override;
  std::optional<QString> replaceTable(const QString& table, const RowFeed& feed) override;
  std::optional<QString> copyTo(const QString& target) override;

  // From now on every write of this connection is refused with `why`, and
  // nothing reaches the file: for a file the user chose to keep as it is.
  void refuseWrites(QString why) { refusal_ = std::move(why); }

  // The engine's handle, for what only a Jet file has (its checks, a
  // restore over it).
  jet::Database& database() { return *db_; }

 private:
  explicit JetStorage(std::unique_ptr<jet::Database> db) : db_(std::move(db)) {}
  std::unique_ptr<jet::Database> db_;
  QString refusal_;
};

}  // namespace waybill
