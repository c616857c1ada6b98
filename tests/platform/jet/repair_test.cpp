// `jet repair` on damaged copies of a database: every row on an undamaged
// page is saved into a new, sound file, as mdbtools' mdb-json reads both.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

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

// Splits command output into lines and drops empty ones, so a trailing newline or blank line from
// mdb-json adds no row and two outputs compare row by row.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// Runs mdb-json on one table and expects exit status 0; the path is in single quotes so names with
// spaces pass as one argument. Each returned line is one row as mdb-json prints it, and is used
// both for the expected rows and for what the repaired file holds.
std::vector<std::string> mdbJson(const std::string& path, const std::string& table) {
  std::string out;
  EXPECT_EQ(run("mdb-json '" + path + "' " + table, &out), 0);
  return lines(out);
}

// Builds a fresh database in its own temporary directory: 2 rows in outr, 400 in inr and 60 in
// excel, all appended in one transaction.
struct Fixture {
  TempDir dir;
  std::string path = dir.file("data.mdb");
  // Entry r is the page of the r-th row met by scan; the test pairs it with the r-th line of
  // mdb-json for the same table, so both must list rows in the same order.
  std::map<std::string, std::vector<uint32_t>> pageOfRow;  // per table, in storage order

  Fixture() {
    EXPECT_TRUE(Database::create(path, kPw, waybill::databaseSchema()).ok());
    auto db = std::move(Database::open(path, kPw)).value();
    EXPECT_TRUE(db->begin().ok());
    // Fills columns 0, 4 and 5 and leaves the rest empty. For example, i = 3 gives an address
    // ending in 23757 (3 × 7919) and the phone number 13810000003.
    auto add = [&](const char* table, size_t columns, int n, const std::string& prefix) {
      for (int i = 0; i < n; ++i) {
        std::vector<std::string> r(columns, "");
        r[0] = prefix + std::to_string(i);
        r[4] = "广东省深圳市南山区科技园" + std::to_string(i * 7919);
        r[5] = "138" + std::to_string(10000000 + i);
        EXPECT_TRUE(db->append(table, textValues(r)).ok());
      }
    };
    add("outr", 12, 2, "寄件人");
    add("inr", 11, 400, "收件人");
    add("excel", 11, 60, "导入");
    // Commits before scanning, so the recorded pages are those of the committed rows.
    EXPECT_TRUE(db->commit().ok());
    for (const char* t : kProgramTables)
      EXPECT_TRUE(db->scan(t, [&](const jet::RowId& id, std::vector<jet::Value>&) {
                      pageOfRow[t].push_back(id.page);
                      return true;
                    }).ok());
  }

  // Each lookup opens its own read-only handle, which closes on return, so it can be called after
  // the fixture's writer is gone.
  uint32_t tdef(const char* table) {
    auto db = std::move(Database::open(path, kPw, {.readOnly = true})).value();
    return db->table(table)->tdefPage;
  }
  uint32_t ownedMapPage(const char* table) {
    auto db = std::move(Database::open(path, kPw, {.readOnly = true})).value();
    // Shifts away the low 8 bits; the result is used as a page number by pageOf.
    return db->table(table)->ownedMap >> 8;
  }
};

struct Damage {
  const char* what;
  // Edits the file's bytes in memory. It sets lostPage only when that page's rows are expected to
  // be lost, and leaves it 0 otherwise.
  std::function<void(Fixture&, std::string& bytes, uint32_t& lostPage)> apply;
};

// Returns a pointer to the start of page n without a bounds check. The size_t cast keeps n ×
// kPageSize from overflowing 32 bits.
uint8_t* pageOf(std::string& bytes, uint32_t n) { return reinterpret_cast<uint8_t*>(bytes.data()) + size_t(n) * format::kPageSize; }

}  // namespace

TEST(Repair, SavesEveryRowOnAnUndamagedPage) {
  const Damage damages[] = {
      {"the page of every table's usage maps, zeroed",
       [](Fixture& f, std::string& bytes, uint32_t&) {
         std::memset(pageOf(bytes, f.ownedMapPage("inr")), 0, format::kPageSize);
       }},
      {"a data page of inr torn: its first half zeroed",
       [](Fixture& f, std::string& bytes, uint32_t& lost) {
         // Row 200 of 400 lies mid-table. Zeroing only the first half of its page models a torn
         // write, not a missing page.
         lost = f.pageOfRow["inr"][200];
         std::memset(pageOf(bytes, lost), 0, format::kPageSize / 2);
       }},
      {"inr's catalogue entry pointing nowhere",
       [](Fixture& f, std::string& bytes, uint32_t&) {
         // The catalogue row to break is found by matching its Id against inr's definition page,
         // read through the engine before the bytes are changed.
         const uint32_t inr = f.tdef("inr");
         int changed = 0;
         for (uint32_t n = 0; n < bytes.size() / format::kPageSize; ++n) {
           uint8_t* p = pageOf(bytes, n);
           // Only data pages owned by the catalogue page are searched, so equal values in user
           // tables are left alone.
           if (p[0] != format::kPageData || jet::get32(p + format::kDataOwnerOffset) != format::kCatalogPage) continue;
           for (unsigned i = 0; i < jet::page::rowCount(p); ++i) {
             jet::page::SlotInfo s;
             // The catalogue's first column, Id, opens the fixed area.
             if (jet::page::slot(p, i, s) && !s.deleted() && jet::get32(p + s.start + 2) == inr) {
               // Writes a page number far past the end of this small file.
               jet::put32(p + s.start + 2, 0x00FFFFF0);
               ++changed;
             }
           }
         }
         // Exactly one live catalogue row may name inr; zero would mean the case damaged nothing,
         // and more would break other entries.
         ASSERT_EQ(changed, 1);
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case builds its own fixture, so the damage from one case never carries into the next.
    Fixture f;
    std::map<std::string, std::vector<std::string>> expected;
    // The expected rows come from the undamaged file, before any byte is changed.
    for (const char* t : kProgramTables) expected[t] = mdbJson(f.path, t);
    ASSERT_EQ(expected["inr"].size(), 400u);

    std::string bytes = readFile(f.path);
    uint32_t lostPage = 0;
    d.apply(f, bytes, lostPage);
    const std::string damaged = f.dir.file("damaged.mdb"), repaired = f.dir.file("repaired.mdb");
    // The damage goes into a separate copy, so f.path stays sound and the bytes can be compared
    // after the repair.
    writeFile(damaged, bytes);
    // The rows of the damaged page, and only those, are given up.
    if (lostPage) {
      std::vector<std::string> kept;
      // Drops exactly the rows whose recorded page is the one that was damaged.
      for (size_t r = 0; r < expected["inr"].size(); ++r)
        if (f.pageOfRow["inr"][r] != lostPage) kept.push_back(expected["inr"][r]);
      // Guards against a lost page that held no inr rows, which would make the case prove nothing.
      ASSERT_LT(kept.size(), expected["inr"].size());
      expected["inr"] = kept;
    }

    std::string said;
    const int rc = run(std::string(JET_TOOL) + " repair --password " + kPw + " " + damaged + " " + repaired, &said);
    // Exit status 1 means the repair found damage and still wrote the new file.
    EXPECT_EQ(rc, 1) << said;  // something was damaged, and it says what
    EXPECT_NE(said.find("inr: " + std::to_string(expected["inr"].size()) + " rows saved"), std::string::npos) << said;
    if (lostPage) {
      EXPECT_NE(said.find("page " + std::to_string(lostPage)), std::string::npos) << said;
    }

    for (const char* t : kProgramTables) EXPECT_EQ(mdbJson(repaired, t), expected[t]) << t;
    std::string checked;
    // The repaired file must also pass the tool's own check with exit status 0.
    EXPECT_EQ(run(std::string(JET_TOOL) + " check --password " + kPw + " " + repaired, &checked), 0) << checked;
    // The damaged file is left as it was.
    EXPECT_EQ(readFile(damaged), bytes);
  }
}

TEST(Repair, RefusesToOverwriteAFileOrToReadAFileThatIsNoDatabase) {
  Fixture f;
  auto repair = [&](const std::string& from, const std::string& to, std::string& said) {
    // Redirects stderr into the captured text so refusal messages can be searched.
    return run(std::string(JET_TOOL) + " repair --password " + kPw + " " + from + " " + to + " 2>&1", &said);
  };
  std::string said;
  writeFile(f.dir.file("exists.mdb"), "mine");
  // Exit status 2 is a refusal; the existing file must keep its content "mine".
  EXPECT_EQ(repair(f.path, f.dir.file("exists.mdb"), said), 2);
  EXPECT_NE(said.find("already exists"), std::string::npos) << said;
  EXPECT_EQ(readFile(f.dir.file("exists.mdb")), "mine");

  // A file of 10000 'x' bytes is not a database, so it must be refused with no output file
  // created.
  writeFile(f.dir.file("text.mdb"), std::string(10000, 'x'));
  EXPECT_EQ(repair(f.dir.file("text.mdb"), f.dir.file("out.mdb"), said), 2);
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("out.mdb")));
}

// A repair killed half-way leaves no file under the name asked for: a
// sound but emptier file there would pass for the repaired one, and the
// next repair would refuse to write over it.  The new file is made under
// another name and takes its name whole at the end.
TEST(Repair, AKilledRepairLeavesNoFileUnderItsName) {
  TempDir dir;
  const std::string damaged = dir.file("damaged.mdb");
  ASSERT_TRUE(Database::create(damaged, kPw, waybill::databaseSchema()).ok());
  {
    auto db = std::move(Database::open(damaged, kPw)).value();
    ASSERT_TRUE(db->begin().ok());
    // Forty thousand rows make the repair long enough to be caught while it is writing.
    for (int i = 0; i < 40000; ++i) {
      std::vector<std::string> r(11, "广东省深圳市南山区科技园");
      r[0] = "收件人" + std::to_string(i);
      ASSERT_TRUE(db->append("inr", textValues(r)).ok());
    }
    ASSERT_TRUE(db->commit().ok());
  }
  const std::string repaired = dir.file("repaired.mdb");
  const std::vector<std::string> before = testfiles::filesIn(dir.path());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child runs the tool directly; _exit(127) ends it without running the parent's exit
  // handlers if execl fails.
  if (child == 0) {
    ::execl(JET_TOOL, "jet", "repair", "--password", kPw.c_str(), damaged.c_str(), repaired.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed as soon as the repair has begun to write its rows: once a file
  // of its own has appeared beside the damaged one (not the skeleton a new
  // database is made from, "*.new", nor a journal).
  bool killed = false;
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      ADD_FAILURE() << "the repair ended (status " << status << ") before it could be killed; make the file bigger";
      break;
    }
    bool writing = false;
    for (const std::string& name : testfiles::filesIn(dir.path()))
      writing |= std::find(before.begin(), before.end(), name) == before.end() &&
                 name.find(".new") == std::string::npos && name.find("-journal") == std::string::npos;
    if (writing) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // Only an end by signal counts, so a repair that finished on its own is not taken as killed.
      killed = WIFSIGNALED(status);
      break;
    }
    ::usleep(100);
  }
  ASSERT_TRUE(killed);
  EXPECT_FALSE(std::filesystem::exists(repaired));

  // The repair run again makes the file.
  std::string said;
  EXPECT_EQ(run(std::string(JET_TOOL) + " repair --password " + kPw + " " + damaged + " " + repaired + " 2>&1", &said),
            0)
      << said;
  EXPECT_NE(said.find("inr: 40000 rows saved"), std::string::npos) << said;
  EXPECT_EQ(run(std::string(JET_TOOL) + " check --password " + kPw + " " + repaired, &said), 0) << said;
  // The second run must leave no working file behind: only these two names remain.
  EXPECT_EQ(testfiles::filesIn(dir.path()), (std::vector<std::string>{"damaged.mdb", "repaired.mdb"}));
}
