/*
 * Builds data.mdb files with the engine's create and append, then patches the raw bytes of one
 * table definition page to add a single index. copyIndex finds a named logical index in an
 * Access-made one-page definition and copies its entry, real definition and logical definition.
 * addIndex points them at our column and at a leaf page appended to the file, and rebuilds the
 * definition with one piece inserted into each section. The rows are appended before addIndex,
 * which reads the row count and writes it into the index entry. Each helper returns an empty
 * string on success, else a message, and callers stop at the first one.
 */
#include "tests/support/ForeignDatabase.h"

#include <fstream>
#include <iterator>

#include "platform/jet/coding.h"
#include "platform/jet/database.h"
#include "platform/jet/format.h"
#include "platform/jet/text.h"
#include "records/core/Schema.h"
#include "records/jetfile/JetSchema.h"

namespace testfiles {

namespace {

using jet::Bytes;
using jet::ColumnSpec;
using jet::ColumnType;
using jet::Value;
using namespace jet::format;
using jet::get16;
using jet::get32;
using jet::put16;
using jet::put32;

// The three pieces of one index in a table definition (see the Jet 4
// table definition layout in platform/jet/FORMAT.md and mdbtools' HACKING).
struct IndexBytes {
  Bytes entry;    // 12 bytes after the fixed block: the index's row count
  Bytes real;     // 52 bytes: up to ten (column, order) pairs, first page, flags
  Bytes logical;  // 28 bytes: its number, its real index, its type (primary key)
};

std::string readFile(const std::string& path, Bytes& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "cannot read " + path;
  out.assign(std::istreambuf_iterator<char>(f), {});
  return {};
}

std::string writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream tests false if opening or writing failed.
  return f ? std::string() : "cannot write " + path;
}

// Where the column names of a one-page definition end: the real index
// definitions follow them.
size_t afterColumnNames(const uint8_t* d) {
  // After the fixed block come the real index entries, then the column entries, then the names,
  // each a 16-bit length followed by that many bytes; for example, names of 4 and 6 bytes add
  // 2+4+2+6 = 14.
  const uint16_t columns = get16(d + kTdefColsOffset);
  size_t pos = kTdefBlockEnd + size_t(get32(d + kTdefRealIndexCountOffset)) * kTdefRealIndexEntrySize +
               size_t(columns) * kTdefColumnEntrySize;
  for (uint16_t i = 0; i < columns; ++i) pos += 2 + get16(d + pos);
  return pos;
}

// The file is opened read-only only to learn the definition page and row count; `page` and `rows`
// are set only on success.
std::string tableDefPage(const std::string& path, const std::string& password, const std::string& table,
                         uint32_t& page, uint32_t& rows) {
  auto db = jet::Database::open(path, password, {.readOnly = true});
  if (!db.ok()) return db.status().message();
  auto def = (*db)->table(table);
  if (!def.ok()) return def.status().message();
  page = def->tdefPage;
  rows = def->rowCount;
  return {};
}

// Copies the index `name` of `table` in the Access-made file `path`.
std::string copyIndex(const std::string& path, const std::string& password, const std::string& table,
                      const std::string& name, IndexBytes& out) {
  uint32_t page = 0, rows = 0;
  if (auto e = tableDefPage(path, password, table, page, rows); !e.empty()) return e;
  Bytes file;
  if (auto e = readFile(path, file); !e.empty()) return e;
  const uint8_t* d = &file[size_t(page) * kPageSize];
  // Only one page's bytes are parsed below, so a definition continued on another page is refused.
  if (get32(d + kTdefNextPageOffset) != 0) return "the definition of " + table + " spans pages";
  const uint32_t real = get32(d + kTdefRealIndexCountOffset), logical = get32(d + kTdefIndexCountOffset);
  const size_t realDefs = afterColumnNames(d);
  // After the column names come the real index definitions, then the logical ones, then the
  // logical index names in the same order.
  const size_t logicalDefs = realDefs + real * kTdefRealIndexDefSize;
  size_t namePos = logicalDefs + logical * kTdefLogicalIndexDefSize;
  // namePos moves past each name before the comparison, so a name that does not match is skipped
  // correctly and the i-th name belongs to the i-th logical definition.
  for (uint32_t i = 0; i < logical; ++i) {
    const uint16_t n = get16(d + namePos);
    const std::string found = jet::decodeText(d + namePos + 2, n);
    namePos += 2 + n;
    if (found != name) continue;
    const uint8_t* l = d + logicalDefs + i * kTdefLogicalIndexDefSize;
    // The logical definition's field at offset 8 is the number of its real index, which selects
    // both the entry and the real definition.
    const uint32_t r = get32(l + 8);
    const uint8_t* e = d + kTdefBlockEnd + r * kTdefRealIndexEntrySize;
    const uint8_t* rd = d + realDefs + r * kTdefRealIndexDefSize;
    out.entry.assign(e, e + kTdefRealIndexEntrySize);
    out.real.assign(rd, rd + kTdefRealIndexDefSize);
    out.logical.assign(l, l + kTdefLogicalIndexDefSize);
    return {};
  }
  return path + " has no index " + name + " on " + table;
}

// Gives `table` of our file `path` the index `ix` over its column number
// `column`, named `name`, with an empty index page of its own at the end
// of the file.
std::string addIndex(const std::string& path, const std::string& table, uint16_t column, const std::string& name,
                     IndexBytes ix) {
  uint32_t page = 0, rows = 0;
  // Our files are opened with the program's own password, not the fixture's.
  if (auto e = tableDefPage(path, waybill::kDatabasePassword, table, page, rows); !e.empty()) return e;
  Bytes file;
  if (auto e = readFile(path, file); !e.empty()) return e;
  uint8_t* d = &file[size_t(page) * kPageSize];
  // The layout built below assumes empty index sections: with no real indexes afterColumnNames
  // gives exactly the end of the names.
  if (get32(d + kTdefRealIndexCountOffset) != 0 || get32(d + kTdefIndexCountOffset) != 0)
    return table + " has indexes already";
  // The leaf page will be appended, so its number is the current page count.
  const uint32_t leaf = uint32_t(file.size() / kPageSize);

  put32(&ix.entry[4], rows);
  // The sort order of the first (column, order) pair is kept before all ten pairs are cleared.
  const uint8_t order = ix.real[4 + 2];
  // Each pair is 3 bytes from offset 4: column 0xFFFF marks it unused, with order 0.
  for (int k = 0; k < 10; ++k) {
    put16(&ix.real[4 + 3 * k], 0xFFFF);
    ix.real[4 + 3 * k + 2] = 0;
  }
  put16(&ix.real[4], column);
  ix.real[6] = order;
  put32(&ix.real[34], 0);  // no usage map of its pages
  // The index's first page is the new leaf.
  put32(&ix.real[38], leaf);
  put32(&ix.logical[4], 0);  // the first index, over the first real one
  put32(&ix.logical[8], 0);

  const size_t length = get32(d + kTdefLengthOffset);
  const size_t names = afterColumnNames(d);
  // The new definition is the fixed block, the new entry, the column entries and names, the real
  // and logical definitions, the UTF-16LE name with its 16-bit byte length, and then the rest of
  // the old definition up to its length.
  Bytes def(d, d + kTdefBlockEnd);
  def.insert(def.end(), ix.entry.begin(), ix.entry.end());
  def.insert(def.end(), d + kTdefBlockEnd, d + names);
  def.insert(def.end(), ix.real.begin(), ix.real.end());
  def.insert(def.end(), ix.logical.begin(), ix.logical.end());
  const Bytes n = jet::encodeUtf16le(jet::utf8ToUtf16(name));
  jet::append16(def, uint16_t(n.size()));
  def.insert(def.end(), n.begin(), n.end());
  def.insert(def.end(), d + names, d + length);  // what follows: no column usage maps
  // The size is checked before any count is changed, so a definition that would not fit leaves the
  // file untouched.
  if (def.size() > kPageSize) return "the definition of " + table + " does not fit its page with an index";
  put32(&def[kTdefIndexCountOffset], 1);
  put32(&def[kTdefRealIndexCountOffset], 1);
  put32(&def[kTdefLengthOffset], uint32_t(def.size()));
  // The 16-bit field at offset 2 is recomputed from the new size, in the same way as on the leaf
  // page below.
  put16(&def[2], uint16_t(kPageSize - def.size() - 8));
  // Zero padding to a full page makes the copy overwrite the whole old page, stale tail included.
  def.resize(kPageSize, 0);
  std::copy(def.begin(), def.end(), d);

  // An empty leaf page: its entries would begin at 0x1E0.
  Bytes leafPage(kPageSize, 0);
  leafPage[0] = kPageIndexLeaf;
  leafPage[1] = 0x01;
  put16(&leafPage[2], uint16_t(kPageSize - 0x1E0));
  // The leaf names its table's definition page.
  put32(&leafPage[4], page);
  file.insert(file.end(), leafPage.begin(), leafPage.end());
  // The whole file is rewritten from memory, appended leaf included.
  return writeFile(path, file);
}

ColumnSpec text255(const std::string& name) { return {name, ColumnType::kText, 255}; }

std::vector<ColumnSpec> memoColumns(const std::vector<std::string>& names) {
  std::vector<ColumnSpec> out;
  for (const std::string& n : names) out.push_back({n, ColumnType::kMemo});
  return out;
}

std::vector<Value> texts(const std::vector<const char*>& values) {
  std::vector<Value> out;
  // A null pointer becomes a null value, distinct from "", which is an empty text; the fixtures
  // use both.
  for (const char* v : values) out.push_back(v ? Value::text(v) : Value::null());
  return out;
}

std::string appendRows(const std::string& path, const std::string& table, const std::vector<std::vector<Value>>& rows) {
  // One read-write open serves all the rows of a call.
  auto db = jet::Database::open(path, waybill::kDatabasePassword);
  if (!db.ok()) return db.status().message();
  for (const auto& row : rows)
    if (auto id = (*db)->append(table, row); !id.ok()) return table + ": " + id.status().message();
  return {};
}

}  // namespace

std::string makeIndexedRecipients(const std::string& path, const std::string& accessFixtures) {
  IndexBytes ix;
  // This fixture has no password, hence the empty string.
  if (auto e = copyIndex(accessFixtures + "/V2000_test.mdb", "", "Table1", "B", ix); !e.empty()) return e;
  std::vector<ColumnSpec> inr;
  for (const std::string& c : waybill::recipientColumns()) inr.push_back(text255(c));
  const std::vector<jet::TableSpec> tables = {{waybill::kSenderTable, memoColumns(waybill::senderColumns())},
                                              {waybill::kRecipientTable, inr},
                                              {waybill::kImportTable, memoColumns(waybill::recipientColumns())}};
  jet::Status s = jet::Database::create(path, waybill::kDatabasePassword, tables);
  if (!s.ok()) return s.message();
  if (auto e = appendRows(path, waybill::kSenderTable,
                          {texts({"晨帆商贸", "杭州", "晨帆", "310000", "文一路1号", "13900000000", "0571-1234567", "王五",
                                  "", "2024", "03", "09"})});
      !e.empty())
    return e;
  if (auto e = appendRows(path, waybill::kRecipientTable,
                          {texts({"张三", "北京", "甲公司", "100000", "朝阳路1号", "13800000001", "010-1", "衣服", "2",
                                  "SF001", "老客户"}),
                           texts({"李四", "上海", nullptr, "200000", "南京路2号", "13800000002", nullptr, "书", "1",
                                  "SF002", nullptr}),
                           texts({"王二", "广州", "乙公司", "510000", "天河路3号", "13800000003", "020-3", "茶叶", "5",
                                  "SF003", ""})});
      !e.empty())
    return e;
  // Column number 0 is the first of recipientColumns; the index is given the name 姓名.
  return addIndex(path, waybill::kRecipientTable, 0, "姓名", ix);
}

// inr's rows: 张三 has every extra value, 李四 a date with a time and nulls,
// 王二 nothing but a name.
std::string makeKeyedWithExtras(const std::string& path, const std::string& accessFixtures) {
  IndexBytes ix;
  if (auto e = copyIndex(accessFixtures + "/V2000_with-password.mdb", "password", "Table1", "PrimaryKey", ix);
      !e.empty())
    return e;
  // The counter key comes first, so it is column number 0 when the primary key is added at the
  // end.
  std::vector<ColumnSpec> inr = {{"编号", ColumnType::kLong, 0, true}};
  for (const std::string& c : waybill::recipientColumns())
    inr.push_back(c == "数量" ? ColumnSpec{c, ColumnType::kDouble} : text255(c));
  for (ColumnSpec extra : std::vector<ColumnSpec>{{"生日", ColumnType::kDateTime},
                                                  {"积分", ColumnType::kLong},
                                                  {"会员", ColumnType::kBool},
                                                  {"余额", ColumnType::kMoney},
                                                  {"照片", ColumnType::kOle}})
    inr.push_back(extra);
  std::vector<ColumnSpec> outr;
  for (const std::string& c : waybill::senderColumns())
    if (c != "签名") outr.push_back(text255(c));
  outr.push_back({"登记日期", ColumnType::kDateTime});
  const std::vector<jet::TableSpec> tables = {{waybill::kSenderTable, outr},
                                              {waybill::kRecipientTable, inr},
                                              {waybill::kImportTable, memoColumns(waybill::recipientColumns())},
                                              {"客户等级", {{"等级", ColumnType::kMemo}}}};
  jet::Status s = jet::Database::create(path, waybill::kDatabasePassword, tables);
  if (!s.ok()) return s.message();

  std::vector<Value> sender = texts({"晨帆商贸", "杭州", "晨帆", "310000", "文一路1号", "13900000000", "0571-1234567",
                                     "常用", "2024", "03", "09"});
  sender.push_back(Value::dateTime(45360));  // 2024-03-09
  if (auto e = appendRows(path, waybill::kSenderTable, {sender}); !e.empty()) return e;

  // Builds a row in inr's column order: the null counter, the texts before 数量, the count, the
  // texts after it, then the extra columns.
  auto recipient = [](std::vector<const char*> before, Value count, std::vector<const char*> after,
                      std::vector<Value> extras) {
    std::vector<Value> row = {Value::null()};  // the counter numbers it
    for (Value& v : texts(before)) row.push_back(v);
    row.push_back(count);
    for (Value& v : texts(after)) row.push_back(v);
    for (Value& v : extras) row.push_back(v);
    return row;
  };
  const std::vector<std::vector<Value>> rows = {
      recipient({"张三", "北京", "甲公司", "100000", "朝阳路1号", "13800000001", "010-1", "衣服"}, Value::real(2),
                {"SF001", "老客户"},
                {Value::dateTime(45360), Value::integer(120), Value::boolean(true), Value::currency(125000),
                 Value::binary("\x89PNG")}),
      recipient({"李四", "上海", nullptr, "200000", "南京路2号", "13800000002", nullptr, "书"}, Value::real(0.5),
                {"SF002", nullptr},
                {Value::dateTime(45360.6041666667), Value::null(), Value::boolean(false), Value::null(), Value::null()}),
      recipient({"王二", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, Value::null(),
                {nullptr, nullptr}, {}),
  };
  if (auto e = appendRows(path, waybill::kRecipientTable, rows); !e.empty()) return e;
  if (auto e = appendRows(path, waybill::kImportTable,
                          {texts({"赵六", "深圳", "", "518000", "深南大道4号", "13800000004", "", "鞋", "1", "", ""})});
      !e.empty())
    return e;
  // Column number 0 here is the counter 编号.
  return addIndex(path, waybill::kRecipientTable, 0, "PrimaryKey", ix);
}

}  // namespace testfiles
