/*
 * Implements the record storage over one jet::Database handle. Reads go first to the process-wide
 * shared tables, and fall back to the engine when a table is not held there. Rows are addressed by
 * a RowKey packed from the engine's page and slot. Every write checks the refusal reason before
 * touching the file. Writes of several rows run in one transaction that is rolled back on the
 * first failure.
 */
#include "records/jetfile/JetStorage.h"

#include "platform/jet/text.h"
#include "records/core/SharedTables.h"
#include "records/jetfile/JetSchema.h"

namespace waybill {

namespace {

QString text(const jet::Status& s) { return QString::fromStdString(s.message()); }
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// A row's page and slot in one number: the slot in the low byte.
RowKey keyOf(const jet::RowId& id) { return (RowKey(id.page) << 8) | id.slot; }
// Inverse of keyOf: key 1283 (0x503) gives page 5, slot 3.
jet::RowId idOf(RowKey key) { return jet::RowId{uint32_t(key >> 8), uint8_t(key & 0xFF)}; }

// Each value, empty ones too, is stored as text converted to UTF-8.
std::vector<jet::Value> stored(const std::vector<QString>& row) {
  std::vector<jet::Value> values;
  values.reserve(row.size());
  for (const QString& v : row) values.push_back(jet::Value::text(utf8(v)));
  return values;
}

}  // namespace

// The handle is opened read-only only for kReadOnly access; on failure `status` is filled and
// nullptr returned.
std::unique_ptr<JetStorage> JetStorage::open(const QString& path, StorageAccess access, jet::Status& status) {
  auto db = jet::Database::open(path.toStdString(), kDatabasePassword,
                                {.readOnly = access == StorageAccess::kReadOnly});
  if (!db.ok()) {
    status = db.status();
    return nullptr;
  }
  return std::unique_ptr<JetStorage>(new JetStorage(std::move(db).value()));
}

std::unique_ptr<JetStorage> JetStorage::open(const QString& path, StorageAccess access, QString& error) {
  jet::Status status;
  auto storage = open(path, access, status);
  if (!storage) error = text(status);
  return storage;
}

QString JetStorage::location() const { return QString::fromStdString(db_->path()); }

// `out` is cleared first, so a failed lookup leaves it empty; names come in the file's column
// order.
std::optional<QString> JetStorage::columns(const QString& table, QStringList& out) {
  out.clear();
  auto def = db_->table(utf8(table));
  if (!def.ok()) return text(def.status());
  for (const jet::Column& c : def->columns) out << QString::fromStdString(c.name);
  return std::nullopt;
}

std::optional<QString> JetStorage::snapshot(const Query& q, Selection& out) {
  // Reset so that nothing of an earlier selection survives an error return.
  out = {};
  const std::string table = utf8(q.table);
  // A whole table read before, by any handle of the process, serves again
  // while the file is as it was then; a search then filters it in memory,
  // by the same rule as the engine's.
  if (auto shared = tables().find(db_->path(), table)) {
    // A whole-table query takes the shared rows as they are, with no copy and no filter.
    if (q.column.isEmpty()) {
      out.table = std::move(shared);
      return std::nullopt;
    }
    // A column the shared table lacks falls through to the engine's read below, which reports it.
    const int column = int(shared->columns.indexOf(q.column));
    if (column >= 0) {
      // `rows` holds indices into the shared table, so the selection is the shared table plus the
      // matching positions.
      jet::FoldedNeedle needle(utf8(q.text));
      std::vector<uint32_t> rows;
      for (std::size_t r = 0; r < shared->rowCount(); ++r)
        if (needle.foundIn(shared->value(r, std::size_t(column)))) rows.push_back(uint32_t(r));
      out.table = std::move(shared);
      out.rows = std::move(rows);
      return std::nullopt;
    }
  }

  QStringList columns;
  if (auto e = this->columns(q.table, columns)) return e;
  // The stamp is taken before the read, so a write landing during the read leaves the remembered
  // rows stamped older than the file and not served as current.
  const SharedTables::Stamp before = tables().stampOf(db_->path());
  auto snap = q.column.isEmpty() ? db_->selectAllText(table)
                                 : db_->selectContainingText(table, utf8(q.column), utf8(q.text));
  if (!snap.ok()) return text(snap.status());
  auto rows = std::make_shared<TableRows>();
  rows->columns = std::move(columns);
  rows->keys.reserve(snap->ids.size());
  for (const jet::RowId& id : snap->ids) rows->keys.push_back(keyOf(id));
  rows->ends = std::move(snap->ends);
  rows->text = std::move(snap->text);
  // Only whole-table reads are remembered; a search result holds just the matching rows.
  if (q.column.isEmpty()) tables().remember(db_->path(), table, before, rows);
  out.table = std::move(rows);
  return std::nullopt;
}

std::optional<QString> JetStorage::readInPieces(const QString& table, std::size_t rowsPerPiece,
                                                const std::function<bool(const TableRows&)>& take) {
  // A table the process holds already costs nothing more to hand over.
  if (auto shared = tables().find(db_->path(), utf8(table))) {
    // A held table goes to `take` in one piece whatever `rowsPerPiece` is, and its answer is not
    // needed.
    take(*shared);
    return std::nullopt;
  }
  TableRows piece;
  if (auto e = columns(table, piece.columns)) return e;
  bool stopped = false;
  const jet::Status s = db_->selectAllTextInPieces(utf8(table), rowsPerPiece, [&](jet::TextSnapshot& snap) {
    // One piece is reused for every call; swapping takes the snapshot's vectors without copying
    // their text.
    piece.keys.clear();
    for (const jet::RowId& id : snap.ids) piece.keys.push_back(keyOf(id));
    piece.ends.swap(snap.ends);
    piece.text.swap(snap.text);
    stopped = !take(piece);
    // Stopping is no failure: the read ends with a status the caller never sees.
    return stopped ? jet::Status::InvalidArgument("the reader stopped") : jet::Status::Ok();
  });
  // The status invented for a stop is dropped here, so only a real read failure reaches the
  // caller.
  if (!s.ok() && !stopped) return text(s);
  return std::nullopt;
}

std::optional<QString> JetStorage::append(const QString& table, const std::vector<QString>& row, RowKey& key) {
  // Checked before the engine is called, so a refused connection never writes to the file.
  if (!refusal_.isEmpty()) return refusal_;
  auto id = db_->append(utf8(table), stored(row));
  if (!id.ok()) return text(id.status());
  key = keyOf(*id);
  return std::nullopt;
}

std::optional<QString> JetStorage::change(const QString& table, RowKey key, const std::vector<QString>& row) {
  if (!refusal_.isEmpty()) return refusal_;
  jet::Status s = db_->update(utf8(table), idOf(key), stored(row));
  if (!s.ok()) return text(s);
  return std::nullopt;
}

std::optional<QString> JetStorage::remove(const QString& table, RowKey key) {
  if (!refusal_.isEmpty()) return refusal_;
  jet::Status s = db_->remove(utf8(table), idOf(key));
  if (!s.ok()) return text(s);
  return std::nullopt;
}

std::optional<QString> JetStorage::removeRows(const QString& table, const std::vector<RowKey>& keys) {
  if (!refusal_.isEmpty()) return refusal_;
  const std::string name = utf8(table);
  // All removals share one transaction: if any key fails, the rows already removed come back. An
  // empty list just begins and commits.
  if (auto s = db_->begin(); !s.ok()) return text(s);
  for (RowKey key : keys)
    if (jet::Status s = db_->remove(name, idOf(key)); !s.ok()) {
      db_->rollback();
      return text(s);
    }
  if (auto s = db_->commit(); !s.ok()) {
    // A failed commit is rolled back as well, so the transaction is not left open on the handle.
    db_->rollback();
    return text(s);
  }
  return std::nullopt;
}

std::optional<QString> JetStorage::changeColumn(const QString& table, const QString& column,
                                                const std::vector<std::pair<RowKey, QString>>& values) {
  if (!refusal_.isEmpty()) return refusal_;
  const std::string name = utf8(table);
  auto def = db_->table(name);
  if (!def.ok()) return text(def.status());
  const std::string wanted = utf8(column);
  std::size_t index = 0;
  while (index < def->columns.size() && def->columns[index].name != wanted) ++index;
  // A column that is not found is reported before any transaction begins.
  if (index == def->columns.size()) return QStringLiteral("the table %1 has no column %2").arg(table, column);
  if (auto s = db_->begin(); !s.ok()) return text(s);
  auto fail = [&](const jet::Status& s) {
    db_->rollback();
    return text(s);
  };
  // The engine replaces whole rows: each is read within the transaction
  // and written back with the one value changed.
  for (const auto& [key, value] : values) {
    auto row = db_->fetch(name, idOf(key));
    if (!row.ok()) return fail(row.status());
    // Padding to the table's width keeps `index` in range for a row that came back with fewer
    // values.
    row->values.resize(def->columns.size());
    row->values[index] = jet::Value::text(utf8(value));
    if (auto s = db_->update(name, idOf(key), row->values); !s.ok()) return fail(s);
  }
  if (auto s = db_->commit(); !s.ok()) return fail(s);
  return std::nullopt;
}

std::optional<QString> JetStorage::replaceTable(const QString& table, const RowFeed& feed) {
  if (!refusal_.isEmpty()) return refusal_;
  const std::string name = utf8(table);
  if (auto s = db_->begin(); !s.ok()) return text(s);
  auto fail = [&](const jet::Status& s) {
    db_->rollback();
    return text(s);
  };
  // Clearing and refilling share one transaction, so a failure anywhere keeps the table's old
  // rows.
  if (auto s = db_->clear(name); !s.ok()) return fail(s);
  std::vector<std::string_view> row;
  std::vector<jet::Value> values;
  while (feed(row)) {
    values.resize(row.size());
    // Each field is copied out of its view, because the feed's views need not outlive the next
    // call.
    for (std::size_t c = 0; c < row.size(); ++c) values[c] = jet::Value::text(std::string(row[c]));
    if (auto id = db_->append(name, values); !id.ok()) return fail(id.status());
  }
  if (auto s = db_->commit(); !s.ok()) return fail(s);
  return std::nullopt;
}

std::optional<QString> JetStorage::copyTo(const QString& target) {
  jet::Status s = db_->copyTo(target.toStdString());
  if (!s.ok()) return text(s);
  return std::nullopt;
}

}  // namespace waybill
