// The record storage of a PostgreSQL server: a shop whose computers share
// one list.  See records/core/RecordStorage.h for the contract it keeps;
// how it keeps it:
//
// - Each of the three tables has the program's columns, as text, behind
//   two of the server's own: waybill_key (the row's RowKey, given by the
//   server and never reused) and waybill_version (counted up by every
//   change).  Neither reaches a grid or an export: columns() names only
//   the program's.
// - A snapshot is one statement (COPY of a SELECT), or one read-only
//   transaction, so it sees one committed moment; rows come in the order
//   of their keys.
// - A whole table read again (another computer's change, "刷新") takes
//   the keys and versions only, and then the rows that are new or changed
//   since this handle's last read: a million-row list is not sent again
//   for one added recipient.
// - Every write is one transaction.  A change or removal of a row that
//   another computer removed meanwhile fails and changes nothing; a change
//   told the version the user saw fails, handing back the stored row, when
//   another computer changed it since.  Batch numbering (changeColumn)
//   writes one column the user never edited and stays unconditional.
// - A search is a literal substring match: ILIKE with %, _ and \ escaped,
//   served by a trigram index, and rechecked to fold only the letters
//   data.mdb's search folds.
// - Every value reaches the server as a bound parameter or as COPY data,
//   never spliced into SQL.
#pragma once

#include <QString>
#include <map>
#include <memory>

#include "records/core/RecordStorage.h"
#include "records/core/Schema.h"
#include "records/server/PgConnection.h"

namespace waybill::server {

class PgStorage final : public RecordStorage {
 public:
  // Connects to `target` (a libpq URI) and makes sure the database holds
  // the program's tables: made when it holds none of them, refused when
  // it holds tables of those names with other columns.
  static std::unique_ptr<PgStorage> open(const QString& target, StorageAccess access, StorageError& error);

  // From how many pages on a table is read in two halves at once; tests
  // lower it to read small tables so.
  static void setHalvesFrom(std::size_t pages);

  QString location() const override { return location_; }
  std::optional<QString> columns(const QString& table, QStringList& out) override;
  std::optional<QString> snapshot(const Query& query, Selection& out) override;
  std::optional<QString> readInPieces(const QString& table, std::size_t rowsPerPiece,
                                      const std::function<bool(const TableRows&)>& take) override;
  // A new row is at its column's default version.
  RowVersion appendedVersion() const override { return 1; }
  std::optional<QString> append(const QString& table, const std::vector<QString>& row, RowKey& key) override;
  std::optional<QString> change(const QString& table, RowKey key, const std::vector<QString>& row) override;
  // Written only while the row is at `seen`: "UPDATE ... WHERE
  // waybill_version = seen", one statement.
  ChangeOutcome changeAsSeen(const QString& table, RowKey key, const std::vector<QString>& row,
                             RowVersion seen) override;
  std::optional<QString> remove(const QString& table, RowKey key) override;
  std::optional<QString> removeRows(const QString& table, const std::vector<RowKey>& keys) override;
  std::optional<QString> changeColumn(const QString& table, const QString& column,
                                      const std::vector<std::pair<RowKey, QString>>& values) override;
  std::optional<QString> replaceTable(const QString& table, const RowFeed& feed) override;
  // A data.mdb-format file of the three tables as they stood at one moment.
  std::optional<QString> copyTo(const QString& target) override;

 private:
  PgStorage(std::unique_ptr<PgConnection> db, QString target, QString location, bool readOnly)
      : db_(std::move(db)), target_(std::move(target)), location_(std::move(location)), readOnly_(readOnly) {}
  std::optional<QString> refusedWrite() const;
  // Runs `body` inside BEGIN ... COMMIT; on its error, or COMMIT's, rolls
  // back and returns it.
  std::optional<QString> transaction(const std::function<std::optional<QString>()>& body);

  // The rows of a whole table, read at once.  A large one is read in two
  // halves at the same time, over a second connection that shares this
  // one's snapshot.
  std::optional<QString> readWhole(const ProgramTable& t, std::shared_ptr<const TableRows>& out);
  // The rows of a whole table, taking those whose version is unchanged from
  // the last read.
  std::optional<QString> readChanges(const ProgramTable& t, std::shared_ptr<const TableRows>& out);

  // A second connection in a transaction that sees what this one's sees,
  // to read beside it; null when none can be had (the caller then reads
  // alone).  Begins this connection's transaction, which `own` says.
  std::unique_ptr<PgConnection> sharingSnapshot(bool& own);

  std::unique_ptr<PgConnection> db_;
  QString target_;  // the connection URI, for the second connection
  QString location_;
  bool readOnly_;
  // Each table's last whole read, with the versions of its rows.
  std::map<std::string, std::shared_ptr<const TableRows>> known_;
};

// The program's tables in the database of `db`: none there (made when
// `create`), or refused with the reason when tables of those names differ.
std::optional<StorageError> ensureSchema(PgConnection& db, bool create);

// The three tables' rows of `db` as one committed moment, a piece at a
// time, for a backup or a copy: `take(table, piece)`.
std::optional<StorageError> readAllTables(PgConnection& db, std::size_t rowsPerPiece,
                                          const std::function<bool(const std::string&, const TableRows&)>& take);

// The COPY statement that fills `table` with the program's columns.
std::string copyInStatement(const std::string& table);

}  // namespace waybill::server
