// RecordStorage: the one interface through which the record core reads and
// writes the program's tables.  RecordStore, its record sets, the import and
// the backup speak only to it; the pages never see it.  Today the one
// implementations are JetStorage (data.mdb through our Jet engine,
// records/jetfile) and the PostgreSQL server's (records/server); a
// StorageBackend (records/core/StorageBackend.h) opens them.
//
// The contract every implementation keeps:
//
// - A handle is one connection.  Handles are not shared between threads;
//   several handles, in this process or others, may be open on the same
//   store at once.
// - Tables and columns are named as the program's schema names them
//   (records/core/Schema.h); every value is text (UTF-8 in
//   TableRows and RowFeed, QString elsewhere).  A missing value reads as an
//   empty text.
// - snapshot() returns the rows as they stood at one committed moment:
//   neither later changes through this handle nor those of other handles
//   reach rows already returned.  The rows come in the store's order, which
//   is stable between snapshots for rows that were not changed.  A handle
//   may hand out rows it handed out before, to this or to another handle of
//   the process, as long as the store has not changed since they were read.
// - append(), change(), remove() and removeRows() are each one durable
//   transaction: when they return no error the change is stored and the
//   next snapshot of any handle shows it; when they return an error nothing
//   was changed.
// - changeAsSeen() changes a row only if nobody changed it since it was
//   read: a store several computers share counts each row's changes
//   (TableRows::versions) and, when the row moved on, stores nothing and
//   hands back the row as it is stored now, so that no change is
//   overwritten unseen.  A store that counts nothing changes at once.
// - changeColumn() writes one column of several rows in one transaction:
//   afterwards every row named has its new value, or, on any error (a row
//   no longer stored, say), none of them changed.
// - replaceTable() removes every row of the table and stores the fed rows in
//   one transaction: afterwards the table holds all of them, or, on any
//   error, exactly what it held before.
// - copyTo() writes the whole store, as one committed state, to a file that
//   is replaced whole or left as it was.
// - A RowKey names a row for as long as the row is stored; it may be reused
//   once the row is removed.  Only the handle's implementation interprets
//   it.
// - Every failure is a value: the functions return the reason as a text for
//   the window layer to show, and never throw or end the process.  A handle
//   whose store was replaced under it (a restore) fails every call from
//   then on and must be opened again.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace waybill {

// Names one stored row; opaque outside the storage that gave it out.
using RowKey = std::uint64_t;
// How many times a row was changed, in a store that counts it; 0 where
// nothing is counted (data.mdb, which only one computer writes).
using RowVersion = std::uint64_t;

// What a record set is opened with: all rows of a table, or the rows whose
// column contains a text (a literal, case-insensitive for Latin letters).
struct Query {
  QString table;
  QString column;  // empty: every row
  QString text;

  static Query all(const QString& table) { return {table, {}, {}}; }
  static Query containing(const QString& table, const QString& column, const QString& text) {
    return {table, column, text};
  }
  // The statement as the program states it, for messages and the record.
  QString statement() const;
  bool operator==(const Query&) const = default;
};

// A table's rows at one moment, held flat: every value's UTF-8 text one
// after the other, so that a million rows cost their text and little more.
// Shared, never changed once made: record sets of the same table may show
// the same one.
struct TableRows {
  QStringList columns;
  std::vector<RowKey> keys;    // one per row
  std::string text;            // every value, row by row
  std::vector<uint32_t> ends;  // where value (row * columns + column) ends
  std::vector<RowVersion> versions;  // one per row, or none: the store counts none

  RowVersion version(std::size_t row) const { return row < versions.size() ? versions[row] : 0; }

  std::size_t rowCount() const { return keys.size(); }
  std::string_view value(std::size_t row, std::size_t column) const {
    const std::size_t k = row * std::size_t(columns.size()) + column;
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text).substr(begin, ends[k] - begin);
  }
};

// What a query selected: rows of a table's rows, in their order.
struct Selection {
  std::shared_ptr<const TableRows> table;
  // Indices into *table, ascending; none: every row of it.
  std::optional<std::vector<uint32_t>> rows;

  std::size_t rowCount() const { return rows ? rows->size() : (table ? table->rowCount() : 0); }
  // The row of *table that selected row `i` is.
  std::size_t tableRow(std::size_t i) const { return rows ? (*rows)[i] : i; }
};

// Gives replaceTable its rows one by one: fills `row` (one value per column
// of the table, UTF-8) and returns true, or returns false at the end.  The
// views must stay valid until the next call.
using RowFeed = std::function<bool(std::vector<std::string_view>& row)>;

// For a feed whose rows are made as texts: `row` viewing `values` as UTF-8
// kept in `buffers` until the next call.
inline void feedValues(const std::vector<QString>& values, std::vector<std::string>& buffers,
                       std::vector<std::string_view>& row) {
  buffers.resize(values.size());
  row.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    buffers[i] = values[i].toStdString();
    row[i] = buffers[i];
  }
}

// What changeAsSeen() did.
struct ChangeOutcome {
  enum class Kind {
    kStored,            // the row holds the new values, at `version`
    kChangedMeanwhile,  // nothing stored: `stored` is the row as it is now, at `version`
    kGone,              // nothing stored: the row was removed meanwhile (`error` says so)
    kFailed,            // nothing stored, for the reason in `error`
  };
  Kind kind = Kind::kFailed;
  QString error;
  std::vector<QString> stored;
  RowVersion version = 0;
};

class RecordStorage {
 public:
  virtual ~RecordStorage() = default;
  RecordStorage(const RecordStorage&) = delete;
  RecordStorage& operator=(const RecordStorage&) = delete;

  // Where the store is, for messages (a file's path).
  virtual QString location() const = 0;

  // The columns of `table`, in order.  The error text when there is no such
  // table or it cannot be read.
  virtual std::optional<QString> columns(const QString& table, QStringList& out) = 0;
  // The rows the query selects, with the table's columns.  On an error `out`
  // is left empty.
  virtual std::optional<QString> snapshot(const Query& query, Selection& out) = 0;
  // Every row of `table`, as snapshot() gives them and from one committed
  // moment, handed to `take` a piece at a time and in order: for a reader
  // that goes through a big table once and need not hold all of it.
  // Pieces are of about `rowsPerPiece` rows; a store that holds the table
  // in memory anyway may hand it over as one piece.  When take returns
  // false the read stops there, without an error.
  virtual std::optional<QString> readInPieces(const QString& table, std::size_t rowsPerPiece,
                                              const std::function<bool(const TableRows&)>& take) {
    (void)rowsPerPiece;
    Selection all;
    if (auto e = snapshot(Query::all(table), all)) return e;
    if (all.table) take(*all.table);
    return std::nullopt;
  }

  // The version a row just appended is at; 0 for a store that counts none.
  virtual RowVersion appendedVersion() const { return 0; }
  // Stores a row (one value per column, in order) and names it in `key`.
  virtual std::optional<QString> append(const QString& table, const std::vector<QString>& row, RowKey& key) = 0;
  // Replaces every value of the row named `key`.
  virtual std::optional<QString> change(const QString& table, RowKey key, const std::vector<QString>& row) = 0;
  // Replaces every value of the row named `key` if it is still at the
  // version `seen` (as a snapshot gave it); `seen` 0 changes it whatever
  // its version.  A store that counts no versions changes it at once.
  virtual ChangeOutcome changeAsSeen(const QString& table, RowKey key, const std::vector<QString>& row,
                                     RowVersion seen) {
    (void)seen;
    if (auto e = change(table, key, row)) return {ChangeOutcome::Kind::kFailed, *e, {}, 0};
    return {ChangeOutcome::Kind::kStored, {}, {}, 0};
  }
  virtual std::optional<QString> remove(const QString& table, RowKey key) = 0;
  // Removes every row named in `keys`, all or nothing.
  virtual std::optional<QString> removeRows(const QString& table, const std::vector<RowKey>& keys) = 0;
  // Sets `column` of each row named in `values` to the text beside its key,
  // all or nothing; the other columns stay as they are.
  virtual std::optional<QString> changeColumn(const QString& table, const QString& column,
                                              const std::vector<std::pair<RowKey, QString>>& values) = 0;
  // Replaces the table's rows by those `feed` gives, all or nothing.
  virtual std::optional<QString> replaceTable(const QString& table, const RowFeed& feed) = 0;

  // Copies the whole store to the file `target`.
  virtual std::optional<QString> copyTo(const QString& target) = 0;

 protected:
  RecordStorage() = default;
};

// How a handle may use its store.  A read-only handle fails every write and
// leaves the store exactly as it found it (it never finishes the half-done
// change of a writer that died, for instance).
enum class StorageAccess { kReadWrite, kReadOnly };

}  // namespace waybill
