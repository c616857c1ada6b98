// A sweep of damage over a small database of the program's: bytes of every
// table definition, usage map and data page's bookkeeping are changed one at
// a time, and the engine then opens, checks, reads and writes the file in a
// child process whose memory is capped at a few times the file's needs.
// For every damaged file: no crash and no huge allocation; check reports the
// damage or every table reads exactly as before; and a write the engine
// accepts changes nothing but the row it adds.
//
// Row contents are left alone: Jet keeps no checksums, so a changed letter
// in a name is a different name, not damage anyone could detect.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "platform/jet/coding.h"
#include "platform/jet/data_page.h"
#include "platform/jet/database.h"
#include "platform/jet/format.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
namespace format = jet::format;

namespace {

const std::string kPw = waybill::kDatabasePassword;

std::vector<jet::Value> row(size_t columns, const std::string& name, size_t longChars = 0) {
  std::vector<std::string> r(columns, "");
  r[0] = name;
  r[4] = std::string(longChars, 'z');
  return textValues(r);
}

std::string makeSmallDatabase(const TempDir& dir) {
  std::string path = dir.file("data.mdb");
  EXPECT_TRUE(Database::create(path, kPw, waybill::databaseSchema()).ok());
  auto db = Database::open(path, kPw);
  EXPECT_TRUE(db.ok());
  EXPECT_TRUE((*db)->begin().ok());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE((*db)->append("outr", row(12, "寄" + std::to_string(i))).ok());
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE((*db)->append("inr", row(11, "收" + std::to_string(i), i % 10 == 0 ? 2500 : 0)).ok());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE((*db)->append("excel", row(11, "导" + std::to_string(i))).ok());
  EXPECT_TRUE((*db)->commit().ok());
  return path;
}

// The bytes worth damaging on each page: a definition's fixed block and
// column entries; a data page's header and slot table, and the whole of the
// rows of map pages (the global map's page, and pages holding map rows).
std::vector<size_t> bookkeeping(const uint8_t* p, bool holdsMaps) {
  std::vector<size_t> at;
  if (p[0] == format::kPageTableDef) {
    const uint16_t columns = jet::get16(p + format::kTdefColsOffset);
    const size_t end = format::kTdefBlockEnd + size_t(std::min<uint16_t>(columns, 40)) * format::kTdefColumnEntrySize;
    for (size_t i = 0; i < std::min<size_t>(end, format::kPageSize); ++i) at.push_back(i);
  } else if (p[0] == format::kPageData) {
    const size_t slots = format::kDataSlotsOffset + 2 * size_t(std::min<uint16_t>(jet::page::rowCount(p), 255));
    for (size_t i = 0; i < std::min<size_t>(slots, format::kPageSize); ++i) at.push_back(i);
    if (holdsMaps)
      for (size_t i = slots; i < format::kPageSize; ++i) at.push_back(i);
  } else if (p[0] == format::kPageUsageMap) {
    for (size_t i = 0; i < 64; ++i) at.push_back(i);
  }
  return at;
}

using Tables = std::map<std::string, TextRows>;

// What a child reports: 0 sound, or the broken promise.
enum Verdict { kHeld = 0, kBlindCheck = 3, kSpreadByWrite = 4 };

bool readAll(Database& db, Tables& out) {
  for (const char* t : kProgramTables)
    if (!readTextRows(db, t, out[t]).ok()) return false;
  return true;
}

Verdict examine(const std::string& path, const Tables& original) {
  auto opened = Database::open(path, kPw);
  if (!opened.ok()) return kHeld;
  Database& db = **opened;
  auto problems = db.check();
  Tables now;
  const bool readable = readAll(db, now);
  if (problems.ok() && problems->empty() && (!readable || now != original)) return kBlindCheck;
  for (const char* t : kProgramTables) {
    Tables before;
    if (!readAll(db, before)) return kHeld;  // nothing readable to spread into
    auto added = db.append(t, row(std::string(t) == "outr" ? 12 : 11, "新"));
    if (!added.ok()) continue;
    Tables after;
    if (!readAll(db, after)) return kSpreadByWrite;
    for (const char* u : kProgramTables) {
      TextRows& a = after[u];
      if (std::string(u) != t) {
        if (a != before[u]) return kSpreadByWrite;
        continue;
      }
      // The table written: its rows as before, then the new one.
      if (a.size() != before[u].size() + 1 || a.back()[0] != "新" ||
          !std::equal(before[u].begin(), before[u].end(), a.begin()))
        return kSpreadByWrite;
    }
  }
  return kHeld;
}

}  // namespace

TEST(DamageSweep, NoCrashNoHugeAllocationNoBlindCheckNoSpreadingWrite) {
  TempDir dir;
  const std::string pristine = makeSmallDatabase(dir);
  Tables original;
  {
    auto db = Database::open(pristine, kPw, {.readOnly = true});
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(readAll(**db, original));
  }
  const std::string bytes = readFile(pristine);
  const auto* file = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t pages = uint32_t(bytes.size() / format::kPageSize);

  // Pages holding usage-map rows: the global map's, and those the tables'
  // definitions point their maps to.
  std::set<uint32_t> mapRowPages{format::kGlobalMapPage};
  for (uint32_t pg = 0; pg < pages; ++pg) {
    const uint8_t* p = file + size_t(pg) * format::kPageSize;
    if (p[0] != format::kPageTableDef) continue;
    mapRowPages.insert(jet::get32(p + format::kTdefOwnedMapOffset) >> 8);
    mapRowPages.insert(jet::get32(p + format::kTdefFreeMapOffset) >> 8);
  }

  int cases = 0;
  const std::string damaged = dir.file("damaged.mdb");
  for (uint32_t pg = 0; pg < pages; ++pg) {
    const uint8_t* p = file + size_t(pg) * format::kPageSize;
    std::vector<size_t> offsets = bookkeeping(p, mapRowPages.count(pg) > 0);
    // Every byte of a small area; a spread of them where the area is large.
    const size_t stride = offsets.size() > 160 ? offsets.size() / 160 : 1;
    for (size_t k = 0; k < offsets.size(); k += stride) {
      for (uint8_t value : {uint8_t(p[offsets[k]] ^ 0xFF), uint8_t(p[offsets[k]] ^ 0x01)}) {
        std::string copy = bytes;
        copy[size_t(pg) * format::kPageSize + offsets[k]] = char(value);
        writeFile(damaged, copy);
        ::unlink((damaged + "-journal").c_str());
        ++cases;
        pid_t child = ::fork();
        if (child == 0) {
          // A damaged count that sizes an allocation shows as a failed
          // allocation here, not as a machine out of memory.
          rlimit cap{size_t(1) << 30, size_t(1) << 30};
          ::setrlimit(RLIMIT_AS, &cap);
          ::_exit(examine(damaged, original));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string where = "page " + std::to_string(pg) + " (type " + std::to_string(p[0]) + ") byte " +
                                  std::to_string(offsets[k]) + " set to " + std::to_string(value);
        if (WIFSIGNALED(status)) ADD_FAILURE() << where << ": the engine died of signal " << WTERMSIG(status);
        else if (WEXITSTATUS(status) == kBlindCheck) ADD_FAILURE() << where << ": check found nothing, but reads differ";
        else if (WEXITSTATUS(status) == kSpreadByWrite) ADD_FAILURE() << where << ": a write was accepted and changed other rows";
        else if (WEXITSTATUS(status) != kHeld) ADD_FAILURE() << where << ": exit " << WEXITSTATUS(status);
      }
    }
  }
  std::cout << cases << " damaged files\n";
  EXPECT_GT(cases, 500);
}
