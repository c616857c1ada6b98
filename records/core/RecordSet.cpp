/*
 * Keeps one query's rows as a shared snapshot from the storage plus an overlay of rows changed or
 * appended since, with rows_ pointing each shown row at one or the other. Every write goes to the
 * storage first and is mirrored only when it succeeds. A write checks the row's version, so a row
 * changed elsewhere comes back as a RowConflict for overwrite or keepStored. Each change is
 * announced by signals in the order a Qt model needs.
 */
#include "records/core/RecordSet.h"

namespace waybill {

namespace {

// What a closed set holds: no rows, and the columns it had, so that a grid
// keeps its columns when a re-query fails.
std::shared_ptr<const TableRows> noRows(const QStringList& columns) {
  auto rows = std::make_shared<TableRows>();
  rows->columns = columns;
  return rows;
}

}  // namespace

// Starts with an empty table rather than null, so columnCount and columnNames work before any
// query.
RecordSet::RecordSet(RecordStorage* storage, QObject* parent)
    : QObject(parent), storage_(storage), snapshot_(noRows({})) {}

void RecordSet::close() {
  open_ = false;
  snapshot_ = noRows(snapshot_->columns);
  changed_.clear();
  rows_.clear();
  current_ = -1;
  emit reset();
}

std::optional<QString> RecordSet::requery(const Query& q) {
  // Held over the close, so that a table the storage may hand out again
  // (the file has not changed) is still there to be handed out.
  const std::shared_ptr<const TableRows> previous = snapshot_;
  // After close() the set is already empty and closed, so each failure return below leaves it that
  // way.
  close();
  statement_.clear();
  // The statement and query are recorded even when the read then fails.
  statement_ << q.statement();
  query_ = q;
  if (!storage_) return QStringLiteral("the database is not connected");
  Selection selected;
  if (auto e = storage_->snapshot(q, selected)) return e;
  rows_.resize(selected.rowCount());
  // A fresh read: every shown row points into the snapshot and has no overlay entry.
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = Row{int(selected.tableRow(i)), -1};
  snapshot_ = selected.table ? std::move(selected.table) : noRows({});
  open_ = true;
  current_ = rows_.empty() ? -1 : 0;
  emit reset();
  // Sent after reset so that views repaint the current row once the new rows are in.
  emit currentChanged(current_);
  return std::nullopt;
}

std::optional<QString> RecordSet::refresh() {
  if (!open_ || !storage_) return std::nullopt;
  Selection selected;
  // The new snapshot is read before anything is touched or signalled, so a failed refresh leaves
  // the shown rows as they were.
  if (auto e = storage_->snapshot(query_, selected)) return e;
  const bool hadCurrent = current_ >= 0;
  // With no current row this is key 0, which matches no row.
  const RowKey currentKey = rowKey(current_);
  emit aboutToRefresh();
  const std::shared_ptr<const TableRows> previous = snapshot_;
  // The overlay is dropped because the new snapshot already holds every stored change.
  changed_.clear();
  rows_.resize(selected.rowCount());
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = Row{int(selected.tableRow(i)), -1};
  snapshot_ = selected.table ? std::move(selected.table) : noRows(previous->columns);
  int current = -1;
  if (hadCurrent)
    for (int r = 0; r < rowCount() && current < 0; ++r)
      if (keyOf(rows_[size_t(r)]) == currentKey) current = r;
  const bool moved = current < 0;
  // When the current row's key is gone, the current row keeps its index, clamped: current 7 with 5
  // rows left becomes 4. With no current row before, -1 clamps to 0, so the first row becomes
  // current.
  if (moved) current = rows_.empty() ? -1 : std::clamp(current_, 0, rowCount() - 1);
  current_ = current;
  emit reset();
  if (moved) emit currentChanged(current_);
  emit refreshed();
  return std::nullopt;
}

void RecordSet::setCurrentRow(int row) {
  // -1 is accepted only when the set is empty, so a set with rows always has a current row.
  if (row < -1 || row >= rowCount() || (row == -1 && !rows_.empty())) return;
  if (row == current_) return;
  current_ = row;
  emit currentChanged(row);
}

QString RecordSet::value(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  const Row& r = rows_[size_t(row)];
  // A changed or appended row is read from its overlay entry, any other row from the snapshot's
  // UTF-8 bytes.
  if (r.changed >= 0) return changed_[size_t(r.changed)].values[size_t(column)];
  std::string_view v = snapshot_->value(size_t(r.snapshot), size_t(column));
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QString RecordSet::value(int row, const QString& column) const { return value(row, columnIndex(column)); }

QString RecordSet::field(const QString& column) const { return value(current_, column); }

std::vector<QString> RecordSet::rowValues(int row) const {
  std::vector<QString> v;
  for (int c = 0; c < columnCount(); ++c) v.push_back(value(row, c));
  return v;
}

std::vector<int> RowConflict::differing() const {
  std::vector<int> columns;
  // Compares only as many columns as the shorter row has.
  for (size_t c = 0; c < stored.size() && c < yours.size(); ++c)
    if (stored[c] != yours[c]) columns.push_back(int(c));
  return columns;
}

int RecordSet::rowOf(RowKey key) const {
  for (int r = 0; r < rowCount(); ++r)
    if (keyOf(rows_[size_t(r)]) == key) return r;
  return -1;
}

void RecordSet::showValues(int row, RowKey key, const std::vector<QString>& values, RowVersion version) {
  // A row no longer shown (-1) gets no overlay entry; otherwise a new entry is added and the row
  // points at it.
  if (row < 0) return;
  changed_.push_back({key, values, version});
  rows_[size_t(row)].changed = int(changed_.size()) - 1;
  emit rowChanged(row);
}

std::optional<QString> RecordSet::writeRow(RowKey key, const std::vector<QString>& values, RowVersion seen,
                                           const std::vector<std::pair<int, QString>>& edits,
                                           std::optional<RowConflict>* conflict) {
  if (!storage_) return QStringLiteral("the database is not connected");
  // The storage stores the row only if it is still at version `seen`; the outcome says which case
  // happened.
  ChangeOutcome outcome = storage_->changeAsSeen(query_.table, key, values, seen);
  switch (outcome.kind) {
    case ChangeOutcome::Kind::kStored:
      // Found again by its key: a refresh may have moved it meanwhile.
      showValues(rowOf(key), key, values, outcome.version);
      return std::nullopt;
    case ChangeOutcome::Kind::kChangedMeanwhile:
    case ChangeOutcome::Kind::kGone:
      if (conflict) {
        // The user's edits go onto the row as it is stored now: what the
        // other computer changed in other columns is kept either way.
        std::vector<QString> yours = outcome.stored;
        for (const auto& [column, text] : edits)
          if (size_t(column) < yours.size()) yours[size_t(column)] = text;
        *conflict = RowConflict{key, outcome.kind == ChangeOutcome::Kind::kGone, std::move(outcome.stored),
                                std::move(yours), outcome.version, edits};
      }
      // A conflict still returns the storage's error, so the caller knows nothing was stored.
      return outcome.error;
    case ChangeOutcome::Kind::kFailed:
      break;
  }
  return outcome.error;
}

std::optional<QString> RecordSet::append(const std::vector<std::pair<QString, QString>>& values) {
  if (!open_) return QStringLiteral("the record set is closed");
  if (!storage_) return QStringLiteral("the database is not connected");
  // One empty string per column, so columns that are not named are stored empty.
  std::vector<QString> row(static_cast<size_t>(columnCount()));
  for (auto& [name, text] : values) {
    int c = columnIndex(name);
    // An unknown name rejects the whole append before the storage is touched.
    if (c < 0) return QStringLiteral("table %1 has no column %2").arg(query_.table, name);
    row[size_t(c)] = text;
  }
  RowKey key = 0;
  if (auto e = storage_->append(query_.table, row, key)) return e;
  // At the store's first version: a change of it made meanwhile at another
  // computer is then seen at this set's first change of it.
  changed_.push_back({key, row, storage_->appendedVersion()});
  // One row, at index rowCount(), both before and after the push.
  emit rowsAboutToBeAppended(rowCount(), rowCount());
  rows_.push_back(Row{-1, int(changed_.size()) - 1});
  emit rowsAppended();
  current_ = rowCount() - 1;
  emit currentChanged(current_);
  return std::nullopt;
}

std::optional<QString> RecordSet::changeCurrent(const std::vector<std::pair<QString, QString>>& values,
                                                std::optional<RowConflict>* conflict, std::optional<RowVersion> seen) {
  // Cleared first, so an early failure never leaves an old conflict in place.
  if (conflict) conflict->reset();
  if (!open_ || current_ < 0) return QStringLiteral("there is no current row");
  // Starts from the row as shown, so unnamed columns keep their values; the named ones are also
  // kept apart as edits for a conflict.
  std::vector<QString> row = rowValues(current_);
  std::vector<std::pair<int, QString>> edits;
  for (auto& [name, text] : values) {
    int c = columnIndex(name);
    if (c < 0) return QStringLiteral("table %1 has no column %2").arg(query_.table, name);
    row[size_t(c)] = text;
    edits.emplace_back(c, text);
  }
  const Row& shown = rows_[size_t(current_)];
  return writeRow(keyOf(shown), row, seen.value_or(versionOf(shown)), edits, conflict);
}

std::optional<QString> RecordSet::overwrite(const RowConflict& conflict, std::optional<RowConflict>* again) {
  if (again) again->reset();
  if (!open_) return QStringLiteral("the record set is closed");
  // Uses the conflict's version as seen: this succeeds only if the row has not moved on again
  // since the conflict.
  return writeRow(conflict.key, conflict.yours, conflict.version, conflict.edits, again);
}

void RecordSet::keepStored(const RowConflict& conflict) {
  // A removed row has no stored values to show.
  if (!open_ || conflict.gone) return;
  showValues(rowOf(conflict.key), conflict.key, conflict.stored, conflict.version);
}

std::optional<QString> RecordSet::deleteRow(int row) {
  if (!open_ || row < 0 || row >= rowCount()) return QStringLiteral("there is no such row");
  if (!storage_) return QStringLiteral("the database is not connected");
  // The row leaves the snapshot only after the storage has removed it.
  if (auto e = storage_->remove(query_.table, keyOf(rows_[size_t(row)]))) return e;
  emit rowAboutToBeRemoved(row);
  rows_.erase(rows_.begin() + row);
  emit rowRemoved(row);
  // As a record set does, the row after the deleted one becomes current.
  int next = rows_.empty() ? -1 : std::min(row, rowCount() - 1);
  current_ = next;
  emit currentChanged(current_);
  return std::nullopt;
}

std::optional<QString> RecordSet::deleteRows(const std::vector<int>& rows) {
  if (!open_) return QStringLiteral("there is no such row");
  if (!storage_) return QStringLiteral("the database is not connected");
  // The flags drop repeated indexes: rows {2, 2, 5} give two keys.
  std::vector<bool> gone(rows_.size(), false);
  std::vector<RowKey> keys;
  for (int row : rows) {
    // A bad index rejects the whole call before anything is removed.
    if (row < 0 || row >= rowCount()) return QStringLiteral("there is no such row");
    if (!gone[size_t(row)]) keys.push_back(keyOf(rows_[size_t(row)]));
    gone[size_t(row)] = true;
  }
  if (keys.empty()) return std::nullopt;
  if (auto e = storage_->removeRows(query_.table, keys)) return e;
  // The lowest deleted index: deleting {4, 1} of 6 rows leaves 4 rows, with row 1 current.
  const int first = int(std::find(gone.begin(), gone.end(), true) - gone.begin());
  std::vector<Row> kept;
  kept.reserve(rows_.size() - keys.size());
  for (size_t r = 0; r < rows_.size(); ++r)
    if (!gone[r]) kept.push_back(rows_[r]);
  rows_.swap(kept);
  current_ = rows_.empty() ? -1 : std::min(first, rowCount() - 1);
  // One reset replaces per-row removal signals, since the removed rows need not be next to each
  // other.
  emit reset();
  emit currentChanged(current_);
  return std::nullopt;
}

}  // namespace waybill
