/*
 * Reads an Access (Jet) database through a Pager. Opening checks the header and password, then
 * reads the catalogue once so that damage shows up at once. Each public call begins a read
 * snapshot unless a transaction is active, finds the table in the catalogue, reads its definition
 * chain and usage map, and walks its data pages slot by slot. Moved rows are reported under the
 * RowId of their overflow pointer, and rows are decoded into Values or flattened into TextSnapshot
 * text with per-column end offsets. Long scans release mapped pages as they go, and big
 * whole-table text reads are split across two threads.
 */
#include "platform/jet/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "platform/jet/data_page.h"
#include "platform/jet/database_internal.h"
#include "platform/jet/format.h"
#include "platform/jet/header.h"
#include "platform/jet/row.h"
#include "platform/jet/text.h"

namespace jet {

using namespace format;

// ---------------------------------------------------------------------------
// Values

std::string Value::asText() const {
  // Gives the text used for searching and snapshots: null is empty and currency is fixed-point in
  // ten-thousandths. Example: i = −5 gives whole 0 and frac 5, printed "-0.0005"; i = −12345 gives
  // whole −1 and frac 2345, printed "-1.2345".
  switch (kind) {
    case Kind::kNull: return {};
    case Kind::kBool: return b ? "1" : "0";
    case Kind::kInt: return std::to_string(i);
    case Kind::kFloat: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return buf;
    }
    case Kind::kCurrency: {
      char buf[40];
      int64_t whole = i / 10000, frac = std::llabs(i % 10000);
      std::snprintf(buf, sizeof buf, "%s%lld.%04lld", (i < 0 && whole == 0) ? "-" : "", (long long)whole,
                    (long long)frac);
      return buf;
    }
    case Kind::kDateTime: {
      char buf[32];
      // A date stays as its raw day number, printed with up to 10 significant digits.
      std::snprintf(buf, sizeof buf, "%.10g", d);
      return buf;
    }
    default: return s;
  }
}

// Values of different kinds never compare equal; for example, integer 1 differs from currency 1.
bool Value::operator==(const Value& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::kNull: return true;
    case Kind::kBool: return b == o.b;
    case Kind::kInt:
    case Kind::kCurrency: return i == o.i;
    case Kind::kFloat:
    case Kind::kDateTime: return d == o.d;
    default: return s == o.s;
  }
}

namespace {

std::string guidText(const uint8_t* p) {
  char buf[40];
  // The first three groups are read as little-endian numbers, and the last eight bytes are printed
  // in their stored order.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", get32(p), get16(p + 4),
                get16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  return buf;
}

std::string numericText(const uint8_t* p, unsigned scale) {
  // A sign byte, then a 128-bit magnitude stored as four 32-bit words, the
  // most significant word first, each word little-endian.
  unsigned __int128 v = 0;
  // Example: the words 0, 0, 0 and 1234 give v = 1234.
  for (int w = 0; w < 4; ++w) v = (v << 32) | get32(p + 1 + 4 * w);
  std::string digits;
  // The do-while loop yields "0" for a zero magnitude.
  do {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v != 0);
  if (scale > 0) {
    while (digits.size() <= scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - scale, '.');
  }
  // The sign comes from the top bit of the first byte alone.
  if (p[0] & 0x80) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

Database::Database(std::unique_ptr<Pager> pager) : pager_(std::move(pager)) {}

Database::~Database() {
  // Changes that were never committed are rolled back when the handle goes.
  if (pager_ && pager_->inTransaction()) rollback();
}

// Keeps a read snapshot open for one public call, unless a transaction
// already gives a consistent view.
class ReadScope {
 public:
  // Only the scope that began the read ends it, and only if beginning the read succeeded.
  explicit ReadScope(Pager& p) : pager_(p), own_(!p.inTransaction()) {
    if (own_) status_ = pager_.beginRead();
  }
  ~ReadScope() {
    if (own_ && status_.ok()) pager_.endRead();
  }
  const Status& status() const { return status_; }

 private:
  Pager& pager_;
  bool own_;
  Status status_;
};

Result<std::unique_ptr<Database>> Database::open(const std::string& path, const std::string& password,
                                                 OpenOptions options) {
  // openFile checks the header; the catalogue read below then makes a damaged catalogue fail the
  // open itself.
  JET_ASSIGN_OR_RETURN(std::unique_ptr<Database> db, openFile(path, password, options));
  {
    // Fail now, not at the first query, when the catalogue is unreadable.
    ReadScope scope(*db->pager_);
    JET_RETURN_IF_ERROR(scope.status());
    JET_RETURN_IF_ERROR(db->readCatalog().status());
  }
  return db;
}

Result<std::unique_ptr<Database>> Database::openFile(const std::string& path, const std::string& password,
                                                     OpenOptions options) {
  JET_ASSIGN_OR_RETURN(std::unique_ptr<Pager> pager, Pager::open(path, options.readOnly, options.env));
  pager->setBusyTimeoutMs(options.busyTimeoutMs);
  {
    ReadScope scope(*pager);
    JET_RETURN_IF_ERROR(scope.status());
    const uint8_t* p0 = pager->page(0);
    // Page 0 holds the header, so a file too short to have it is refused before decoding.
    if (!p0) return Status::Corruption(path + " is too short to be an Access database");
    JET_ASSIGN_OR_RETURN(Header h, decodeHeader(p0));
    if (h.pagesEncrypted) return Status::NotSupported(path + " is an encrypted database, which is not supported");
    // When a protected file is opened with an empty password, the message says a password is
    // needed rather than calling it wrong.
    if (h.password != password)
      return Status::PermissionDenied(password.empty() ? path + " is protected by a password"
                                                       : "wrong password for " + path);
    // The catalogue's fixed page must exist; every later table lookup starts there.
    if (pager->pageCount() <= kCatalogPage) return Status::Corruption(path + " is truncated: it has no catalogue");
  }
  // Recovery runs only after the header and password have been accepted and the read snapshot has
  // ended.
  JET_RETURN_IF_ERROR(pager->recoverIfNeeded());
  return std::unique_ptr<Database>(new Database(std::move(pager)));
}

// ---------------------------------------------------------------------------
// Reading

Result<std::pair<const uint8_t*, size_t>> Database::rowBytes(uint32_t pageNo, uint8_t slotNo) {
  // Returns a view into the page's bytes for a row pointer, after checking that the page exists,
  // is a data page and has the slot.
  const uint8_t* p = pager_->page(pageNo);
  if (!p) return Status::Corruption("row pointer to page " + std::to_string(pageNo) + " beyond the file end");
  if (p[0] != kPageData) return Status::Corruption("row pointer to page " + std::to_string(pageNo) + ", not a data page");
  page::SlotInfo s;
  if (!page::slot(p, slotNo, s))
    return Status::Corruption("row pointer to a missing slot " + std::to_string(slotNo) + " on page " +
                              std::to_string(pageNo));
  return std::make_pair(p + s.start, s.length);
}

Result<TableDef> Database::readTableDef(uint32_t tdefPage) {
  Bytes def;
  uint32_t next = tdefPage;
  // Concatenates the definition's pages into one buffer: the first page whole, later pages without
  // their 8-byte header. A missing page, a page of another type or more than 64 continuation pages
  // is reported as a broken chain, which also ends a chain that loops.
  for (int hops = 0; next != 0; ++hops) {
    const uint8_t* p = pager_->page(next);
    if (!p || p[0] != kPageTableDef || hops > 64)
      return Status::Corruption("table definition chain from page " + std::to_string(tdefPage) + " is broken");
    if (def.empty())
      def.assign(p, p + kPageSize);
    else
      def.insert(def.end(), p + 8, p + kPageSize);
    next = get32(p + kTdefNextPageOffset);
  }
  return decodeTableDef(def, tdefPage);
}

Result<std::vector<uint32_t>> Database::readUsageMap(uint32_t pointer, std::vector<uint32_t>* mapPages,
                                                     size_t* beyondEnd) {
  // A usage-map pointer packs the page into its upper bits and the slot into its low byte.
  JET_ASSIGN_OR_RETURN(auto row, rowBytes(pointer >> 8, uint8_t(pointer & 0xFF)));
  auto [b, n] = row;
  std::vector<uint32_t> pages;
  // Only pages the file has are listed, so a damaged map cannot make the
  // list longer than the file has pages.
  const uint32_t fileEnd = pager_->pageCount();
  size_t beyond = 0;
  auto add = [&](uint64_t pg) {
    if (pg < fileEnd) pages.push_back(uint32_t(pg));
    else ++beyond;
  };
  if (n < 5) return Status::Corruption("usage map row too short");
  // An inline map is a 4-byte start page followed by one bit per page. Example: start 100 with
  // first bit byte 0x05 lists pages 100 and 102.
  if (b[0] == kMapInline) {
    uint32_t start = get32(b + 1);
    for (size_t i = 0; i < (n - 5) * 8; ++i)
      if (b[5 + i / 8] >> (i % 8) & 1) add(uint64_t(start) + i);
  } else if (b[0] == kMapReference) {
    // A reference map holds 4-byte page numbers; entry k is a map page covering pages from
    // k·kMapPageBits onward. An entry of 0 means no page in that range is listed.
    for (size_t k = 0; 1 + 4 * k + 4 <= n; ++k) {
      uint32_t mp = get32(b + 1 + 4 * k);
      if (mp == 0) continue;
      const uint8_t* m = pager_->page(mp);
      if (!m || m[0] != kPageUsageMap) return Status::Corruption("usage map points to page " + std::to_string(mp) + ", not a map page");
      if (mapPages) mapPages->push_back(mp);
      for (uint32_t i = 0; i < kMapPageBits; ++i)
        if (m[4 + i / 8] >> (i % 8) & 1) add(uint64_t(k) * kMapPageBits + i);
    }
  } else {
    return Status::Corruption("unknown usage map type " + std::to_string(b[0]));
  }
  if (beyondEnd) *beyondEnd = beyond;
  return pages;
}

// The first word's flag bits choose one of three layouts: the bytes inline after the header, one
// row holding the whole value, or a chain of rows. Each chain row starts with the pointer to the
// next row.
Result<Bytes> Database::readLongValue(const uint8_t* h, size_t size) {
  if (size < kLongValueHeaderSize) return Status::Corruption("long value shorter than its header");
  uint32_t word = get32(h);
  uint32_t length = word & kLongValueLengthMask;
  if (word & kLongValueInline) {
    if (length > size - kLongValueHeaderSize) return Status::Corruption("inline long value longer than its row");
    return Bytes(h + kLongValueHeaderSize, h + kLongValueHeaderSize + length);
  }
  uint32_t ptr = get32(h + 4);
  if (word & kLongValueSingle) {
    JET_ASSIGN_OR_RETURN(auto row, rowBytes(ptr >> 8, uint8_t(ptr)));
    if (row.second < length) return Status::Corruption("long value row shorter than its length");
    return Bytes(row.first, row.first + length);
  }
  Bytes out;
  // A damaged length must not size an allocation: no value is longer than
  // the file.
  if (length > uint64_t(pager_->pageCount()) * kPageSize)
    return Status::Corruption("a long value claims to be longer than the file");
  out.reserve(length);
  // Each chain row is accepted once, so a looping chain is reported instead of being read forever.
  std::set<uint32_t> seen;
  while (out.size() < length) {
    if (ptr == 0 || !seen.insert(ptr).second)
      return Status::Corruption("long value chain ends early or loops");
    JET_ASSIGN_OR_RETURN(auto row, rowBytes(ptr >> 8, uint8_t(ptr)));
    if (row.second < 4) return Status::Corruption("long value chain row too short");
    // Only as many bytes as the length still needs are taken, so the last row may be read in part.
    size_t take = std::min<size_t>(row.second - 4, length - out.size());
    out.insert(out.end(), row.first + 4, row.first + 4 + take);
    ptr = get32(row.first);
  }
  return out;
}

Result<Value> Database::decodeValue(const Column& c, const Field& f) {
  // A Bool's value is carried in the field itself, so it is decoded before the presence check and
  // never comes out null.
  if (c.type == ColumnType::kBool) return Value::boolean(f.boolValue);
  if (!f.present) return Value::null();
  const uint8_t* p = f.data;
  auto need = [&](size_t n) { return f.size >= n; };
  switch (c.type) {
    case ColumnType::kByte:
      if (need(1)) return Value::integer(p[0]);
      break;
    case ColumnType::kInt:
      if (need(2)) return Value::integer(int16_t(get16(p)));
      break;
    case ColumnType::kLong:
      if (need(4)) return Value::integer(int32_t(get32(p)));
      break;
    case ColumnType::kMoney:
      if (need(8)) return Value::currency(int64_t(get64(p)));
      break;
    case ColumnType::kFloat:
      if (need(4)) return Value::real(getFloat(p));
      break;
    case ColumnType::kDouble:
      if (need(8)) return Value::real(getDouble(p));
      break;
    case ColumnType::kDateTime:
      if (need(8)) return Value::dateTime(getDouble(p));
      break;
    case ColumnType::kGuid:
      if (need(16)) {
        Value v;
        v.kind = Value::Kind::kGuid;
        v.s = guidText(p);
        return v;
      }
      break;
    case ColumnType::kNumeric:
      if (need(17)) {
        Value v;
        v.kind = Value::Kind::kNumeric;
        v.s = numericText(p, c.scale);
        return v;
      }
      break;
    case ColumnType::kText: return Value::text(decodeText(p, f.size));
    case ColumnType::kBinary: return Value::binary(std::string(p, p + f.size));
    case ColumnType::kBool: break;
    case ColumnType::kMemo:
      // A memo whose text fits in its row is decoded from there. Any other memo falls through to
      // the shared long-value path with OLE.
      if (f.size >= kLongValueHeaderSize && (get32(p) & kLongValueInline)) {
        size_t n = get32(p) & kLongValueLengthMask;
        if (n > f.size - kLongValueHeaderSize) return Status::Corruption("inline long value longer than its row");
        return Value::text(decodeText(p + kLongValueHeaderSize, n));
      }
      [[fallthrough]];
    case ColumnType::kOle: {
      JET_ASSIGN_OR_RETURN(Bytes b, readLongValue(p, f.size));
      if (c.type == ColumnType::kMemo) return Value::text(decodeText(b.data(), b.size()));
      return Value::binary(std::string(b.begin(), b.end()));
    }
    default:
      // Types of later Access versions: handed out as their bytes.
      return Value::binary(std::string(p, p + f.size));
  }
  return Status::Corruption("column " + c.name + " holds too few bytes for its type");
}

Result<std::vector<Value>> Database::decodeRow(const TableDef& t, const uint8_t* row, size_t len,
                                               const std::vector<int>* only) {
  // The field buffer is reused per thread: one allocation serves many rows, and the two reading
  // threads of readAllTextInTwo keep separate buffers.
  thread_local std::vector<Field> fields;
  JET_RETURN_IF_ERROR(crackRow(t, row, len, fields));
  std::vector<Value> values(t.columns.size());
  // With `only`, the other columns stay default-constructed Values and are not decoded.
  if (only) {
    for (int k : *only) {
      JET_ASSIGN_OR_RETURN(values[size_t(k)], decodeValue(t.columns[size_t(k)], fields[size_t(k)]));
    }
  } else {
    for (size_t k = 0; k < fields.size(); ++k) {
      JET_ASSIGN_OR_RETURN(values[k], decodeValue(t.columns[k], fields[k]));
    }
  }
  return values;
}

namespace {
// A scan of this many pages (4 MB) or more gives their memory back.
constexpr size_t kReleaseAfterPages = 1024;

// Gives back the mapped pages a long scan has been through, piece by
// piece, so that a big table's file is never resident whole beside the
// rows made of it (the pages stay in the page cache).
class ReleaseAsWeGo {
 public:
  // Releasing is turned on only for scans of at least kReleaseAfterPages pages.
  ReleaseAsWeGo(Pager& pager, size_t pages) : pager_(pager), on_(pages >= kReleaseAfterPages) {}
  void passed(uint32_t page) {
    if (!on_) return;
    low_ = std::min(low_, page);
    high_ = std::max(high_, page);
    // Each time kReleaseAfterPages more pages have been passed, the span from the lowest to the
    // highest page since the last release is given back. Example: pages 5 through 1028 passed in
    // any order release 5..1028.
    if (++count_ % kReleaseAfterPages == 0) {
      pager_.releaseResidentPages(low_, high_);
      low_ = UINT32_MAX;
      high_ = 0;
    }
  }

 private:
  Pager& pager_;
  const bool on_;
  size_t count_ = 0;
  uint32_t low_ = UINT32_MAX, high_ = 0;
};
}  // namespace

// A first pass maps each overflow pointer's target to the pointer's own slot, so that visitRows
// can give a moved row its first RowId. This pass is also where a missing page, a bad slot or a
// foreign page in the table's map fails the scan.
Result<std::map<uint32_t, RowId>> Database::homesOf(const TableDef& t, const std::vector<uint32_t>& pages) {
  // Rows come in the order of their bytes on the table's pages, as Access,
  // mdbtools and mdb-reader return them: a moved row where it now stands.
  // It keeps the identity of its first place, where its pointer is, so
  // that the caller's RowId survives the move.
  std::map<uint32_t, RowId> homeOf;  // moved row -> its pointer's slot
  ReleaseAsWeGo release(*pager_, pages.size());
  for (uint32_t pageNo : pages) {
    const uint8_t* p = pager_->page(pageNo);
    release.passed(pageNo);
    if (!p) return Status::Corruption("table " + t.name + " owns page " + std::to_string(pageNo) + " beyond the file end");
    if (!isOwnDataPage(t, p)) {
      // Long-value pages can appear in a table's map and are passed over.
      if (p[0] == kPageData && get32(p + kDataOwnerOffset) == kLongValueOwner) continue;
      return Status::Corruption("page " + std::to_string(pageNo) + " in the map of table " + t.name +
                                " is not one of its data pages");
    }
    uint16_t n = page::rowCount(p);
    for (unsigned i = 0; i < n; ++i) {
      page::SlotInfo s;
      if (!page::slot(p, i, s))
        return Status::Corruption("bad row offset in slot " + std::to_string(i) + " of page " + std::to_string(pageNo));
      // The key packs the target's 3-byte page number, read after the slot byte, together with the
      // target slot.
      if (s.pointer() && s.length >= 4)
        homeOf[packRowPointer(get24(p + s.start + 1), p[s.start])] = RowId{pageNo, uint8_t(i)};
    }
  }
  return homeOf;
}

bool Database::isOwnDataPage(const TableDef& t, const uint8_t* p) {
  return p[0] == kPageData && get32(p + kDataOwnerOffset) == t.tdefPage;
}

// Runs after homesOf has accepted these same pages, so pages that are not the table's own are
// simply skipped here.
Status Database::visitRows(const TableDef& t, const uint32_t* pages, size_t count,
                           const std::map<uint32_t, RowId>& homeOf,
                           const std::function<Status(const RowId&, const uint8_t*, size_t, bool&)>& visit) {
  bool stop = false;
  ReleaseAsWeGo release(*pager_, count);
  for (size_t k = 0; k < count; ++k) {
    const uint32_t pageNo = pages[k];
    const uint8_t* p = pager_->page(pageNo);
    release.passed(pageNo);
    if (!isOwnDataPage(t, p)) continue;
    uint16_t n = page::rowCount(p);
    for (unsigned i = 0; i < n; ++i) {
      page::SlotInfo s;
      page::slot(p, i, s);
      // Pointers are skipped because their targets are visited where they stand. A stop flag set
      // by visit ends the whole walk at once.
      if (s.deleted() || s.pointer()) continue;
      RowId id{pageNo, uint8_t(i)};
      if (s.moved()) {
        auto home = homeOf.find(packRowPointer(pageNo, uint8_t(i)));
        if (home != homeOf.end()) id = home->second;
      }
      JET_RETURN_IF_ERROR(visit(id, p + s.start, s.length, stop));
      if (stop) return Status::Ok();
    }
  }
  return Status::Ok();
}

Status Database::scanLocked(const TableDef& t, const std::vector<uint32_t>& pages,
                            const std::function<Status(const RowId&, const uint8_t*, size_t, bool&)>& visit) {
  JET_ASSIGN_OR_RETURN(auto homeOf, homesOf(t, pages));
  size_t rows = 0;
  bool stopped = false;
  JET_RETURN_IF_ERROR(visitRows(t, pages.data(), pages.size(), homeOf,
                                [&](const RowId& id, const uint8_t* row, size_t len, bool& stop) -> Status {
                                  ++rows;
                                  Status s = visit(id, row, len, stop);
                                  stopped = stop;
                                  return s;
                                }));
  // A scan the visitor ended early is not checked for missing rows.
  return stopped ? Status::Ok() : wholeTable(t, rows);
}

Result<std::vector<uint32_t>> Database::tablePages(const TableDef& t) {
  size_t beyond = 0;
  // An owned page past the file end means rows would be missing, so the table is refused rather
  // than read in part.
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, readUsageMap(t.ownedMap, nullptr, &beyond));
  if (beyond > 0)
    return Status::Corruption(path() + " is truncated: " + std::to_string(beyond) + " pages of table " + t.name +
                              " lay past its end");
  return pages;
}

Status Database::wholeTable(const TableDef& t, size_t rowsRead) const {
  // Access keeps no count for its system tables.  Inside a transaction
  // the definition's count is brought up to date only at commit.
  if (t.tableType != kTableTypeUser || pager_->inTransaction() || rowsRead >= t.rowCount) return Status::Ok();
  return Status::Corruption(path() + " is damaged: table " + t.name + " reads only " + std::to_string(rowsRead) +
                            " of its " + std::to_string(t.rowCount) + " rows");
}

Result<std::vector<Database::CatalogEntry>> Database::readCatalog() {
  JET_ASSIGN_OR_RETURN(TableDef sys, readTableDef(kCatalogPage));
  sys.name = "MSysObjects";
  int idCol = sys.find("Id"), nameCol = sys.find("Name"), typeCol = sys.find("Type"), flagsCol = sys.find("Flags");
  if (idCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0)
    return Status::Corruption("the catalogue lacks one of its columns Id, Name, Type, Flags");
  // Read with other types, its entries would name other pages and tables.
  if (sys.columns[size_t(idCol)].type != ColumnType::kLong || sys.columns[size_t(nameCol)].type != ColumnType::kText ||
      sys.columns[size_t(typeCol)].type != ColumnType::kInt || sys.columns[size_t(flagsCol)].type != ColumnType::kLong)
    return Status::Corruption("the catalogue's columns Id, Name, Type, Flags are not of their types");
  if (auto problems = tableDefProblems(sys); !problems.empty())
    return Status::Corruption("the catalogue's definition: " + problems.front());
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(sys));
  std::vector<int> only{idCol, nameCol, typeCol, flagsCol};
  std::vector<CatalogEntry> entries;
  JET_RETURN_IF_ERROR(scanLocked(sys, pages, [&](const RowId&, const uint8_t* row, size_t len, bool&) -> Status {
    JET_ASSIGN_OR_RETURN(std::vector<Value> v, decodeRow(sys, row, len, &only));
    // The Id keeps its low 24 bits as the object's definition page, and the Type keeps its low 7
    // bits.
    entries.push_back(CatalogEntry{v[size_t(nameCol)].s, uint32_t(v[size_t(idCol)].i) & 0x00FFFFFF,
                                   int(v[size_t(typeCol)].i) & 0x7F, uint32_t(v[size_t(flagsCol)].i)});
    return Status::Ok();
  }));
  return entries;
}

Result<Database::CatalogEntry> Database::findTable(const std::string& name) {
  // The catalogue describes itself, but is found at its fixed page even
  // before its own entry exists (while a new file is being made).
  if (name == "MSysObjects") return CatalogEntry{name, kCatalogPage, 1, 0x80000000};
  JET_ASSIGN_OR_RETURN(std::vector<CatalogEntry> entries, readCatalog());
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
  };
  // An exact name wins. Only after that is an ASCII case-insensitive match taken, the first in
  // catalogue order.
  for (auto& e : entries)
    if (e.type == 1 && e.name == name) return e;
  for (auto& e : entries)
    if (e.type == 1 && lower(e.name) == lower(name)) return e;
  return Status::NotFound("no table named " + name);
}

Result<std::vector<std::string>> Database::tableNames() {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(std::vector<CatalogEntry> entries, readCatalog());
  std::vector<std::string> names;
  for (auto& e : entries)
    if (e.type == 1 && !(e.flags & detail::kSystemFlags)) names.push_back(e.name);
  return names;
}

Result<TableDef> Database::table(const std::string& name) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  return namedTable(name);
}

Result<TableDef> Database::namedTable(const std::string& name) {
  JET_ASSIGN_OR_RETURN(CatalogEntry e, findTable(name));
  JET_ASSIGN_OR_RETURN(TableDef t, readTableDef(e.tdefPage));
  t.name = e.name;
  return t;
}

// Each row is fully decoded before visit is called, and visit returns false to stop the scan.
Status Database::scan(const std::string& name, const std::function<bool(const RowId&, std::vector<Value>&)>& visit) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(TableDef t, namedTable(name));
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(t));
  return scanLocked(t, pages, [&](const RowId& id, const uint8_t* row, size_t len, bool& stop) -> Status {
    JET_ASSIGN_OR_RETURN(std::vector<Value> v, decodeRow(t, row, len));
    stop = !visit(id, v);
    return Status::Ok();
  });
}

Result<std::vector<StoredRow>> Database::selectAll(const std::string& name) {
  std::vector<StoredRow> rows;
  JET_RETURN_IF_ERROR(scan(name, [&](const RowId& id, std::vector<Value>& v) {
    rows.push_back(StoredRow{id, std::move(v)});
    return true;
  }));
  return rows;
}

Result<std::vector<StoredRow>> Database::selectContaining(const std::string& name, const std::string& column,
                                                          const std::string& needle) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(TableDef t, namedTable(name));
  int col = t.find(column);
  if (col < 0) return Status::NotFound("table " + name + " has no column " + column);
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(t));
  std::vector<Field> fields;
  FoldedNeedle folded(needle);
  std::vector<StoredRow> rows;
  JET_RETURN_IF_ERROR(scanLocked(t, pages, [&](const RowId& id, const uint8_t* row, size_t len, bool&) -> Status {
    JET_RETURN_IF_ERROR(crackRow(t, row, len, fields));
    JET_ASSIGN_OR_RETURN(Value v, decodeValue(t.columns[size_t(col)], fields[size_t(col)]));
    // A value that is not text is searched in its asText form; for example, currency 12345 is
    // searched as "1.2345".
    if (!folded.foundIn(v.kind == Value::Kind::kText ? v.s : v.asText())) return Status::Ok();
    // The whole row is decoded only when its column matches.
    JET_ASSIGN_OR_RETURN(std::vector<Value> all, decodeRow(t, row, len));
    rows.push_back(StoredRow{id, std::move(all)});
    return Status::Ok();
  }));
  return rows;
}

namespace {
// Ends of values are 32-bit (see TextSnapshot).
constexpr size_t kMaxSnapshotText = 0xFFFFFFFFu;
}  // namespace

Status Database::appendRowText(const TableDef& t, const uint8_t* row, size_t len, TextSnapshot& out) {
  thread_local std::vector<Field> fields;
  JET_RETURN_IF_ERROR(crackRow(t, row, len, fields));
  for (size_t k = 0; k < fields.size(); ++k) {
    const Column& c = t.columns[k];
    const Field& f = fields[k];
    // Each column appends its text and then its end offset, so a field's text runs from the
    // previous end to its own. A null field adds an empty span.
    if (!f.present && c.type != ColumnType::kBool) {
      // nothing: null reads as empty text
    } else if (c.type == ColumnType::kText) {
      appendDecodedText(out.text, f.data, f.size);
    } else if (c.type == ColumnType::kMemo && f.size >= kLongValueHeaderSize && (get32(f.data) & kLongValueInline)) {
      size_t n = get32(f.data) & kLongValueLengthMask;
      if (n > f.size - kLongValueHeaderSize) return Status::Corruption("inline long value longer than its row");
      appendDecodedText(out.text, f.data + kLongValueHeaderSize, n);
    } else {
      JET_ASSIGN_OR_RETURN(Value v, decodeValue(c, f));
      out.text += v.asText();
    }
    out.ends.push_back(uint32_t(out.text.size()));
  }
  // Checked after appending, because the ends are uint32_t and longer text could not be addressed
  // by them.
  if (out.text.size() > kMaxSnapshotText) return Status::NotSupported("the text of the table is too large to read at once");
  return Status::Ok();
}

namespace {
// A whole table of this many pages (8 MB, some 25,000 recipients) or more
// is read by two threads, each turning half of the pages into text.
constexpr size_t kSplitAfterPages = 2048;
}  // namespace

Status Database::readAllTextInTwo(const TableDef& t, const std::vector<uint32_t>& pages, TextSnapshot& out) {
  // The pages' rows are decoded in two halves at once, the second half
  // into a snapshot of its own that is then put after the first: the rows
  // keep the order of a scan by one thread.  Reading pages of a snapshot is
  // safe from two threads (nothing is written to the handle meanwhile);
  // the row buffers of appendRowText are per thread.
  JET_ASSIGN_OR_RETURN(auto homeOf, homesOf(t, pages));
  // Example: 5001 pages give the first 2500 pages to this thread and the other 2501 to the worker.
  const size_t half = pages.size() / 2;
  TextSnapshot second;
  second.columns = out.columns;
  // Reserves one and a half times the worker's page bytes for its text.
  second.text.reserve((pages.size() - half) * kPageSize * 3 / 2);
  Status secondStatus;
  std::thread worker([&] {
    // bad_alloc is caught inside the worker, because an exception leaving a std::thread would call
    // std::terminate.
    try {
      secondStatus = visitRows(t, pages.data() + half, pages.size() - half, homeOf,
                               [&](const RowId& id, const uint8_t* row, size_t len, bool&) -> Status {
                                 second.ids.push_back(id);
                                 return appendRowText(t, row, len, second);
                               });
    } catch (const std::bad_alloc&) {
      secondStatus = Status::IOError("not enough memory to read table " + t.name);
    }
  });
  Status firstStatus = visitRows(t, pages.data(), half, homeOf,
                                 [&](const RowId& id, const uint8_t* row, size_t len, bool&) -> Status {
                                   out.ids.push_back(id);
                                   return appendRowText(t, row, len, out);
                                 });
  // The worker is joined before either status is looked at, so it never outlives the locals it
  // captured by reference.
  worker.join();
  JET_RETURN_IF_ERROR(firstStatus);
  JET_RETURN_IF_ERROR(secondStatus);
  // Rows from both halves are counted together against the table's stored row count.
  JET_RETURN_IF_ERROR(wholeTable(t, out.ids.size() + second.ids.size()));
  if (out.text.size() + second.text.size() > kMaxSnapshotText)
    return Status::NotSupported("the text of the table is too large to read at once");
  // The second half's ends are shifted by the first half's text length. Example: if the first text
  // is 1000 bytes, an end of 7 becomes 1007.
  const uint32_t base = uint32_t(out.text.size());
  out.text.append(second.text);
  second.text = {};
  out.ids.insert(out.ids.end(), second.ids.begin(), second.ids.end());
  out.ends.reserve(out.ends.size() + second.ends.size());
  for (uint32_t end : second.ends) out.ends.push_back(base + end);
  return Status::Ok();
}

Result<TextSnapshot> Database::selectText(const std::string& name, const std::string* column, const std::string& needle) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(TableDef t, namedTable(name));
  int col = -1;
  if (column) {
    col = t.find(*column);
    if (col < 0) return Status::NotFound("table " + name + " has no column " + *column);
  }
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(t));
  TextSnapshot out;
  out.columns = t.columns.size();
  if (!column) {
    // The stored row count is a hint only: a damaged one must not size an
    // allocation, so it is held to what the table's pages can hold.
    const size_t rows = std::min<size_t>(t.rowCount, pages.size() * kMaxRowsPerPage);
    out.text.reserve(pages.size() * kPageSize * 3 / 2);
    out.ids.reserve(rows);
    out.ends.reserve(rows * t.columns.size());
  }
  // Only an unfiltered read of a big table outside a transaction uses two threads; every other
  // read is a single scan.
  if (!column && pages.size() >= kSplitAfterPages && !pager_->inTransaction()) {
    JET_RETURN_IF_ERROR(readAllTextInTwo(t, pages, out));
  } else {
    std::vector<Field> fields;
    FoldedNeedle folded(needle);
    std::string probe;
    JET_RETURN_IF_ERROR(scanLocked(t, pages, [&](const RowId& id, const uint8_t* row, size_t len, bool&) -> Status {
      if (column) {
        JET_RETURN_IF_ERROR(crackRow(t, row, len, fields));
        const Field& f = fields[size_t(col)];
        const Column& c = t.columns[size_t(col)];
        probe.clear();
        // Inline memos and text are decoded straight into the reused probe buffer rather than into
        // a Value.
        if (c.type == ColumnType::kMemo && f.present && f.size >= kLongValueHeaderSize &&
            (get32(f.data) & kLongValueInline)) {
          size_t n = get32(f.data) & kLongValueLengthMask;
          if (n > f.size - kLongValueHeaderSize) return Status::Corruption("inline long value longer than its row");
          appendDecodedText(probe, f.data + kLongValueHeaderSize, n);
        } else if (c.type == ColumnType::kText && f.present) {
          appendDecodedText(probe, f.data, f.size);
        } else {
          JET_ASSIGN_OR_RETURN(Value v, decodeValue(c, f));
          probe = v.asText();
        }
        if (!folded.foundIn(probe)) return Status::Ok();
      }
      out.ids.push_back(id);
      return appendRowText(t, row, len, out);
    }));
  }
  // A big table's pages have been turned into text: not to be held twice.
  if (pages.size() >= kReleaseAfterPages) pager_->releaseResidentPages();
  return out;
}

Result<TextSnapshot> Database::selectAllText(const std::string& table) { return selectText(table, nullptr, ""); }

Result<TextSnapshot> Database::selectContainingText(const std::string& table, const std::string& column,
                                                    const std::string& needle) {
  return selectText(table, &column, needle);
}

Status Database::selectAllTextInPieces(const std::string& name, size_t rowsPerPiece,
                                       const std::function<Status(TextSnapshot&)>& take) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(TableDef t, namedTable(name));
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(t));
  // A piece size of 0 is taken as 1.
  rowsPerPiece = std::max<size_t>(1, rowsPerPiece);
  TextSnapshot piece;
  piece.columns = t.columns.size();
  auto handOver = [&]() -> Status {
    Status s = take(piece);
    piece.ids.clear();
    piece.text.clear();
    piece.ends.clear();
    return s;
  };
  JET_RETURN_IF_ERROR(scanLocked(t, pages, [&](const RowId& id, const uint8_t* row, size_t len, bool&) -> Status {
    piece.ids.push_back(id);
    JET_RETURN_IF_ERROR(appendRowText(t, row, len, piece));
    // Each full piece is handed over and cleared, so at most rowsPerPiece rows of text are held at
    // a time.
    return piece.rows() < rowsPerPiece ? Status::Ok() : handOver();
  }));
  // Hands over the last piece, which is only partly filled.
  if (piece.rows() > 0) JET_RETURN_IF_ERROR(handOver());
  if (pages.size() >= kReleaseAfterPages) pager_->releaseResidentPages();
  return Status::Ok();
}

Result<StoredRow> Database::fetch(const std::string& name, const RowId& id) {
  ReadScope scope(*pager_);
  JET_RETURN_IF_ERROR(scope.status());
  JET_ASSIGN_OR_RETURN(CatalogEntry e, findTable(name));
  JET_ASSIGN_OR_RETURN(TableDef t, readTableDef(e.tdefPage));
  const uint8_t* p = pager_->page(id.page);
  page::SlotInfo s;
  // The RowId must still name a live slot on a data page of this same table. Anything else reads
  // as a row that no longer exists.
  if (!p || p[0] != kPageData || get32(p + kDataOwnerOffset) != t.tdefPage || !page::slot(p, id.slot, s) ||
      s.deleted())
    return Status::NotFound("the row no longer exists in table " + name);
  const uint8_t* row = p + s.start;
  size_t len = s.length;
  // The RowId of a moved row names its pointer, which is followed once to the row's bytes.
  if (s.pointer()) {
    if (len < 4) return Status::Corruption("bad overflow pointer");
    JET_ASSIGN_OR_RETURN(auto target, rowBytes(get24(row + 1), row[0]));
    row = target.first;
    len = target.second;
  }
  JET_ASSIGN_OR_RETURN(std::vector<Value> v, decodeRow(t, row, len));
  return StoredRow{id, std::move(v)};
}

}  // namespace jet

namespace jet {

// Before copying, each user table's live slots that are not pointers are counted and compared with
// its stored row count, so a damaged table fails the copy.
Status Database::copyTo(const std::string& target) {
  if (pager_->inTransaction()) return Status::InvalidArgument("cannot copy a database in the middle of a transaction");
  if (target == path()) return Status::InvalidArgument("a database cannot be copied onto itself");
  {
    // Every user table whole, counted by its rows' slots alone.
    ReadScope scope(*pager_);
    JET_RETURN_IF_ERROR(scope.status());
    JET_ASSIGN_OR_RETURN(std::vector<CatalogEntry> entries, readCatalog());
    for (const CatalogEntry& e : entries) {
      if (e.type != 1 || (e.flags & detail::kSystemFlags)) continue;
      JET_ASSIGN_OR_RETURN(TableDef t, readTableDef(e.tdefPage));
      t.name = e.name;
      JET_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, tablePages(t));
      size_t rows = 0;
      for (uint32_t n : pages) {
        const uint8_t* p = pager_->page(n);
        if (!isOwnDataPage(t, p)) continue;
        for (unsigned i = 0; i < page::rowCount(p); ++i) {
          page::SlotInfo s;
          rows += page::slot(p, i, s) && !s.deleted() && !s.pointer();
        }
      }
      JET_RETURN_IF_ERROR(wholeTable(t, rows));
    }
  }
  return pager_->copySnapshotTo(target);
}

// Unlike copyTo, this checks no row counts before handing the snapshot to the pager.
Status Database::replaceFileAt(const std::string& target, int busyTimeoutMs) {
  if (pager_->inTransaction()) return Status::InvalidArgument("cannot copy a database in the middle of a transaction");
  if (target == path()) return Status::InvalidArgument("a database cannot be copied onto itself");
  return pager_->copySnapshotOver(target, busyTimeoutMs);
}

}  // namespace jet
