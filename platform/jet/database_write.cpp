// The writing half of Database: transactions, rows, long values, pages and
// usage maps, and the creation of new files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/jet/data_page.h"
#include "platform/jet/database_internal.h"
#include "platform/jet/format.h"
#include "platform/jet/header.h"
#include "platform/jet/row.h"
#include "platform/jet/text.h"

namespace jet {

using namespace format;
using namespace detail;

namespace {

// Builds the error for text longer than its column. The column length counts bytes at two per
// character, so a length of 510 reports at most 255 characters.
Status tooLong(const Column& c, size_t have) {
  return Status::InvalidArgument("the value for column " + c.name + " has " + std::to_string(have) +
                                 " characters; the column holds at most " + std::to_string(c.length / 2));
}

// Each failed conversion in encodeRow reports through this, naming the column and the kind of
// value it accepts.
Status wrongType(const Column& c, const char* want) {
  return Status::InvalidArgument("column " + c.name + " takes " + want);
}

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting January and February as the end of the previous year makes the leap day the last day
  // of that shifted year, so the day-of-year needs no leap test.
  y -= m <= 2;
  // Years before 0 round the 400-year era toward negative infinity, so yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the year counted from March 1. For March itself, (153*0+2)/5 is 0, so March 1 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4*146097 + 135080 = 719468, so the result is 0 + 25569 = 25569 days.
  return era * 146097 + int64_t(doe) - 719468 + 25569;
}

// Reads "yyyy-mm-dd", optionally followed by a time. Fields the scan does not read keep their zero
// start, so a bare date means midnight.
bool parseIsoDate(const std::string& s, double& out) {
  int y, mo, d, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n < 3) n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  int64_t days = daysFromCivil(y, unsigned(mo), unsigned(d));
  // Fraction of a day from the time. For example, 12:00:00 gives 43200/86400 = 0.5.
  double frac = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  // Access stores times before 1899-12-30 with the fraction's sign kept
  // positive: -1.25 is 1899-12-29 06:00.
  out = days >= 0 ? double(days) + frac : double(days) - frac;
  return true;
}

bool asInteger(const Value& v, int64_t& out) {
  switch (v.kind) {
    case Value::Kind::kInt: out = v.i; return true;
    case Value::Kind::kBool: out = v.b; return true;
    case Value::Kind::kFloat:
      if (std::floor(v.d) != v.d) return false;
      out = int64_t(v.d);
      return true;
    case Value::Kind::kText: {
      char* end = nullptr;
      errno = 0;
      long long x = std::strtoll(v.s.c_str(), &end, 10);
      // The empty check is needed because "" leaves end on the terminator. Checking *end rejects
      // "12abc", and errno catches values out of range.
      if (v.s.empty() || *end != 0 || errno) return false;
      out = x;
      return true;
    }
    default: return false;
  }
}

// Currency holds an integer count of ten-thousandths, so 12345 becomes 1.2345. Date-times pass
// their day-count double through unchanged.
bool asReal(const Value& v, double& out) {
  switch (v.kind) {
    case Value::Kind::kInt: out = double(v.i); return true;
    case Value::Kind::kFloat:
    case Value::Kind::kDateTime: out = v.d; return true;
    case Value::Kind::kCurrency: out = double(v.i) / 10000.0; return true;
    case Value::Kind::kText: {
      char* end = nullptr;
      out = std::strtod(v.s.c_str(), &end);
      // The whole string must be consumed: "1.5x" and "" both fail.
      return !v.s.empty() && *end == 0;
    }
    default: return false;
  }
}

// Needs the braced form with all 11 hex fields. The first three groups are stored through put32
// and put16, like the format's other integers. The last eight bytes are copied in the order
// written.
bool parseGuid(const std::string& s, uint8_t* out) {
  unsigned a, b, c, d[8];
  if (std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                  &d[4], &d[5], &d[6], &d[7]) != 11)
    return false;
  put32(out, a);
  put16(out + 4, uint16_t(b));
  put16(out + 6, uint16_t(c));
  for (int i = 0; i < 8; ++i) out[8 + i] = uint8_t(d[i]);
  return true;
}

// Turns decimal text into a scaled integer with a sign byte. With scale 2, "-12.5" pads its
// fraction to "50", giving digits "1250", the value 1250 and sign byte 0x80. The result takes 17
// bytes of out.
bool parseNumeric(const std::string& text, unsigned scale, uint8_t* out) {
  std::string s = text;
  bool negative = !s.empty() && s[0] == '-';
  if (negative || (!s.empty() && s[0] == '+')) s.erase(0, 1);
  auto dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  // More fractional digits than the column's scale are refused rather than rounded.
  if (frac.size() > scale) return false;
  frac.append(scale - frac.size(), '0');
  std::string digits = whole + frac;
  // At scale 0, an empty string or a lone sign leaves no digits and is refused. At higher scales
  // the padding zeros make such text read as zero.
  if (digits.empty()) return false;
  unsigned __int128 v = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + unsigned(ch - '0');
  }
  out[0] = negative ? 0x80 : 0x00;
  // The low 32 bits go to the last word first, so the four words after the sign byte run from most
  // to least significant.
  for (int w = 3; w >= 0; --w) {
    put32(out + 1 + 4 * w, uint32_t(v));
    v >>= 32;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Transactions

template <class F>
auto Database::autocommit(F&& body) -> decltype(body()) {
  // An explicit transaction only records the failure, because the caller decides when to end it.
  // Otherwise each call gets its own write: a failed body rolls back and a successful one commits.
  // A failed commit replaces the body's result.
  if (explicitTransaction_) {
    auto result = body();
    // A failed step may have changed some pages: the transaction can only
    // be rolled back now.
    if (!result.ok()) failed_ = true;
    return result;
  }
  // Nothing has been changed yet, so a failure to begin needs no rollback.
  Status s = pager_->beginWrite();
  if (!s.ok()) return s;
  // Caches from an earlier transaction are dropped, so the body reads the maps and table
  // definitions as the pages now stand.
  resetTransactionState();
  auto result = body();
  if (!result.ok()) {
    rollback();
    return result;
  }
  // commit flushes the cached row counts, autonumbers and maps to pages before the pager commits.
  // It rolls back by itself if flushing fails.
  Status c = commit();
  if (!c.ok()) return c;
  return result;
}

// Nested transactions are refused. failed_ is cleared so that an earlier aborted transaction does
// not mark this one.
Status Database::begin() {
  if (pager_->inTransaction()) return Status::InvalidArgument("a transaction is already open");
  JET_RETURN_IF_ERROR(pager_->beginWrite());
  resetTransactionState();
  failed_ = false;
  explicitTransaction_ = true;
  return Status::Ok();
}

Status Database::commit() {
  if (!pager_->inTransaction()) return Status::InvalidArgument("no transaction to commit");
  explicitTransaction_ = false;
  // Any step that failed inside the explicit transaction left partial page changes. Those changes
  // are discarded here instead of reaching the file, and the caller still gets an error.
  if (failed_) {
    rollback();
    return Status::InvalidArgument("the transaction was rolled back because one of its changes failed");
  }
  Status s = flush();
  if (!s.ok()) {
    rollback();
    return s;
  }
  // The cached table states are dropped before the pager commit, so they are gone whatever that
  // commit returns.
  resetTransactionState();
  return pager_->commit();
}

// Flags and caches are reset together with the pager's changes, so no cached map built from
// discarded pages survives.
void Database::rollback() {
  explicitTransaction_ = false;
  failed_ = false;
  resetTransactionState();
  pager_->rollback();
}

// Clearing freedHere_ means a page freed in an earlier transaction is checked against pagesInUse
// again before reuse.
void Database::resetTransactionState() {
  states_.clear();
  freePages_.reset();
  pagesInUse_.reset();
  freedHere_.clear();
  globalMapDirty_ = false;
}

// ---------------------------------------------------------------------------
// Pages and usage maps

Result<std::vector<uint32_t>*> Database::freePages() {
  // Read once per transaction from the global map. Pages numbered up to kCatalogPage or at or past
  // the file end are left out, so a page beyond the end is obtained by appending instead.
  // std::upper_bound in allocatePage needs this list in ascending order.
  if (!freePages_) {
    JET_ASSIGN_OR_RETURN(std::vector<uint32_t> bits, readUsageMap(packRowPointer(kGlobalMapPage, 0)));
    auto list = std::make_unique<std::vector<uint32_t>>();
    for (uint32_t p : bits)
      if (p > kCatalogPage && p < pager_->pageCount()) list->push_back(p);
    freePages_ = std::move(list);
  }
  return freePages_.get();
}

// Marks each page the file shows as belonging to something. That means page 0, the global map,
// every table definition's page chain, its map-row pages, the pages its owned map lists, and any
// map pages the maps refer to. It is built at most once per transaction, and only when an
// allocation needs checking.
Result<const std::vector<bool>*> Database::pagesInUse() {
  if (pagesInUse_) return pagesInUse_.get();
  auto used = std::make_unique<std::vector<bool>>(pager_->pageCount());
  // Numbers past the file end are ignored, so a damaged pointer cannot index outside the bitmap.
  auto mark = [&](uint32_t p) {
    if (p < used->size()) (*used)[p] = true;
  };
  mark(0);
  mark(kGlobalMapPage);
  std::vector<uint32_t> mapPages;
  JET_RETURN_IF_ERROR(readUsageMap(packRowPointer(kGlobalMapPage, 0), &mapPages).status());
  JET_ASSIGN_OR_RETURN(std::vector<CatalogEntry> catalog, readCatalog());
  // The catalogue's own definition, plus each catalogue entry of type 1 whose definition page is
  // elsewhere.
  std::vector<uint32_t> definitions{kCatalogPage};
  for (const CatalogEntry& e : catalog)
    if (e.type == 1 && e.tdefPage != kCatalogPage) definitions.push_back(e.tdefPage);
  for (uint32_t first : definitions) {
    // A table whose pages cannot be told makes every free page doubtful.
    auto def = readTableDef(first);
    if (!def.ok()) return Status::Corruption("the database is damaged: " + def.status().message());
    // Follows the definition's continuation pages through their next-page word until it reads 0. A
    // page the pager cannot give ends the chain.
    for (uint32_t next = first; next != 0;) {
      mark(next);
      const uint8_t* p = pager_->page(next);
      next = p ? get32(p + kTdefNextPageOffset) : 0;
    }
    // Map pointers pack the page above an 8-bit slot, so shifting right by 8 gives the page that
    // holds the map row.
    mark(def->ownedMap >> 8);
    mark(def->freeMap >> 8);
    auto owned = readUsageMap(def->ownedMap, &mapPages);
    if (!owned.ok()) return Status::Corruption("the database is damaged: " + owned.status().message());
    for (uint32_t p : *owned) mark(p);
    // For the free-space map, only the map pages it refers to are collected; the pages it lists
    // are not marked.
    JET_RETURN_IF_ERROR(readUsageMap(def->freeMap, &mapPages).status());
  }
  for (uint32_t p : mapPages) mark(p);
  pagesInUse_ = std::move(used);
  return pagesInUse_.get();
}

// Hands out the lowest free page above `above`. Callers that pass their last page therefore get
// pages in ascending order. When no free page lies above it, the file grows, even if lower pages
// are free. Example: with free pages {5, 9, 12}, above 9 gives 12 and above 12 appends.
Result<uint32_t> Database::allocatePage(uint32_t above) {
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t>* free, freePages());
  // Set before either branch: both reusing a free page and appending change what the global map
  // must record at flush.
  globalMapDirty_ = true;
  auto it = std::upper_bound(free->begin(), free->end(), above);
  if (it != free->end()) {
    uint32_t p = *it;
    // One flipped bit in the free map must not hand a table's page to
    // another: a page the file shows in use is refused, and the change with
    // it.  Pages this transaction freed itself were in use at its start.
    if (!member(freedHere_, p)) {
      JET_ASSIGN_OR_RETURN(const std::vector<bool>* used, pagesInUse());
      if (p < used->size() && (*used)[p])
        return Status::Corruption("the database is damaged: page " + std::to_string(p) +
                                  " is marked free but is in use; nothing was changed");
    }
    free->erase(it);
    return p;
  }
  // Appending stops at this page count.
  if (pager_->pageCount() >= 0x7FFFF) return Status::InvalidArgument("the database has reached its size limit of 2 GB");
  return pager_->appendPage();
}

// Only the cached free list changes here; the global map on disk is rewritten at flush. Recording
// the page in freedHere_ lets allocatePage reuse it in this transaction without the in-use check,
// which would still see it as used.
Status Database::freePage(uint32_t p) {
  JET_ASSIGN_OR_RETURN(std::vector<uint32_t>* free, freePages());
  setMember(*free, p, true);
  setMember(freedHere_, p, true);
  globalMapDirty_ = true;
  return Status::Ok();
}

// Rewrites a usage map row in place, keeping its length.  A map is inline
// (a start page and a bitmap) while its pages fit the row's bits, and
// otherwise refers to map pages of 32736 pages each.  `global` maps mark
// free pages and also every page past the file end, as Access does.
Status Database::writeUsageMap(uint32_t pointer, const std::vector<uint32_t>& pages, bool global) {
  uint32_t mapPage = pointer >> 8;
  uint8_t mapSlot = uint8_t(pointer);
  const uint8_t* p = pager_->page(mapPage);
  page::SlotInfo s;
  if (!p || p[0] != kPageData || !page::slot(p, mapSlot, s) || s.length < 5)
    return Status::Corruption("usage map row on page " + std::to_string(mapPage) + " is missing");
  const size_t len = s.length;
  const uint16_t flags = s.flags;
  std::vector<uint32_t> oldMapPages;
  // The old reference form's map pages are remembered. The inline form frees them, and the
  // reference form reuses them in the same slots.
  if (p[s.start] == kMapReference)
    for (size_t k = 0; 1 + 4 * k + 4 <= len; ++k)
      if (uint32_t mp = get32(p + s.start + 1 + 4 * k)) oldMapPages.push_back(mp);

  Bytes row(len, 0);
  // Bits available inline after the type byte and the 4-byte start page. A 69-byte row, for
  // example, holds 512 pages.
  const size_t inlineBits = (len - 5) * 8;
  uint32_t limit = global ? pager_->pageCount() : (pages.empty() ? 0 : pages.back() + 1);
  // The start is rounded down to a multiple of 8 so bits align with bytes. Table pages {1003,
  // 1010} give start 1000 and limit 1011; with the 512 bits above they fit inline as bits 3 and
  // 10.
  uint32_t start = global || pages.empty() ? 0 : pages.front() / 8 * 8;
  if (size_t(limit - start) <= inlineBits) {
    row[0] = kMapInline;
    put32(&row[1], start);
    for (uint32_t pg : pages) row[5 + (pg - start) / 8] |= uint8_t(1 << ((pg - start) % 8));
    // In the inline global map, each bit from the file end to the end of the bitmap is set.
    if (global)
      for (size_t b = limit - start; b < inlineBits; ++b) row[5 + b / 8] |= uint8_t(1 << (b % 8));
    // Map pages the old reference form used are no longer needed and go back to the free list.
    for (uint32_t mp : oldMapPages) JET_RETURN_IF_ERROR(freePage(mp));
  } else {
    row[0] = kMapReference;
    // Each 4-byte slot names one map page. Slot k covers pages from k*kMapPageBits up.
    const size_t slots = (len - 1) / 4;
    std::vector<uint32_t> mapPages(slots, 0);
    for (size_t k = 0; k < oldMapPages.size() && k < slots; ++k) mapPages[k] = get32(p + s.start + 1 + 4 * k);
    // Map pages of the global map come from the file end, so that making
    // them does not change the free list being written.
    for (;;) {
      // Map pages needed, rounded up: 40000 pages at 32736 per map page need 2. Appending map
      // pages raises the page count and can raise `need`, so the loop repeats until a pass adds
      // nothing.
      size_t need = (size_t(global ? pager_->pageCount() : limit) + kMapPageBits - 1) / kMapPageBits;
      if (need > slots) return Status::InvalidArgument("the database has grown too large for its usage maps");
      bool added = false;
      for (size_t k = 0; k < need; ++k)
        if (mapPages[k] == 0) {
          if (global) {
            mapPages[k] = pager_->appendPage();
          } else {
            // Table maps take their map pages from the free list like any other page.
            JET_ASSIGN_OR_RETURN(mapPages[k], allocatePage(0));
          }
          added = true;
        }
      if (!added) break;
    }
    for (size_t k = 0; k < slots; ++k) {
      put32(&row[1 + 4 * k], mapPages[k]);
      if (mapPages[k] == 0) continue;
      // Each map page is rewritten whole, with its bitmap starting at byte 4. Slots left at zero
      // write no page.
      uint8_t* m = pager_->writable(mapPages[k]);
      std::memset(m, 0, kPageSize);
      m[0] = kPageUsageMap;
      m[1] = 0x01;
      uint32_t base = uint32_t(k) * kMapPageBits;
      // std::lower_bound needs `pages` in ascending order.
      auto lo = std::lower_bound(pages.begin(), pages.end(), base);
      for (auto it = lo; it != pages.end() && *it < base + kMapPageBits; ++it)
        m[4 + (*it - base) / 8] |= uint8_t(1 << ((*it - base) % 8));
      if (global)
        for (uint32_t b = std::max(base, pager_->pageCount()); b < base + kMapPageBits; ++b)
          m[4 + (b - base) / 8] |= uint8_t(1 << ((b - base) % 8));
    }
  }
  // The row keeps the length and slot flags it was read with.
  page::replace(pager_->writable(mapPage), mapSlot, row.data(), row.size(), flags);
  return Status::Ok();
}

// Writes each cached table's row count and autonumber into its definition page, then its two usage
// maps, and finally the global map. The table maps go first because writing them can allocate or
// free pages, changing the free list the global map records.
Status Database::flush() {
  for (auto& [name, st] : states_) {
    TableState& s = *st;
    if (s.defDirty) {
      uint8_t* t = pager_->writable(s.def.tdefPage);
      put32(t + kTdefRowCountOffset, s.def.rowCount);
      put32(t + kTdefAutonumberOffset, s.def.nextAutonumber);
    }
    if (s.mapsDirty) {
      JET_RETURN_IF_ERROR(writeUsageMap(s.def.ownedMap, s.owned, false));
      JET_RETURN_IF_ERROR(writeUsageMap(s.def.freeMap, s.withSpace, false));
    }
  }
  // freePages_ is set whenever allocatePage or freePage marked the global map dirty. Without it
  // there is no free list to write.
  if (globalMapDirty_ && freePages_) {
    // Writing the global map may add map pages at the end; write it until
    // the page count it describes stops changing.
    for (int round = 0; round < 4; ++round) {
      uint32_t before = pager_->pageCount();
      JET_RETURN_IF_ERROR(writeUsageMap(packRowPointer(kGlobalMapPage, 0), *freePages_, true));
      if (pager_->pageCount() == before) break;
    }
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Tables being written

Result<Database::TableState*> Database::tableState(const std::string& name) {
  // Within a transaction no other writer can change the catalogue, so a
  // table met before needs no second look-up: appending a long list row by
  // row would otherwise read the catalogue once a row.
  if (auto known = states_.find(name); known != states_.end()) return known->second.get();
  // The catalogue entry's name may differ from the name asked for, so the cache is checked again
  // under it.
  JET_ASSIGN_OR_RETURN(CatalogEntry e, findTable(name));
  auto it = states_.find(e.name);
  if (it != states_.end()) return it->second.get();
  auto st = std::make_unique<TableState>();
  JET_ASSIGN_OR_RETURN(st->def, readTableDef(e.tdefPage));
  st->def.name = e.name;
  // Only tables with neither real nor logical indexes are writable here.
  if (st->def.realIndexCount > 0 || !st->def.indexes.empty())
    return Status::NotSupported("table " + e.name +
                                " has indexes; changing an indexed table is not supported, so that no index is left stale");
  // A write into a damaged table would spread the damage: refuse it.
  if (auto problems = tableDefProblems(st->def); !problems.empty())
    return Status::Corruption("the database is damaged: the definition of table " + e.name + ": " + problems.front());
  size_t beyond = 0;
  // `beyond` counts owned-map pages past the file end.
  JET_ASSIGN_OR_RETURN(st->owned, readUsageMap(st->def.ownedMap, nullptr, &beyond));
  if (beyond > 0) return Status::Corruption("the database is damaged: table " + e.name + " owns a page beyond the file end");
  JET_ASSIGN_OR_RETURN(st->withSpace, readUsageMap(st->def.freeMap));
  // The state stays in states_ until resetTransactionState clears it. The pointer returned is
  // valid only until then.
  return states_.emplace(e.name, std::move(st)).first->second.get();
}

Result<Database::TableState*> Database::userTableState(const std::string& name) {
  // Uses the shared per-transaction state, then refuses system tables.
  JET_ASSIGN_OR_RETURN(TableState * s, tableState(name));
  // The catalogue is written only as tables are made: a row put into it from
  // outside would name a table that has no definition.  A damaged catalogue
  // may well list it, or another system table, among the user tables.
  if (s->def.tdefPage == kCatalogPage || s->def.tableType != kTableTypeUser)
    return Status::NotSupported("table " + s->def.name + " is one of the database's own system tables; it is not changed");
  return s;
}

// A value up to kMaxRowSize goes as one row onto the table's current long-value page, which is
// reused while it has room. A larger value is cut into chunks of kMaxRowSize-4 bytes, each on a
// fresh page. Each chunk row starts with a pointer to the next chunk's row, and the last starts
// with 0. `single` tells the caller which form was used.
Result<uint32_t> Database::storeLongValue(TableState& s, const Bytes& data, bool& single) {
  if (data.size() <= kMaxRowSize) {
    single = true;
    const uint8_t* lp = s.longValuePage ? pager_->page(s.longValuePage) : nullptr;
    if (!lp || !page::fitsNew(lp, data.size())) {
      JET_ASSIGN_OR_RETURN(s.longValuePage, allocatePage(0));
      page::init(pager_->writable(s.longValuePage), kLongValueOwner);
    }
    unsigned slot = page::insert(pager_->writable(s.longValuePage), data.data(), data.size(), 0);
    return packRowPointer(s.longValuePage, uint8_t(slot));
  }
  single = false;
  const size_t chunk = kMaxRowSize - 4;
  // Chunks rounded up: 2*chunk+1 bytes need 3 pages, the last holding one byte.
  size_t count = (data.size() + chunk - 1) / chunk;
  std::vector<uint32_t> pages(count);
  uint32_t last = 0;
  for (size_t i = 0; i < count; ++i) {
    // Passing the previous chunk's page keeps the chain's pages ascending in the file.
    JET_ASSIGN_OR_RETURN(pages[i], allocatePage(last));
    last = pages[i];
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pager_->writable(pages[i]);
    page::init(p, kLongValueOwner);
    size_t from = i * chunk, n = std::min(chunk, data.size() - from);
    Bytes row(4 + n);
    // Each pointer names slot 0, the first row inserted on its freshly initialised page.
    put32(row.data(), i + 1 < count ? packRowPointer(pages[i + 1], 0) : 0);
    std::memcpy(row.data() + 4, data.data() + from, n);
    page::insert(p, row.data(), row.size(), 0);
  }
  return packRowPointer(pages[0], 0);
}

// Removes a row's slot: flags it deleted and empty, and frees the page once
// nothing is left on it.
Status Database::removeSlot(TableState& s, uint32_t pageNo, uint8_t slot, bool ownedPage) {
  uint8_t* p = pager_->writable(pageNo);
  page::replace(p, slot, nullptr, 0, kSlotDeleted);
  if (page::empty(p)) {
    if (ownedPage) {
      setMember(s.owned, pageNo, false);
      setMember(s.withSpace, pageNo, false);
      s.mapsDirty = true;
    }
    if (s.longValuePage == pageNo) s.longValuePage = 0;
    return freePage(pageNo);
  }
  // A page with at least kUsefulSpace free goes back into the table's with-space map.
  if (ownedPage && page::freeSpace(p) >= kUsefulSpace && !member(s.withSpace, pageNo)) {
    setMember(s.withSpace, pageNo, true);
    s.mapsDirty = true;
  }
  return Status::Ok();
}

// Walks each present long-value column with a full header. Inline values own no other row. Single
// values name one row. Chained values are followed through each row's first word, with the guard
// ending a chain after 2^20 rows. All named rows are then removed.
Status Database::freeLongValues(TableState& s, const uint8_t* row, size_t len) {
  std::vector<Field> fields;
  JET_RETURN_IF_ERROR(crackRow(s.def, row, len, fields));
  // Collect first: freeing rewrites pages that `row` may point into.
  std::vector<uint32_t> pointers;
  for (size_t k = 0; k < fields.size(); ++k) {
    const Column& c = s.def.columns[k];
    const Field& f = fields[k];
    if (!c.longValue() || !f.present || f.size < kLongValueHeaderSize) continue;
    uint32_t word = get32(f.data);
    if (word & kLongValueInline) continue;
    uint32_t ptr = get32(f.data + 4);
    if (word & kLongValueSingle) {
      pointers.push_back(ptr);
      continue;
    }
    for (int guard = 0; ptr != 0 && guard < 1 << 20; ++guard) {
      pointers.push_back(ptr);
      JET_ASSIGN_OR_RETURN(auto r, rowBytes(ptr >> 8, uint8_t(ptr)));
      if (r.second < 4) return Status::Corruption("long value chain row too short");
      ptr = get32(r.first);
    }
  }
  for (uint32_t ptr : pointers) JET_RETURN_IF_ERROR(removeSlot(s, ptr >> 8, uint8_t(ptr), false));
  return Status::Ok();
}

// Missing trailing values count as null. Each value is converted to its column's type, long values
// are first placed inline, and while the row exceeds `limit` the largest long values move out one
// at a time.
Result<Bytes> Database::encodeRow(TableState& s, const std::vector<Value>& values, size_t limit) {
  const TableDef& t = s.def;
  if (values.size() > t.columns.size())
    return Status::InvalidArgument("table " + t.name + " has " + std::to_string(t.columns.size()) + " columns, not " +
                                   std::to_string(values.size()));
  std::vector<FieldBytes> fields(t.columns.size());
  struct Long {
    size_t column;
    Bytes data;
  };
  std::vector<Long> longs;
  for (size_t k = 0; k < t.columns.size(); ++k) {
    const Column& c = t.columns[k];
    Value v = k < values.size() ? values[k] : Value::null();
    FieldBytes& f = fields[k];
    if (c.autoNumber() && c.type == ColumnType::kLong) {
      int64_t n;
      if (v.isNull()) {
        // With nextAutonumber 7, a null value takes 7 and the counter becomes 8. An explicit 100
        // makes it 101. An explicit 3 leaves it at 7. A counter of 0 gives the first row 1.
        v = Value::integer(t.nextAutonumber == 0 ? 1 : t.nextAutonumber);
      } else if (!asInteger(v, n)) {
        return wrongType(c, "a whole number");
      }
      // Repeated because the null branch did not fill n.
      asInteger(v, n);
      if (n >= int64_t(s.def.nextAutonumber)) {
        s.def.nextAutonumber = uint32_t(n + 1);
        s.defDirty = true;
      }
    }
    if (v.isNull()) continue;
    // Booleans are kept in boolValue and take no field bytes; the field is not marked present.
    if (c.type == ColumnType::kBool) {
      int64_t n;
      if (!asInteger(v, n)) return wrongType(c, "true or false");
      f.boolValue = n != 0;
      continue;
    }
    f.present = true;
    // A number has its size whether it stands among the fixed or, as in some
    // of Access's own tables, among the variable columns.
    if (c.fixed()) f.data.assign(c.length, 0);
    else f.data.assign(fixedSizeOf(c.type), 0);
    uint8_t* d = f.data.data();
    int64_t n = 0;
    double x = 0;
    switch (c.type) {
      case ColumnType::kByte:
        if (!asInteger(v, n) || n < 0 || n > 255) return wrongType(c, "a whole number from 0 to 255");
        d[0] = uint8_t(n);
        break;
      case ColumnType::kInt:
        if (!asInteger(v, n) || n < -32768 || n > 32767) return wrongType(c, "a whole number from -32768 to 32767");
        put16(d, uint16_t(int16_t(n)));
        break;
      case ColumnType::kLong:
        if (!asInteger(v, n) || n < INT32_MIN || n > INT32_MAX) return wrongType(c, "a 32-bit whole number");
        put32(d, uint32_t(int32_t(n)));
        break;
      case ColumnType::kMoney:
        if (v.kind == Value::Kind::kCurrency) {
          n = v.i;
        } else if (asReal(v, x)) {
          // Other numbers are rounded to ten-thousandths: 1.23456 becomes 12346.
          n = int64_t(std::llround(x * 10000.0));
        } else {
          return wrongType(c, "an amount of money");
        }
        put64(d, uint64_t(n));
        break;
      case ColumnType::kFloat:
        if (!asReal(v, x)) return wrongType(c, "a number");
        putFloat(d, float(x));
        break;
      case ColumnType::kDouble:
        if (!asReal(v, x)) return wrongType(c, "a number");
        putDouble(d, x);
        break;
      case ColumnType::kDateTime:
        // Text is read as an ISO date. Numbers are taken as Access day counts, as asReal gives
        // them.
        if (v.kind == Value::Kind::kText) {
          if (!parseIsoDate(v.s, x)) return wrongType(c, "a date as yyyy-mm-ddThh:mm:ss");
        } else if (!asReal(v, x)) {
          return wrongType(c, "a date");
        }
        putDouble(d, x);
        break;
      case ColumnType::kGuid:
        if (!parseGuid(v.asText(), d)) return wrongType(c, "a GUID like {00000000-0000-0000-0000-000000000000}");
        break;
      case ColumnType::kNumeric:
        if (!parseNumeric(v.asText(), c.scale, d)) return wrongType(c, "a decimal number");
        break;
      case ColumnType::kText: {
        std::u16string u = utf8ToUtf16(v.asText());
        // The column length is in bytes at two per UTF-16 unit. It is checked before compression,
        // so the limit does not depend on how well the text compresses.
        if (u.size() * 2 > c.length) return tooLong(c, u.size());
        f.data = encodeText(u, c.compressedUnicode());
        break;
      }
      case ColumnType::kBinary: {
        std::string b = v.asText();
        if (b.size() > c.length) return wrongType(c, ("at most " + std::to_string(c.length) + " bytes").c_str());
        f.data.assign(b.begin(), b.end());
        break;
      }
      case ColumnType::kMemo: {
        std::u16string u = utf8ToUtf16(v.asText());
        // Memos longer than kMaxCompressedMemoChars are encoded without compression.
        longs.push_back({k, encodeText(u, c.compressedUnicode() && u.size() <= kMaxCompressedMemoChars)});
        break;
      }
      case ColumnType::kOle: {
        std::string b = v.asText();
        longs.push_back({k, Bytes(b.begin(), b.end())});
        break;
      }
      default: return Status::NotSupported("writing column " + c.name + " of this type is not supported");
    }
  }
  // Long values stand in the row until the row would not fit a page; then
  // the largest go to long-value pages, one at a time.
  for (Long& l : longs) {
    // Inline form: a header whose first word holds the length and the inline flag, followed by the
    // bytes.
    Bytes h(kLongValueHeaderSize, 0);
    put32(h.data(), uint32_t(l.data.size()) | kLongValueInline);
    h.insert(h.end(), l.data.begin(), l.data.end());
    fields[l.column].data = std::move(h);
    // The length shares its word with the flag bits, so it must fit under kLongValueLengthMask.
    if (l.data.size() > kLongValueLengthMask) return Status::InvalidArgument("the value for column " +
                                                                             t.columns[l.column].name + " is too long");
  }
  Bytes row = buildRow(t, fields);
  if (row.size() > limit && limit < kMaxRowSize) {
    // Even with every long value moved out the row may not fit `limit`:
    // then it is only bound by the page size.
    std::vector<FieldBytes> least = fields;
    for (Long& l : longs) least[l.column].data.resize(kLongValueHeaderSize);
    if (buildRow(t, least).size() > limit) limit = kMaxRowSize;
  }
  std::vector<bool> moved(longs.size(), false);
  // With memos of 3000, 500 and 200 bytes in a row too large, the 3000-byte one moves first and
  // the row is rebuilt. The 500-byte one moves only if the row still does not fit.
  while (row.size() > limit) {
    size_t best = longs.size();
    for (size_t i = 0; i < longs.size(); ++i)
      if (!moved[i] && (best == longs.size() || longs[i].data.size() > longs[best].data.size())) best = i;
    if (best == longs.size())
      return Status::InvalidArgument("the row is too large for table " + t.name + " even with its long values moved out");
    moved[best] = true;
    bool single = false;
    JET_ASSIGN_OR_RETURN(uint32_t ptr, storeLongValue(s, longs[best].data, single));
    Bytes h(kLongValueHeaderSize, 0);
    // Moved form: the length, with the single flag when the value went as one row, then the
    // pointer from storeLongValue.
    put32(h.data(), uint32_t(longs[best].data.size()) | (single ? kLongValueSingle : 0));
    put32(h.data() + 4, ptr);
    fields[longs[best].column].data = std::move(h);
    row = buildRow(t, fields);
  }
  return row;
}

Result<RowId> Database::placeRow(TableState& s, const Bytes& row, uint16_t flags) {
  // New rows go to the table's last page or to a page after it, so that the
  // storage order stays the order of insertion.
  uint32_t last = s.owned.empty() ? 0 : s.owned.back();
  const uint8_t* lp = last ? pager_->page(last) : nullptr;
  // A new page is needed when the table has no page yet, or the last page is missing, or it is not
  // a data page of this table, or it lacks room.
  if (!lp || lp[0] != kPageData || get32(lp + kDataOwnerOffset) != s.def.tdefPage || !page::fitsNew(lp, row.size())) {
    JET_ASSIGN_OR_RETURN(uint32_t fresh, allocatePage(last));
    page::init(pager_->writable(fresh), s.def.tdefPage);
    setMember(s.owned, fresh, true);
    setMember(s.withSpace, fresh, true);
    s.mapsDirty = true;
    // The old last page leaves the with-space map once a fresh page follows it.
    if (lp && member(s.withSpace, last)) setMember(s.withSpace, last, false);
    last = fresh;
  }
  uint8_t* p = pager_->writable(last);
  unsigned slot = page::insert(p, row.data(), row.size(), flags);
  // A page left with less than kUsefulSpace leaves the with-space map.
  if (page::freeSpace(p) < kUsefulSpace && member(s.withSpace, last)) {
    setMember(s.withSpace, last, false);
    s.mapsDirty = true;
  }
  return RowId{last, uint8_t(slot)};
}

// ---------------------------------------------------------------------------
// Row operations

Result<RowId> Database::append(const std::string& table, const std::vector<Value>& values) {
  // Encoding, placement and the row-count increase commit together or not at all.
  return autocommit([&]() -> Result<RowId> {
    JET_ASSIGN_OR_RETURN(TableState * s, userTableState(table));
    JET_ASSIGN_OR_RETURN(Bytes row, encodeRow(*s, values));
    JET_ASSIGN_OR_RETURN(RowId id, placeRow(*s, row, 0));
    s->def.rowCount++;
    s->defDirty = true;
    return id;
  });
}

Status Database::update(const std::string& table, const RowId& id, const std::vector<Value>& values) {
  return autocommit([&]() -> Status {
    JET_ASSIGN_OR_RETURN(TableState * s, userTableState(table));
    const uint8_t* home = pager_->page(id.page);
    page::SlotInfo hs;
    // The row must sit on a page the table owns, in a slot that is not deleted.
    if (!home || !member(s->owned, id.page) || !page::slot(home, id.slot, hs) || hs.deleted())
      return Status::NotFound("the row no longer exists in table " + table);
    // Where the row's bytes are now: at home, or where its pointer leads.
    bool moved = hs.pointer();
    uint32_t targetPage = id.page;
    uint8_t targetSlot = id.slot;
    if (moved) {
      if (hs.length < 4) return Status::Corruption("bad overflow pointer on page " + std::to_string(id.page));
      // A pointer slot holds the target slot in its first byte and the target page in the next
      // three.
      targetSlot = home[hs.start];
      targetPage = get24(home + hs.start + 1);
    }
    JET_ASSIGN_OR_RETURN(auto old, rowBytes(targetPage, targetSlot));
    // Copied, because freeing long values and replacing slots rewrite pages that `old` points
    // into.
    Bytes oldRow(old.first, old.first + old.second);
    // The row stays in its place whenever it can, with its long values
    // moved out to long-value pages if need be: a moved row changes its
    // place in the order readers return rows.
    size_t homeRoom = page::freeSpace(pager_->page(id.page)) + hs.length;
    // Encoding against the room at home moves long values out before the row itself would have to
    // move.
    JET_ASSIGN_OR_RETURN(Bytes row, encodeRow(*s, values, homeRoom));
    // The old long values are freed only after the new row encodes, so an encoding error leaves
    // them untouched.
    JET_RETURN_IF_ERROR(freeLongValues(*s, oldRow.data(), oldRow.size()));

    homeRoom = page::freeSpace(pager_->page(id.page)) + hs.length;
    if (row.size() <= homeRoom) {
      // Fits at home (again): the row stands in its own slot.
      page::replace(pager_->writable(id.page), id.slot, row.data(), row.size(), moved ? 0 : hs.flags);
      if (moved) JET_RETURN_IF_ERROR(removeSlot(*s, targetPage, targetSlot, true));
    } else if (moved && row.size() <= page::freeSpace(pager_->page(targetPage)) + oldRow.size()) {
      // Otherwise a moved row that fits in its current overflow slot stays there.
      page::replace(pager_->writable(targetPage), targetSlot, row.data(), row.size(), kSlotMoved);
    } else {
      // Moves as Access moves a row: it goes elsewhere, flagged as moved,
      // and its first slot keeps a pointer to it.
      JET_ASSIGN_OR_RETURN(RowId there, placeRow(*s, row, kSlotMoved));
      uint8_t ptr[4];
      ptr[0] = there.slot;
      put24(ptr + 1, there.page);
      if (moved) JET_RETURN_IF_ERROR(removeSlot(*s, targetPage, targetSlot, true));
      page::replace(pager_->writable(id.page), id.slot, ptr, 4, kSlotPointer);
    }
    // The home page's with-space membership is brought back in line with its free space, in either
    // direction.
    uint8_t* p = pager_->writable(id.page);
    bool roomy = page::freeSpace(p) >= kUsefulSpace;
    if (roomy != member(s->withSpace, id.page)) {
      setMember(s->withSpace, id.page, roomy);
      s->mapsDirty = true;
    }
    return Status::Ok();
  });
}

Status Database::remove(const std::string& table, const RowId& id) {
  return autocommit([&]() -> Status {
    // A moved row loses both its overflow slot and its pointer slot.
    JET_ASSIGN_OR_RETURN(TableState * s, userTableState(table));
    const uint8_t* home = pager_->page(id.page);
    page::SlotInfo hs;
    if (!home || !member(s->owned, id.page) || !page::slot(home, id.slot, hs) || hs.deleted())
      return Status::NotFound("the row no longer exists in table " + table);
    uint32_t targetPage = id.page;
    uint8_t targetSlot = id.slot;
    if (hs.pointer()) {
      if (hs.length < 4) return Status::Corruption("bad overflow pointer on page " + std::to_string(id.page));
      targetSlot = home[hs.start];
      targetPage = get24(home + hs.start + 1);
    }
    JET_ASSIGN_OR_RETURN(auto old, rowBytes(targetPage, targetSlot));
    Bytes oldRow(old.first, old.first + old.second);
    JET_RETURN_IF_ERROR(freeLongValues(*s, oldRow.data(), oldRow.size()));
    if (targetPage != id.page || targetSlot != id.slot) JET_RETURN_IF_ERROR(removeSlot(*s, targetPage, targetSlot, true));
    JET_RETURN_IF_ERROR(removeSlot(*s, id.page, id.slot, true));
    // The count never goes below zero.
    if (s->def.rowCount > 0) s->def.rowCount--;
    s->defDirty = true;
    return Status::Ok();
  });
}

Status Database::clear(const std::string& table) {
  return autocommit([&]() -> Status {
    JET_ASSIGN_OR_RETURN(TableState * s, userTableState(table));
    // Every page of the table and every long value it refers to goes back
    // to the free list; the table keeps its definition and maps.
    // Live rows, and moved rows through their pointers; a deleted row's
    // long values may already belong to somebody else.
    std::vector<Bytes> rows;
    // Rows are copied first, because freeing long values rewrites pages the scan reads.
    JET_RETURN_IF_ERROR(scanLocked(s->def, s->owned, [&](const RowId&, const uint8_t* row, size_t len, bool&) {
      rows.emplace_back(row, row + len);
      return Status::Ok();
    }));
    for (const Bytes& row : rows) JET_RETURN_IF_ERROR(freeLongValues(*s, row.data(), row.size()));
    for (uint32_t pageNo : s->owned) JET_RETURN_IF_ERROR(freePage(pageNo));
    s->owned.clear();
    s->withSpace.clear();
    s->mapsDirty = true;
    s->def.rowCount = 0;
    s->defDirty = true;
    return Status::Ok();
  });
}

// ---------------------------------------------------------------------------
// Creating a database

Status Database::createTable(const TableSpec& spec, uint32_t mapPage) {
  // Two usage map rows (owned pages, pages with space) on the map page.
  uint8_t* mp = pager_->writable(mapPage);
  // Both map rows must fit on the shared map page before anything is allocated.
  Bytes emptyMap(kUsageMapRowSize, 0);
  if (!page::fitsNew(mp, emptyMap.size() * 2 + 2)) return Status::InvalidArgument("too many tables for one map page");
  unsigned owned = page::insert(mp, emptyMap.data(), emptyMap.size(), 0);
  unsigned withSpace = page::insert(mp, emptyMap.data(), emptyMap.size(), 0);
  JET_ASSIGN_OR_RETURN(uint32_t tdefPage, allocatePage(0));
  JET_ASSIGN_OR_RETURN(Bytes def, encodeTableDef(spec.columns, false, packRowPointer(mapPage, uint8_t(owned)),
                                                 packRowPointer(mapPage, uint8_t(withSpace))));
  std::memcpy(pager_->writable(tdefPage), def.data(), kPageSize);

  double now = nowAsAccessDate();
  // Catalogue fields: Id is the definition page, then ParentId, Name, Type, and the two dates,
  // with Flags at index 7. Owner and every later column stay null.
  std::vector<Value> entry(17);
  entry[0] = Value::integer(int32_t(tdefPage));
  entry[1] = Value::integer(int32_t(kTablesId));
  entry[2] = Value::text(spec.name);
  entry[3] = Value::integer(1);
  entry[4] = Value::dateTime(now);
  entry[5] = Value::dateTime(now);
  entry[7] = Value::integer(0);
  // tableState, not userTableState, because the catalogue is a system table.
  JET_ASSIGN_OR_RETURN(TableState * sys, tableState("MSysObjects"));
  JET_ASSIGN_OR_RETURN(Bytes row, encodeRow(*sys, entry));
  JET_RETURN_IF_ERROR(placeRow(*sys, row, 0).status());
  sys->def.rowCount++;
  sys->defDirty = true;
  return Status::Ok();
}

Status Database::create(const std::string& path, const std::string& password, const std::vector<TableSpec>& tables,
                        Env* env) {
  // Builds a four-page skeleton in memory and writes it to path + ".new". It then opens that file
  // with the engine and adds the catalogue rows and requested tables in one transaction, syncs it,
  // and links it into place. Every failure after the temporary file is made removes it, so path is
  // left absent.
  if (!env) env = Env::posix();
  // An existing path is refused before anything is written.
  if (env->info(path).ok()) return Status::InvalidArgument(path + " already exists");
  const std::string temp = path + ".new";
  env->remove(temp);  // one a create that died left; NotFound is the usual answer

  // The skeleton: header, global map, the catalogue's definition and the
  // page that holds usage map rows.  Everything else is written through the
  // engine itself.
  double now = nowAsAccessDate();
  JET_ASSIGN_OR_RETURN(Bytes header, encodeHeader(password, now));
  // Four pages: the header at 0, the global map, the catalogue definition, and page 3 for usage
  // map rows.
  Bytes file(kPageSize * 4, 0);
  std::memcpy(file.data(), header.data(), kPageSize);

  uint8_t* global = &file[kPageSize * kGlobalMapPage];
  page::init(global, kGlobalMapPage);
  Bytes map(kUsageMapRowSize, 0);
  // Bits from 4 up are set, so the first four pages read as in use. Each later page the row covers
  // reads as free, including pages past the end, as writeUsageMap marks global maps.
  for (size_t b = 4; b < (kUsageMapRowSize - 5) * 8; ++b) map[5 + b / 8] |= uint8_t(1 << (b % 8));
  page::insert(global, map.data(), map.size(), 0);
  Bytes zeros(kUsageMapRowSize, 0);
  page::insert(global, zeros.data(), zeros.size(), 0);

  const uint32_t mapPage = 3;
  uint8_t* maps = &file[kPageSize * mapPage];
  page::init(maps, 0);
  // Slots 0 and 1 on page 3 become the catalogue's owned and free-space maps, as the catalogue's
  // definition below refers to them.
  page::insert(maps, zeros.data(), zeros.size(), 0);
  page::insert(maps, zeros.data(), zeros.size(), 0);

  std::vector<ColumnSpec> catalog = {
      {"Id", ColumnType::kLong},           {"ParentId", ColumnType::kLong},     {"Name", ColumnType::kText, 255},
      {"Type", ColumnType::kInt},          {"DateCreate", ColumnType::kDateTime}, {"DateUpdate", ColumnType::kDateTime},
      {"Owner", ColumnType::kBinary, 255}, {"Flags", ColumnType::kLong},        {"Database", ColumnType::kMemo},
      {"Connect", ColumnType::kMemo},      {"ForeignName", ColumnType::kText, 255}, {"RmtInfoShort", ColumnType::kBinary, 255},
      {"RmtInfoLong", ColumnType::kOle},   {"Lv", ColumnType::kOle},           {"LvProp", ColumnType::kOle},
      {"LvModule", ColumnType::kOle},      {"LvExtra", ColumnType::kOle},
  };
  JET_ASSIGN_OR_RETURN(Bytes sysDef, encodeTableDef(catalog, true, packRowPointer(mapPage, 0), packRowPointer(mapPage, 1)));
  std::memcpy(&file[kPageSize * kCatalogPage], sysDef.data(), kPageSize);

  {
    // The block closes the file before the engine opens it.
    JET_ASSIGN_OR_RETURN(std::unique_ptr<File> f, env->open(temp, Env::Mode::kCreate));
    if (Status s = f->write(0, file.data(), file.size()); !s.ok()) {
      f.reset();
      env->remove(temp);
      return s;
    }
  }

  auto fill = [&]() -> Status {
    JET_ASSIGN_OR_RETURN(std::unique_ptr<Database> db, open(temp, password, {.env = env}));
    // One explicit transaction: the catalogue rows and each table appear together or not at all.
    JET_RETURN_IF_ERROR(db->begin());
    JET_ASSIGN_OR_RETURN(TableState * sys, db->tableState("MSysObjects"));
    struct Entry {
      uint32_t id, parent;
      const char* name;
      int type;
      uint32_t flags;
    };
    const Entry fixed[] = {
        {kTablesId, kRootId, "Tables", 3, 0x80000000},
        {kDatabasesId, kRootId, "Databases", 3, 0x80000000},
        {kRelationshipsId, kRootId, "Relationships", 3, 0x80000000},
        {kMSysDbId, kDatabasesId, "MSysDb", 2, 0x80000000},
        {kCatalogPage, kTablesId, "MSysObjects", 1, 0x80000000},
    };
    for (const Entry& e : fixed) {
      std::vector<Value> v(17);
      v[0] = Value::integer(int32_t(e.id));
      v[1] = Value::integer(int32_t(e.parent));
      v[2] = Value::text(e.name);
      v[3] = Value::integer(e.type);
      v[4] = Value::dateTime(now);
      v[5] = Value::dateTime(now);
      v[7] = Value::integer(int32_t(e.flags));
      JET_ASSIGN_OR_RETURN(Bytes row, db->encodeRow(*sys, v));
      JET_RETURN_IF_ERROR(db->placeRow(*sys, row, 0).status());
      sys->def.rowCount++;
      sys->defDirty = true;
    }
    // Every new table's map rows share page 3 with the catalogue's.
    for (const TableSpec& t : tables) JET_RETURN_IF_ERROR(db->createTable(t, mapPage));
    return db->commit();
  };
  Status s = fill();
  if (s.ok()) {
    auto f = env->open(temp, Env::Mode::kReadWrite);
    // A fresh handle syncs the committed file before it takes the final name.
    s = f.ok() ? (*f)->sync() : f.status();
  }
  if (!s.ok()) {
    env->remove(temp);
    return s;
  }
  return publish(temp, path, *env);
}

Status Database::publish(const std::string& temp, const std::string& path, Env& env) {
  // A link, not a rename: a file that took the name meanwhile is kept.
  Status s = env.link(temp, path);
  // The temporary name is removed whether or not the link succeeded. After a successful link the
  // file lives on under path.
  env.remove(temp);
  // The new name, and the temporary one gone, outlive a power cut.  The
  // file is in place by now: a folder that cannot be synced does not
  // make its creation a failure.
  if (s.ok()) env.syncFolder(path);
  return s;
}

}  // namespace jet
