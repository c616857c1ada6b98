// What happens when another program replaces the file, when a journal is
// found beside the wrong file, and when stored counts and maps are damaged:
// nothing is written into a file no longer at its path, no journal is played
// onto a file it does not belong to, and damage is refused, not spread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/jet/coding.h"
#include "platform/jet/data_page.h"
#include "platform/jet/database.h"
#include "platform/jet/format.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
using jet::Status;
using Code = jet::Status::Code;

namespace {

const std::string kPw = waybill::kDatabasePassword;
constexpr size_t kPage = jet::format::kPageSize;

std::vector<jet::Value> recipient(const std::string& name, size_t addressChars = 10) {
  std::vector<std::string> r(11, "");
  r[0] = name;
  r[4] = std::string(addressChars, 'a');
  return textValues(r);
}

// A database of the program's schema with `rows` recipients in inr.
std::string makeDatabase(const TempDir& dir, const std::string& name, int rows, const std::string& prefix = "r") {
  std::string path = dir.file(name);
  EXPECT_TRUE(Database::create(path, kPw, waybill::databaseSchema()).ok());
  auto db = Database::open(path, kPw);
  EXPECT_TRUE(db.ok());
  EXPECT_TRUE((*db)->begin().ok());
  for (int i = 0; i < rows; ++i) EXPECT_TRUE((*db)->append("inr", recipient(prefix + std::to_string(i))).ok());
  EXPECT_TRUE((*db)->commit().ok());
  return path;
}

std::unique_ptr<Database> openOrDie(const std::string& path, bool readOnly = false) {
  auto db = Database::open(path, kPw, {.readOnly = readOnly});
  EXPECT_TRUE(db.ok()) << db.status().message();
  return db.ok() ? std::move(db).value() : nullptr;
}

std::vector<std::string> names(Database& db, const std::string& table = "inr") {
  std::vector<std::string> out;
  for (auto& r : textRows(db, table)) out.push_back(r[0]);
  return out;
}

void expectSound(Database& db) {
  auto problems = db.check();
  ASSERT_TRUE(problems.ok()) << problems.status().message();
  EXPECT_TRUE(problems->empty()) << problems->front();
}

// Raw bytes of a file, to damage it as a disk or another program would.
struct RawFile {
  explicit RawFile(std::string p) : path(std::move(p)), bytes(readFile(path)) {}
  uint8_t* page(uint32_t n) { return reinterpret_cast<uint8_t*>(bytes.data()) + size_t(n) * kPage; }
  void save() { writeFile(path, bytes); }
  std::string path, bytes;
};

uint32_t definitionPage(const std::string& path, const std::string& table) {
  auto db = openOrDie(path, true);
  return db->table(table)->tdefPage;
}

}  // namespace

TEST(Replaced, AHandleOfAReplacedFileFailsInsteadOfWritingIntoIt) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 1, "old");
  const std::string backup = makeDatabase(dir, "monday.bak", 2, "monday");
  auto open = openOrDie(data);
  auto source = openOrDie(backup, true);
  ASSERT_TRUE(source->replaceFileAt(data).ok());

  EXPECT_EQ(open->append("inr", recipient("lost")).status().code(), Code::kStale);
  auto read = open->selectAllText("inr");
  EXPECT_EQ(read.status().code(), Code::kStale);
  EXPECT_NE(read.status().message().find("replaced"), std::string::npos) << read.status().message();

  auto now = openOrDie(data);
  EXPECT_EQ(names(*now), (std::vector<std::string>{"monday0", "monday1"}));
  expectSound(*now);
}

TEST(Replaced, AReplacementWaitsForTheWriterAndThenGivesUpBusy) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 1, "old");
  const std::string backup = makeDatabase(dir, "monday.bak", 2, "monday");
  const std::string before = readFile(data);
  auto writer = openOrDie(data);
  ASSERT_TRUE(writer->begin().ok());
  ASSERT_TRUE(writer->append("inr", recipient("kept")).ok());

  Status s = openOrDie(backup, true)->replaceFileAt(data, 100);
  EXPECT_EQ(s.code(), Code::kBusy) << s.message();
  EXPECT_EQ(readFile(data), before);

  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(names(*openOrDie(data)), (std::vector<std::string>{"old0", "kept"}));
}

TEST(Replaced, AWriteProtectedDatabaseIsNotReplaced) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 1);
  const std::string backup = makeDatabase(dir, "monday.bak", 2);
  const std::string before = readFile(data);
  ::chmod(data.c_str(), 0444);
  Status s = openOrDie(backup, true)->replaceFileAt(data);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("read-only"), std::string::npos) << s.message();
  EXPECT_EQ(readFile(data), before);
}

// A writer killed after its journal was complete and before it touched the
// file: the journal is hot.  It is held off the file by a reader inside a
// snapshot, and killed once its journal is there.
void leaveHotJournal(const std::string& data) {
  auto reader = openOrDie(data, true);
  const std::string journal = data + "-journal";
  bool once = false;
  Status s = reader->scan("inr", [&](const jet::RowId&, std::vector<jet::Value>&) {
    if (once) return true;
    once = true;
    pid_t child = ::fork();
    if (child == 0) {
      auto db = Database::open(data, kPw, {.busyTimeoutMs = 60000});
      if (db.ok() && (*db)->append("inr", recipient("never")).ok()) ::_exit(0);
      ::_exit(1);
    }
    // The journal is complete when it is as long as its header says; its
    // writer then waits for the snapshot to end.
    for (int i = 0; i < 5000; ++i) {
      struct stat st;
      if (::stat(journal.c_str(), &st) == 0 && st.st_size > 52 && (st.st_size - 52) % (4 + kPage) == 0) break;
      ::usleep(2000);
    }
    ::usleep(50000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return true;
  });
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_TRUE(std::filesystem::exists(journal));
}

TEST(Journal, ARestoreIsRefusedWhileADeadWritersJournalWaits) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 2, "old");
  const std::string backup = makeDatabase(dir, "monday.bak", 1, "monday");
  leaveHotJournal(data);
  const std::string before = readFile(data);
  Status s = openOrDie(backup, true)->replaceFileAt(data);
  EXPECT_EQ(s.code(), Code::kBusy) << s.message();
  EXPECT_EQ(readFile(data), before);
  EXPECT_TRUE(std::filesystem::exists(data + "-journal"));
  // Its own journal is played back at the next open.
  auto db = openOrDie(data);
  EXPECT_EQ(names(*db), (std::vector<std::string>{"old0", "old1"}));
  EXPECT_FALSE(std::filesystem::exists(data + "-journal"));
  expectSound(*db);
}

TEST(Journal, AJournalOfAnotherFileIsSetAsideAndNeverPlayedBack) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 3000, "old");
  leaveHotJournal(data);
  // Another file comes to stand at the path with the old journal beside it,
  // as the rename of an unlocked restore left it.
  const std::string other = makeDatabase(dir, "other.mdb", 19, "new");
  const std::string expected = readFile(other);
  std::filesystem::rename(other, data);

  auto db = openOrDie(data);
  ASSERT_EQ(db->notices().size(), 1u);
  EXPECT_NE(db->notices()[0].find("data.mdb-journal.foreign"), std::string::npos) << db->notices()[0];
  EXPECT_FALSE(std::filesystem::exists(data + "-journal"));
  EXPECT_TRUE(std::filesystem::exists(data + "-journal.foreign"));
  EXPECT_EQ(names(*db).size(), 19u);
  expectSound(*db);
  db.reset();
  EXPECT_EQ(readFile(data), expected);
}

TEST(Damage, AHugeStoredRowCountSizesNoAllocation) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 3);
  RawFile f(data);
  jet::put32(f.page(definitionPage(data, "inr")) + jet::format::kTdefRowCountOffset, 0xFFFFFFFF);
  f.save();
  auto db = openOrDie(data);
  // The count is more than the table's pages hold: the read is refused as
  // damaged, having sized nothing by it.
  auto rows = db->selectAllText("inr");
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.status().code(), Code::kCorruption);
  EXPECT_NE(rows.status().message().find("reads only 3 of its 4294967295 rows"), std::string::npos)
      << rows.status().message();
  auto problems = db->check();
  ASSERT_TRUE(problems.ok());
  ASSERT_FALSE(problems->empty());
  EXPECT_NE(problems->front().find("4294967295"), std::string::npos) << problems->front();
}

TEST(Damage, APageOfATableMarkedFreeIsRefusedNotHandedToAnother) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 40);
  std::set<uint32_t> inrPages;
  {
    auto db = openOrDie(data, true);
    ASSERT_TRUE(db->scan("inr", [&](const jet::RowId& id, std::vector<jet::Value>&) {
                    inrPages.insert(id.page);
                    return true;
                  }).ok());
  }
  // Mark inr's data pages free in the global usage map (row 0 of page 1,
  // inline: type, first page, then one bit a page).
  RawFile f(data);
  uint8_t* map = f.page(jet::format::kGlobalMapPage);
  jet::page::SlotInfo slot;
  ASSERT_TRUE(jet::page::slot(map, 0, slot));
  uint8_t* row = map + slot.start;
  ASSERT_EQ(row[0], jet::format::kMapInline);
  const uint32_t start = jet::get32(row + 1);
  for (uint32_t pg : inrPages) row[5 + (pg - start) / 8] |= uint8_t(1 << ((pg - start) % 8));
  f.save();

  auto db = openOrDie(data);
  const TextRows inrBefore = textRows(*db, "inr");
  ASSERT_TRUE(db->begin().ok());
  Status failed;
  for (int i = 0; i < 200 && failed.ok(); ++i) failed = db->append("excel", recipient("x", 3000)).status();
  db->rollback();
  EXPECT_EQ(failed.code(), Code::kCorruption);
  EXPECT_NE(failed.message().find("damaged"), std::string::npos) << failed.message();
  EXPECT_EQ(textRows(*db, "inr"), inrBefore);
  EXPECT_TRUE(textRows(*db, "excel").empty());
  // check names the contradiction too.
  auto problems = db->check();
  ASSERT_TRUE(problems.ok());
  ASSERT_FALSE(problems->empty());
  EXPECT_NE(problems->front().find("marked free"), std::string::npos) << problems->front();
}

// Damaged table definitions: check names them, writes into the table are
// refused, and the restore gate refuses the file.
TEST(Damage, ADamagedTableDefinitionIsFoundRefusedForWritingAndForARestore) {
  struct Case {
    const char* what;
    size_t offset;  // in inr's definition page
    uint8_t value;
    const char* check;  // what check says, empty when only the gate can tell
  } cases[] = {
      {"a column type Jet 4 lacks", jet::format::kTdefBlockEnd, 255, "type 255"},
      {"a fixed column's size", jet::format::kTdefBlockEnd + 23, 3, ""},
      {"a memo column flagged fixed", jet::format::kTdefBlockEnd + 15, 0x03, "among the fixed columns"},
      {"a variable slot beyond the count", jet::format::kTdefBlockEnd + 7, 40, "variable slot"},
      {"the column count beyond its maximum", jet::format::kTdefMaxColsOffset, 5, "columns but counts"},
      {"the maximum column count", jet::format::kTdefMaxColsOffset, 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string data = makeDatabase(dir, "data.mdb", 2);
    RawFile f(data);
    f.page(definitionPage(data, "inr"))[c.offset] = c.value;
    f.save();
    auto db = openOrDie(data, true);
    ASSERT_TRUE(db);
    if (*c.check) {
      auto problems = db->check();
      ASSERT_TRUE(problems.ok());
      ASSERT_FALSE(problems->empty());
      EXPECT_NE(problems->front().find(c.check), std::string::npos) << problems->front();
      auto writable = openOrDie(data);
      EXPECT_EQ(writable->append("inr", recipient("x")).status().code(), Code::kCorruption);
    }
    EXPECT_FALSE(waybill::schemaMismatch(*db).empty());
  }
}

// Access keeps some numbers among the variable columns (its own
// MSysAccessObjects does): such a column is written and read like a fixed one.
TEST(Write, ANumberAmongTheVariableColumnsIsWrittenAndReadBack) {
  TempDir dir;
  const std::string data = dir.file("data.mdb");
  ASSERT_TRUE(Database::create(data, kPw, {{"t", {{"备注", jet::ColumnType::kMemo}, {"n", jet::ColumnType::kLong}}}}).ok());
  const uint32_t defPage = definitionPage(data, "t");
  {
    RawFile f(data);
    uint8_t* def = f.page(defPage);
    uint8_t* n = def + jet::format::kTdefBlockEnd + jet::format::kTdefColumnEntrySize;
    ASSERT_EQ(n[0], uint8_t(jet::ColumnType::kLong));
    n[15] &= uint8_t(~jet::format::kColumnFixed);
    jet::put16(n + 7, 1);  // the slot after the memo's
    jet::put16(def + jet::format::kTdefVarColsOffset, 2);
    f.save();
  }
  auto db = openOrDie(data);
  ASSERT_TRUE(db);
  ASSERT_FALSE(db->table("t")->columns[1].fixed());
  ASSERT_TRUE(db->append("t", {jet::Value::text("甲"), jet::Value::integer(-70000)}).ok());
  ASSERT_TRUE(db->append("t", {jet::Value::null(), jet::Value::integer(7)}).ok());
  EXPECT_EQ(textRows(*db, "t"), (TextRows{{"甲", "-70000"}, {"\x01null", "7"}}));
  expectSound(*db);
}

// The catalogue is the engine's to write as tables are made.  A damaged
// catalogue can list itself among the user tables; a row written into it
// from outside would then name a table without a definition.
TEST(Write, TheCatalogueIsNotChangedFromOutside) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 2);
  const std::string before = readFile(data);
  auto db = openOrDie(data);
  ASSERT_TRUE(db);
  auto catalogue = db->selectAll("MSysObjects");
  ASSERT_TRUE(catalogue.ok() && !catalogue->empty());
  const jet::StoredRow& entry = catalogue->front();
  EXPECT_EQ(db->append("MSysObjects", entry.values).status().code(), Code::kNotSupported);
  EXPECT_EQ(db->update("MSysObjects", entry.id, entry.values).code(), Code::kNotSupported);
  EXPECT_EQ(db->remove("MSysObjects", entry.id).code(), Code::kNotSupported);
  EXPECT_EQ(db->clear("MSysObjects").code(), Code::kNotSupported);
  db.reset();
  EXPECT_EQ(readFile(data), before);
}

// A named pipe given as the database: refused at once, not waited on for a
// writer that never comes.
TEST(Open, ANamedPipeIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.file("data.mdb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (bool readOnly : {true, false}) {
    auto db = Database::open(fifo, kPw, {.readOnly = readOnly});
    ASSERT_FALSE(db.ok());
    EXPECT_NE(db.status().message().find("not a regular file"), std::string::npos) << db.status().message();
  }
  std::string said;
  EXPECT_EQ(run("timeout 10 " JET_TOOL " check --password " + kPw + " " + fifo + " 2>&1", &said), 2) << said;
}

// data.mdb as a link to the file elsewhere: a restore replaces the file the
// link points to, and the link stays a link to it.
TEST(Replaced, ThroughALinkTheFileItPointsToIsReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string real = makeDatabase(dir, "real/data.mdb", 1, "old");
  const std::string link = dir.file("data.mdb");
  std::filesystem::create_symlink("real/data.mdb", link);
  const std::string backup = makeDatabase(dir, "monday.bak", 2, "monday");
  auto open = openOrDie(link);
  ASSERT_TRUE(openOrDie(backup, true)->replaceFileAt(link).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(real), readFile(backup));
  // The handle opened through the link knows its file is gone.
  EXPECT_EQ(open->append("inr", recipient("lost")).status().code(), Code::kStale);
}
