// A record set: the rows of one query over one table of the record storage
// (records/core/RecordStorage.h), held as a static snapshot, with a current
// row.
//
// The only way its rows change wholesale is requery(): close, take the new
// statement, open; the first row becomes current.  Appending, changing and
// deleting go to the file at once (each is one durable transaction) and
// are mirrored in the snapshot, so the grid need not read the file again.
// Other connections see such changes after their own next requery.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "records/core/RecordStorage.h"

namespace waybill {

// A change not stored because the row moved on in a shared store after
// the set read it: another computer changed it (both rows here, for the
// user to choose) or removed it.
struct RowConflict {
  RowKey key = 0;
  bool gone = false;            // removed: there is nothing to choose
  std::vector<QString> stored;  // the row as stored now
  std::vector<QString> yours;   // the stored row with the change's values put in
  RowVersion version = 0;       // of `stored`
  std::vector<std::pair<int, QString>> edits;  // the change's own values, by column

  // The columns where the two differ, in order.
  std::vector<int> differing() const;
};

class RecordSet : public QObject {
  Q_OBJECT
 public:
  // Does not take ownership of `storage`, which may be null (a closed
  // connection) and must outlive the set or be taken back by setStorage.
  explicit RecordSet(RecordStorage* storage, QObject* parent = nullptr);

  // Re-query: close, clear the statement, add the new one, open.  On
  // failure the set stays closed (no rows) and the error comes back.
  std::optional<QString> requery(const Query& q);
  void close();
  bool isOpen() const { return open_; }
  const Query& query() const { return query_; }
  QStringList statementLines() const { return statement_; }

  void setStorage(RecordStorage* storage) { storage_ = storage; }
  RecordStorage* storage() const { return storage_; }

  int rowCount() const { return int(rows_.size()); }
  int columnCount() const { return int(snapshot_->columns.size()); }
  const QStringList& columnNames() const { return snapshot_->columns; }
  int columnIndex(const QString& name) const { return int(snapshot_->columns.indexOf(name)); }

  // -1 when the set holds no rows.
  int currentRow() const { return current_; }
  void setCurrentRow(int row);

  QString value(int row, int column) const;
  QString value(int row, const QString& column) const;
  // A column of the current row; empty when there is none.
  QString field(const QString& column) const;
  std::vector<QString> rowValues(int row) const;
  // The storage's name of a row; 0 when there is no such row.
  // The query again, for rows another computer changed: the current row
  // stays the row it was (by its key) and, when it is still there, no
  // currentChanged is sent, so that boxes showing it keep what the user
  // typed.  Views keep their selection between aboutToRefresh and
  // refreshed.  Nothing happens to a closed set.
  std::optional<QString> refresh();
  RowKey rowKey(int row) const { return row >= 0 && row < rowCount() ? keyOf(rows_[size_t(row)]) : 0; }
  // The version of the row the set holds; 0 for a store that counts none.
  RowVersion rowVersion(int row) const { return row >= 0 && row < rowCount() ? versionOf(rows_[size_t(row)]) : 0; }

  // Appends a row, columns named by `values` (others empty), and makes it
  // current.  The error text on failure.
  std::optional<QString> append(const std::vector<std::pair<QString, QString>>& values);
  // Writes the named columns of the current row, if no other computer
  // changed or removed the row since the set read it, or since `seen`
  // when given (what a row was at when the user began to edit it: the set
  // may have been refreshed since); otherwise stores nothing, returns the
  // error and, when asked for, the conflict.
  std::optional<QString> changeCurrent(const std::vector<std::pair<QString, QString>>& values,
                                       std::optional<RowConflict>* conflict = nullptr,
                                       std::optional<RowVersion> seen = std::nullopt);
  // The user's answers to a conflict: store their row over the one stored
  // now (a conflict again when it moved on once more meanwhile), or show
  // the stored one and store nothing.
  std::optional<QString> overwrite(const RowConflict& conflict, std::optional<RowConflict>* again = nullptr);
  void keepStored(const RowConflict& conflict);
  // Deletes one row of the snapshot and of the table.
  std::optional<QString> deleteRow(int row);
  // Deletes these rows (in any order) in one transaction: all of them, or
  // on an error none.  The rows left are shown anew (reset()).
  std::optional<QString> deleteRows(const std::vector<int>& rows);

 signals:
  void reset();                 // the rows were replaced or the set closed
  // Around a change of the row list, so that views hear of it in order.
  void rowsAboutToBeAppended(int first, int last);
  void rowsAppended();
  void rowChanged(int row);
  void rowAboutToBeRemoved(int row);
  void rowRemoved(int row);
  void currentChanged(int row);
  void aboutToRefresh();
  void refreshed();

 private:
  // A shown row: a row of the snapshot, or one changed or appended since
  // (then its values and key are in changed_).  Eight bytes, as a set may
  // show a million.
  struct Row {
    int snapshot = -1;  // row of snapshot_, or -1: see changed
    int changed = -1;   // entry of changed_
  };
  struct Changed {
    RowKey key;
    std::vector<QString> values;
    RowVersion version = 0;
  };
  RowKey keyOf(const Row& r) const { return r.changed >= 0 ? changed_[size_t(r.changed)].key : snapshot_->keys[size_t(r.snapshot)]; }
  RowVersion versionOf(const Row& r) const {
    return r.changed >= 0 ? changed_[size_t(r.changed)].version : snapshot_->version(size_t(r.snapshot));
  }
  // The row shown for `key`; -1 when the set shows none.
  int rowOf(RowKey key) const;
  // Stores `values` as the row `key` if it is still at `seen`, then shows
  // them in the row shown for it.
  std::optional<QString> writeRow(RowKey key, const std::vector<QString>& values, RowVersion seen,
                                  const std::vector<std::pair<int, QString>>& edits, std::optional<RowConflict>* conflict);
  void showValues(int row, RowKey key, const std::vector<QString>& values, RowVersion version);

  RecordStorage* storage_;
  Query query_;
  QStringList statement_;
  bool open_ = false;
  std::shared_ptr<const TableRows> snapshot_;
  std::vector<Changed> changed_;  // rows appended or changed since opening
  std::vector<Row> rows_;
  int current_ = -1;
};

}  // namespace waybill
