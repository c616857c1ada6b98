// A second record storage, in memory, for the core's tests: the record
// store, its record sets and the import run over it unchanged, which is
// what the storage interface promises.  Tables are created on first use
// with the program's columns; values are kept as UTF-8.
#pragma once

#include <map>

#include "records/core/RecordStorage.h"
#include "records/core/Schema.h"
#include "records/core/StorageBackend.h"

namespace coretest {

using waybill::Query;
using waybill::RowKey;
using waybill::TableRows;

// MemoryTables holds the columns and rows of every table. Each MemoryStorage and MemoryBackend
// keeps a reference to it, so it must outlive them, and a change made through one handle is seen
// through every other.
struct MemoryTables {
  struct Table {
    QStringList columns;
    // The map keeps rows ordered by key. Snapshots walk it in that order, so rows come back in the
    // order their keys were handed out.
    std::map<RowKey, std::vector<std::string>> rows;  // in key order: the store's order
    // This is the key the next appended row gets. It starts at 1 and only grows, and replaceTable
    // carries it over, so the key of a removed row is never handed out again.
    RowKey next = 1;
  };
  std::map<QString, Table> tables;
  int opened = 0;  // handles made, to show who opened what

  // Every table listed by programTables() exists from construction, empty, with its columns in the
  // spec's order. operator[] creates each entry here; find() below never creates one.
  MemoryTables() {
    for (const waybill::ProgramTable& spec : waybill::programTables()) {
      Table& t = tables[QString::fromStdString(spec.name)];
      for (const std::string& c : spec.columns) t.columns << QString::fromStdString(c);
    }
  }
};

class MemoryStorage final : public waybill::RecordStorage {
 public:
  explicit MemoryStorage(MemoryTables& tables, QString location) : t_(tables), location_(std::move(location)) {}

  QString location() const override { return location_; }
  std::optional<QString> columns(const QString& table, QStringList& out) override {
    auto* t = find(table);
    if (!t) return QStringLiteral("no table ") + table;
    out = t->columns;
    return std::nullopt;
  }
  // The snapshot builds one flat TableRows. keys holds each kept row's key, text is all of their
  // values run together, and ends is the end offset of each value. For example, with two columns
  // and rows {"ab","c"} and {"","de"}, text is "abcde" and ends is 2,3,3,5.
  std::optional<QString> snapshot(const Query& q, waybill::Selection& out) override {
    out = {};
    auto* t = find(q.table);
    if (!t) return QStringLiteral("no table ") + q.table;
    // An empty column name means no filter (c is -1). A named column the table lacks is an error,
    // rather than a filter that matches nothing.
    const int c = q.column.isEmpty() ? -1 : int(t->columns.indexOf(q.column));
    if (!q.column.isEmpty() && c < 0) return QStringLiteral("no column ") + q.column;
    auto rows = std::make_shared<TableRows>();
    rows->columns = t->columns;
    for (const auto& [key, row] : t->rows) {
      // The filter keeps a row when q.text occurs anywhere in that column's value, ignoring case.
      // Since QString::contains is true for an empty string, an empty q.text keeps every row.
      if (c >= 0 && !QString::fromStdString(row[size_t(c)]).contains(q.text, Qt::CaseInsensitive)) continue;
      rows->keys.push_back(key);
      for (const std::string& v : row) {
        rows->text += v;
        rows->ends.push_back(uint32_t(rows->text.size()));
      }
    }
    out.table = std::move(rows);
    return std::nullopt;
  }
  // The row must have exactly one value per column. The new key is written back through `key`, and
  // the values are stored as UTF-8 by utf8().
  std::optional<QString> append(const QString& table, const std::vector<QString>& row, RowKey& key) override {
    auto* t = find(table);
    if (!t || int(row.size()) != t->columns.size()) return QStringLiteral("bad row for ") + table;
    key = t->next++;
    t->rows[key] = utf8(row);
    return std::nullopt;
  }
  std::optional<QString> change(const QString& table, RowKey key, const std::vector<QString>& row) override {
    auto* t = find(table);
    // A missing key is an error here: change never creates a row.
    if (!t || !t->rows.count(key) || int(row.size()) != t->columns.size()) return QStringLiteral("no such row");
    t->rows[key] = utf8(row);
    return std::nullopt;
  }
  std::optional<QString> remove(const QString& table, RowKey key) override {
    auto* t = find(table);
    // erase returns 0 for an absent key, which is what turns a missing row into an error.
    if (!t || !t->rows.erase(key)) return QStringLiteral("no such row");
    return std::nullopt;
  }
  // Every key is checked before any is erased, so one missing key leaves the table untouched. A
  // key listed twice passes the check, and its second erase does nothing.
  std::optional<QString> removeRows(const QString& table, const std::vector<RowKey>& keys) override {
    auto* t = find(table);
    if (!t) return QStringLiteral("no table ") + table;
    for (RowKey key : keys)
      if (!t->rows.count(key)) return QStringLiteral("no such row");
    for (RowKey key : keys) t->rows.erase(key);
    return std::nullopt;
  }
  std::optional<QString> changeColumn(const QString& table, const QString& column,
                                      const std::vector<std::pair<RowKey, QString>>& values) override {
    auto* t = find(table);
    if (!t) return QStringLiteral("no table ") + table;
    const int c = int(t->columns.indexOf(column));
    if (c < 0) return QStringLiteral("no column ") + column;
    // Every row is checked before any changes: all or nothing.
    for (const auto& [key, value] : values)
      if (!t->rows.count(key)) return QStringLiteral("no such row");
    // The value is stored through toStdString, which is UTF-8, the same form utf8() gives append
    // and change.
    for (const auto& [key, value] : values) t->rows[key][size_t(c)] = value.toStdString();
    return std::nullopt;
  }
  // Rows are built into a fresh table and swapped in only after the feed runs dry. A row of the
  // wrong width partway through therefore returns an error with the old rows still in place.
  std::optional<QString> replaceTable(const QString& table, const waybill::RowFeed& feed) override {
    auto* t = find(table);
    if (!t) return QStringLiteral("no table ") + table;
    // Keys continue from the old counter. With next at 4, two fed rows get keys 4 and 5, and next
    // ends at 6.
    MemoryTables::Table fresh{t->columns, {}, t->next};
    std::vector<std::string_view> row;
    while (feed(row)) {
      if (int(row.size()) != t->columns.size()) return QStringLiteral("bad row for ") + table;
      fresh.rows[fresh.next++] = std::vector<std::string>(row.begin(), row.end());
    }
    *t = std::move(fresh);
    return std::nullopt;
  }
  std::optional<QString> copyTo(const QString&) override { return QStringLiteral("a memory store has no file"); }

 private:
  // Returns nullptr for a name not among the tables. std::map::find adds no entry.
  MemoryTables::Table* find(const QString& table) {
    auto it = t_.tables.find(table);
    return it == t_.tables.end() ? nullptr : &it->second;
  }
  static std::vector<std::string> utf8(const std::vector<QString>& row) {
    std::vector<std::string> out;
    for (const QString& v : row) out.push_back(v.toStdString());
    return out;
  }
  MemoryTables& t_;
  QString location_;
};

// The memory store as a whole: connections to it; nothing to back up,
// restore or repair.
class MemoryBackend final : public waybill::StorageBackend {
 public:
  explicit MemoryBackend(MemoryTables& tables) : t_(tables) {}
  QString location() const override { return QStringLiteral("memory"); }
  // The access mode and the error are ignored, and every call succeeds. Each call raises `opened`,
  // and every handle shares the same tables.
  std::unique_ptr<waybill::RecordStorage> open(waybill::StorageAccess, waybill::StorageError&) override {
    ++t_.opened;
    return std::make_unique<MemoryStorage>(t_, location());
  }
  // Restore, its check and repair all report the same failure, and isDamaged is always false.
  std::optional<waybill::StorageError> restoreRefusal(const QString&) override { return unsupported(); }
  std::optional<waybill::StorageError> restore(const QString&) override { return unsupported(); }
  bool isDamaged() override { return false; }
  std::optional<waybill::StorageError> repair(waybill::RepairOutcome&) override { return unsupported(); }

 private:
  static waybill::StorageError unsupported() { return {waybill::StorageError::Code::kFailed, "a memory store has no file"}; }
  MemoryTables& t_;
};

}  // namespace coretest
