/*
 * Turns table definition pages into TableDef values and back, and checks a decoded definition for
 * contradictions. decodeTableDef reads the page's header, its column entries, the column names,
 * the physical and logical index records and the index names, in that order, each right after the
 * last, and returns Corruption as soon as any of them would run past the bytes given.
 * tableDefProblems then looks for contradictions that decoding lets pass, and repair uses it to
 * refuse a damaged definition. encodeTableDef builds the page of a new table from column specs.
 * columnTypeName and fixedSizeOf give the display name and the fixed byte width that both
 * directions rely on.
 */
#include "platform/jet/schema.h"

#include <algorithm>

#include "platform/jet/format.h"
#include "platform/jet/text.h"

namespace jet {

using namespace format;

// A ColumnType cast from a page byte can hold any value, so the switch falls through for values
// outside the enum: a byte of 0x0D gives "Unknown type 13".
std::string columnTypeName(ColumnType t) {
  switch (t) {
    case ColumnType::kBool: return "Boolean";
    case ColumnType::kByte: return "Byte";
    case ColumnType::kInt: return "Integer";
    case ColumnType::kLong: return "Long Integer";
    case ColumnType::kMoney: return "Currency";
    case ColumnType::kFloat: return "Single";
    case ColumnType::kDouble: return "Double";
    case ColumnType::kDateTime: return "DateTime";
    case ColumnType::kBinary: return "Binary";
    case ColumnType::kText: return "Text";
    case ColumnType::kOle: return "OLE";
    case ColumnType::kMemo: return "Memo";
    case ColumnType::kGuid: return "Replication ID";
    case ColumnType::kNumeric: return "Numeric";
  }
  return "Unknown type " + std::to_string(int(t));
}

// Zero means the type has no fixed width of its own: text, binary, memo and OLE. It also means
// zero for kBool, which encodeTableDef still marks fixed, but with a length of 0.
uint16_t fixedSizeOf(ColumnType t) {
  switch (t) {
    case ColumnType::kBool: return 0;
    case ColumnType::kByte: return 1;
    case ColumnType::kInt: return 2;
    case ColumnType::kLong: return 4;
    case ColumnType::kMoney: return 8;
    case ColumnType::kFloat: return 4;
    case ColumnType::kDouble: return 8;
    case ColumnType::kDateTime: return 8;
    case ColumnType::kGuid: return 16;
    case ColumnType::kNumeric: return 17;
    default: return 0;
  }
}


// Exact, case-sensitive match, and the first match wins. After decodeTableDef the index refers to
// the columns sorted by number. The -1 result is how salvage notices a catalogue column that is
// missing.
int TableDef::find(const std::string& n) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == n) return int(i);
  return -1;
}


Result<TableDef> decodeTableDef(const Bytes& d, uint32_t tdefPage) {
  const std::string where = "table definition on page " + std::to_string(tdefPage);
  if (d.size() < kTdefBlockEnd || d[0] != kPageTableDef) return Status::Corruption(where + " is not a table definition");
  TableDef t;
  t.tdefPage = tdefPage;
  t.rowCount = get32(&d[kTdefRowCountOffset]);
  t.nextAutonumber = get32(&d[kTdefAutonumberOffset]);
  t.tableType = d[kTdefTableTypeOffset];
  t.maxColumns = get16(&d[kTdefMaxColsOffset]);
  t.varColumns = get16(&d[kTdefVarColsOffset]);
  uint16_t columnCount = get16(&d[kTdefColsOffset]);
  uint32_t indexCount = get32(&d[kTdefIndexCountOffset]);
  t.realIndexCount = get32(&d[kTdefRealIndexCountOffset]);
  t.ownedMap = get32(&d[kTdefOwnedMapOffset]);
  t.freeMap = get32(&d[kTdefFreeMapOffset]);
  // These bounds keep the size arithmetic below small and reject a page of garbage before any
  // entry is read.
  if (indexCount > 1000 || t.realIndexCount > 1000 || columnCount > 4096)
    return Status::Corruption(where + " has impossible column or index counts");

  // Column entries follow the real-index entries that come right after the header block, so their
  // position depends on realIndexCount.
  size_t pos = kTdefBlockEnd + size_t(t.realIndexCount) * kTdefRealIndexEntrySize;
  size_t names = pos + size_t(columnCount) * kTdefColumnEntrySize;
  // Checked once for the whole run of entries, so the loop below reads inside d without checking
  // each entry.
  if (names > d.size()) return Status::Corruption(where + " is truncated in its columns");
  for (uint16_t i = 0; i < columnCount; ++i) {
    const uint8_t* c = &d[pos + size_t(i) * kTdefColumnEntrySize];
    Column col;
    // Unknown type bytes are kept as they are; tableDefProblems reports them.
    col.type = ColumnType(c[0]);
    col.number = get16(c + 5);
    col.varIndex = get16(c + 7);
    col.precision = c[11];
    col.scale = c[12];
    col.flags = c[15];
    col.miscFlags = c[16];
    col.fixedOffset = get16(c + 21);
    col.length = get16(c + 23);
    t.columns.push_back(col);
  }
  // Names come in the same order as the entries, so they are attached before the sort at the end
  // reorders the columns.
  pos = names;
  for (Column& col : t.columns) {
    if (pos + 2 > d.size()) return Status::Corruption(where + " is truncated in its column names");
    uint16_t n = get16(&d[pos]);
    pos += 2;
    if (pos + n > d.size()) return Status::Corruption(where + " is truncated in its column names");
    col.name = decodeText(&d[pos], n);
    pos += n;
  }
  // Physical index definitions: ten (column, order) pairs each.
  std::vector<std::vector<uint16_t>> realColumns;
  std::vector<uint32_t> realFirstPage;
  std::vector<uint8_t> realFlags;
  // Each physical index record holds ten column numbers at 3-byte strides, starting 4 bytes in;
  // 0xFFFF marks an unused place. Its first page is at byte 34 of that run and its flags at byte
  // 38.
  for (uint32_t i = 0; i < t.realIndexCount; ++i) {
    if (pos + kTdefRealIndexDefSize > d.size()) return Status::Corruption(where + " is truncated in its indexes");
    const uint8_t* r = &d[pos + 4];
    std::vector<uint16_t> cols;
    for (int k = 0; k < 10; ++k) {
      uint16_t cn = get16(r + 3 * k);
      if (cn != 0xFFFF) cols.push_back(cn);
    }
    realColumns.push_back(cols);
    realFirstPage.push_back(get32(r + 34));
    realFlags.push_back(r[38]);
    pos += kTdefRealIndexDefSize;
  }
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (pos + kTdefLogicalIndexDefSize > d.size()) return Status::Corruption(where + " is truncated in its indexes");
    const uint8_t* l = &d[pos];
    Index ix;
    ix.realIndex = get32(l + 8);
    ix.type = l[23];
    // A logical index whose realIndex is out of range keeps empty columns and a default first page
    // instead of failing.
    if (ix.realIndex < realColumns.size()) {
      ix.columns = realColumns[ix.realIndex];
      ix.firstPage = realFirstPage[ix.realIndex];
      ix.flags = realFlags[ix.realIndex];
    }
    t.indexes.push_back(ix);
    pos += kTdefLogicalIndexDefSize;
  }
  for (Index& ix : t.indexes) {
    if (pos + 2 > d.size()) return Status::Corruption(where + " is truncated in its index names");
    uint16_t n = get16(&d[pos]);
    pos += 2;
    if (pos + n > d.size()) return Status::Corruption(where + " is truncated in its index names");
    ix.name = decodeText(&d[pos], n);
    pos += n;
  }
  // From here on, columns are in order of their number, not of their entries.
  std::sort(t.columns.begin(), t.columns.end(), [](const Column& a, const Column& b) { return a.number < b.number; });
  // fixedBytes is the furthest end of any fixed non-Boolean column: a Long at offset 0 and a
  // Double at offset 4 give 12.
  for (const Column& c : t.columns)
    if (c.fixed() && c.type != ColumnType::kBool)
      t.fixedBytes = std::max<uint16_t>(t.fixedBytes, uint16_t(c.fixedOffset + c.length));
  for (const Column& c : t.columns) {
    // A column past kMaxRowSize would send row readers outside any row buffer.
    if (c.fixed() && c.type != ColumnType::kBool && size_t(c.fixedOffset) + c.length > kMaxRowSize)
      return Status::Corruption(where + ": column " + c.name + " lies outside any row");
    // Numbers may exceed the counts by less than 256: with maxColumns 3 and three columns, a
    // number of 259 or more is refused.
    if (c.number >= std::max<uint16_t>(t.maxColumns, uint16_t(t.columns.size())) + 256u)
      return Status::Corruption(where + ": column " + c.name + " has an impossible number");
  }
  return t;
}

// Returns readable descriptions of what contradicts itself, and an empty vector when nothing does.
// Repair reports only the first.
std::vector<std::string> tableDefProblems(const TableDef& t) {
  std::vector<std::string> problems;
  auto problem = [&](const Column& c, const std::string& what) {
    problems.push_back("column " + (c.name.empty() ? "#" + std::to_string(c.number) : c.name) + " " + what);
  };
  if (t.columns.size() > t.maxColumns)
    problems.push_back("it has " + std::to_string(t.columns.size()) + " columns but counts at most " +
                       std::to_string(t.maxColumns));
  // Access counts deleted columns in both counts until the file is
  // compacted, so only more columns than counted is a contradiction.
  std::vector<bool> numbers(t.maxColumns), slots(t.varColumns);
  // Each flag in numbers and slots is read only after its index has been checked against the
  // vector's size, which is why the range test comes first in each chain.
  for (const Column& c : t.columns) {
    const int type = int(c.type);
    // 0x11 is a type Access uses in its own system tables.
    const bool known = (type >= 0x01 && type <= 0x0C) || type == 0x0F || type == 0x10 || type == 0x11;
    if (!known) {
      problem(c, "has the type " + std::to_string(type) + ", which Jet 4 does not have");
      continue;
    }
    // Whether a column is fixed goes by its flag, not its type: Access's own
    // MSysAccessObjects keeps a Long Integer among the variable columns.
    if (c.fixed() && c.type != ColumnType::kBool && fixedSizeOf(c.type) != 0 && c.length != fixedSizeOf(c.type))
      problem(c, "of type " + columnTypeName(c.type) + " is " + std::to_string(c.length) + " bytes long");
    // A long value's header alone is 12 bytes and its text follows it, so a
    // memo or OLE column among the fixed ones would cut what it holds.
    if (c.fixed() && c.longValue()) problem(c, "of type " + columnTypeName(c.type) + " is stored among the fixed columns");
    // Text lengths are in bytes at two per character, so 510 bytes means 255 characters.
    if (c.type == ColumnType::kText && (c.length % 2 != 0 || c.length > 510))
      problem(c, "has an impossible text length of " + std::to_string(c.length) + " bytes");
    if (c.number >= t.maxColumns) problem(c, "has the number " + std::to_string(c.number) + " beyond the table's count");
    else if (numbers[c.number]) problem(c, "shares its number with another column");
    else numbers[c.number] = true;
    if (!c.fixed()) {
      if (c.varIndex >= t.varColumns) problem(c, "has a variable slot beyond the table's count");
      else if (slots[c.varIndex]) problem(c, "shares its variable slot with another column");
      else slots[c.varIndex] = true;
    }
  }
  // Two fixed columns on the same bytes would read each other's values.
  std::vector<const Column*> fixed;
  // Boolean and zero-length columns take no fixed bytes. After sorting by offset only neighbours
  // need comparing: a column at 0 of 8 bytes and another at 4 give 0 + 8 > 4, reported on the
  // second.
  for (const Column& c : t.columns)
    if (c.fixed() && c.type != ColumnType::kBool && c.length > 0) fixed.push_back(&c);
  std::sort(fixed.begin(), fixed.end(), [](const Column* a, const Column* b) { return a->fixedOffset < b->fixedOffset; });
  for (size_t i = 1; i < fixed.size(); ++i)
    if (size_t(fixed[i - 1]->fixedOffset) + fixed[i - 1]->length > fixed[i]->fixedOffset)
      problem(*fixed[i], "lies on the bytes of column " + fixed[i - 1]->name);
  return problems;
}

// Column numbers follow the order of the specs. Fixed columns are laid out one after another in
// that order, and variable ones take consecutive variable slots. With Long, Text, Double, the Long
// is at offset 0, the Text takes slot 0 and the Double is at offset 4.
Result<Bytes> encodeTableDef(const std::vector<ColumnSpec>& specs, bool system, uint32_t ownedMap, uint32_t freeMap) {
  Bytes d(kTdefBlockEnd, 0);
  d[0] = kPageTableDef;
  d[1] = 0x01;
  uint16_t varCount = 0, fixedOffset = 0;
  Bytes entries, names;
  for (size_t i = 0; i < specs.size(); ++i) {
    const ColumnSpec& s = specs[i];
    uint16_t fixedSize = fixedSizeOf(s.type);
    bool fixed = fixedSize > 0 || s.type == ColumnType::kBool;
    uint8_t e[kTdefColumnEntrySize] = {};
    e[0] = uint8_t(s.type);
    put16(e + 5, uint16_t(i));
    put16(e + 9, uint16_t(i));
    if (fixed) {
      put16(e + 7, 0);
      put16(e + 21, fixedOffset);
      put16(e + 23, fixedSize);
      e[15] = kColumnFixed | kColumnNullable | (s.autoNumber ? kColumnAutoLong : 0);
      fixedOffset = uint16_t(fixedOffset + fixedSize);
    } else {
      put16(e + 7, varCount++);
      // textLength counts characters for text, so it is doubled into bytes; for binary it is used
      // as it stands, and memo and OLE get 0.
      uint16_t len = s.type == ColumnType::kText ? uint16_t(s.textLength * 2)
                     : s.type == ColumnType::kBinary ? uint16_t(s.textLength) : 0;
      put16(e + 23, len);
      e[15] = kColumnNullable;
    }
    if (s.type == ColumnType::kText || s.type == ColumnType::kMemo) {
      put16(e + 11, 0x0409);  // General sort order
      e[16] = kColumnCompressedUnicode;
    }
    entries.insert(entries.end(), e, e + kTdefColumnEntrySize);
    Bytes n = encodeUtf16le(utf8ToUtf16(s.name));
    append16(names, uint16_t(n.size()));
    names.insert(names.end(), n.begin(), n.end());
  }
  d.insert(d.end(), entries.begin(), entries.end());
  d.insert(d.end(), names.begin(), names.end());
  append16(d, 0xFFFF);  // no per-column usage maps follow
  // Checked before padding, while d holds only the bytes actually used; the length field below
  // records that same size.
  if (d.size() > kPageSize) return Status::InvalidArgument("the table definition does not fit one page");
  put32(&d[kTdefLengthOffset], uint32_t(d.size()));
  d[kTdefTableTypeOffset] = system ? kTableTypeSystem : kTableTypeUser;
  d[24] = 0x01;  // autonumbers enabled
  put16(&d[kTdefMaxColsOffset], uint16_t(specs.size()));
  put16(&d[kTdefVarColsOffset], varCount);
  put16(&d[kTdefColsOffset], uint16_t(specs.size()));
  put32(&d[kTdefOwnedMapOffset], ownedMap);
  put32(&d[kTdefFreeMapOffset], freeMap);
  put32(&d[kTdefAutonumberOffset], 1);
  d.resize(kPageSize, 0);
  // Bytes 2 and 3 hold the free space left after the used length L: kPageSize - L - 8.
  put16(&d[2], uint16_t(kPageSize - get32(&d[kTdefLengthOffset]) - 8));
  return d;
}

}  // namespace jet
