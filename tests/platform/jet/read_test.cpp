// Reading files made by Access, and refusing files that are not sound.
#include <gtest/gtest.h>

#include <random>

#include "platform/jet/database.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
using jet::Status;

namespace {

// Splits on '\n', keeping an empty line between two newlines but not after a final one: "a\n\nb\n"
// gives {"a", "", "b"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

struct FixtureCase {
  const char* file;
  const char* password;
};
// Only the with-password file has a password; the rest open with an empty one.
const FixtureCase kFixtures[] = {
    {"V2000_empty.mdb", ""},         {"V2000_test.mdb", ""},   {"V2000_numeric.mdb", ""},
    {"V2000_with-password.mdb", "password"}, {"delTestV2000.mdb", ""}, {"overflowTestV2000.mdb", ""},
};

}  // namespace

TEST(ReadFixtures, TablesAndRowCountsAgreeWithMdbtools) {
  for (const FixtureCase& f : kFixtures) {
    SCOPED_TRACE(f.file);
    auto db = Database::open(fixture(f.file), f.password, {.readOnly = true});
    ASSERT_TRUE(db.ok()) << db.status().message();
    auto names = (*db)->tableNames();
    ASSERT_TRUE(names.ok()) << names.status().message();
    std::string theirs;
    ASSERT_EQ(run("mdb-tables -1 '" + fixture(f.file) + "'", &theirs), 0);
    // Names must match mdb-tables in the same order, not just as a set.
    EXPECT_EQ(*names, lines(theirs));
    for (const std::string& t : *names) {
      auto rows = (*db)->selectAll(t);
      ASSERT_TRUE(rows.ok()) << rows.status().message();
      std::string json;
      ASSERT_EQ(run("mdb-json '" + fixture(f.file) + "' '" + t + "'", &json), 0);
      // Counts mdb-json's output lines as that table's rows.
      EXPECT_EQ(rows->size(), lines(json).size()) << t;
    }
    // A fixture passes only if check() runs and reports no problem at all.
    auto problems = (*db)->check();
    ASSERT_TRUE(problems.ok());
    EXPECT_TRUE(problems->empty()) << (*problems)[0];
    // Every value, in order, as mdbtools and mdb-reader read it.
    std::string out;
    // A nonzero exit from compare_readers.py means some value differed between the readers and the
    // engine.
    EXPECT_EQ(run("/usr/bin/python3 " SOURCE_DIR "/tests/readers/compare_readers.py '" + fixture(f.file) +
                      "' --password '" + f.password + "' --jet " JET_TOOL " 2>&1",
                  &out),
              0)
        << out;
  }
}

TEST(ReadFixtures, MovedRowsKeepTheirPlaceInStorageOrder) {
  auto db = Database::open(fixture("overflowTestV2000.mdb"), "", {.readOnly = true});
  ASSERT_TRUE(db.ok());
  TextRows rows = textRows(**db, "Table1");
  std::string json;
  ASSERT_EQ(run("mdb-json '" + fixture("overflowTestV2000.mdb") + "' Table1", &json), 0);
  std::vector<std::string> theirs = lines(json);
  // The overflow fixture's table holds 7 rows, some of them moved off their first page.
  ASSERT_EQ(rows.size(), 7u);
  ASSERT_EQ(theirs.size(), 7u);
  // Each row's first text value appears in mdbtools' row of the same place.
  for (size_t i = 0; i < rows.size(); ++i)
    for (const std::string& v : rows[i])
      if (v.size() > 3 && v != "\x01null") EXPECT_NE(theirs[i].find(v.substr(0, 3)), std::string::npos) << i;
}

TEST(ReadFixtures, DeletedRowsAreSkipped) {
  auto db = Database::open(fixture("delTestV2000.mdb"), "", {.readOnly = true});
  ASSERT_TRUE(db.ok());
  // Two rows survive the deletions in this fixture.
  EXPECT_EQ(textRows(**db, "Table").size(), 2u);
}

TEST(OpenRefuses, WrongOrMissingPasswordLeavesTheFileUntouched) {
  TempDir dir;
  std::string path = dir.file("pw.mdb");
  copyFile(fixture("V2000_with-password.mdb"), path);
  std::string before = readFile(path);
  // Near misses: none, another case, one character short, and a trailing space. Each must be
  // refused as permission denied and leave every byte of the file as it was.
  for (const char* pw : {"", "Password", "passwor", "password "}) {
    auto db = Database::open(path, pw);
    ASSERT_FALSE(db.ok()) << pw;
    EXPECT_EQ(db.status().code(), Status::Code::kPermissionDenied);
  }
  EXPECT_EQ(readFile(path), before);
  auto db = Database::open(path, "password");
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(textRows(**db, "Table1").size(), 3u);
  // A file without a password refuses one.
  EXPECT_FALSE(Database::open(fixture("V2000_empty.mdb"), "password", {.readOnly = true}).ok());
}

TEST(OpenRefuses, FilesThatAreNotSoundJet4Databases) {
  TempDir dir;
  std::string good = readFile(fixture("V2000_test.mdb"));
  std::string jet3 = good;
  // The case is named "jet 3" and must be refused as not supported rather than as corrupt.
  jet3[0x14] = 0;
  struct Case {
    const char* name;
    std::string bytes;
    Status::Code code;
  } cases[] = {
      {"empty", "", Status::Code::kCorruption},
      {"text", std::string(5000, 'x'), Status::Corruption("").code()},
      {"one page", good.substr(0, 4096), Status::Code::kCorruption},
      {"three pages", good.substr(0, 3 * 4096), Status::Code::kCorruption},
      {"jet 3", jet3, Status::Code::kNotSupported},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    writeFile(path, c.bytes);
    auto db = Database::open(path, "");
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.status().code(), c.code) << db.status().message();
    EXPECT_FALSE(db.status().message().empty());
    EXPECT_EQ(readFile(path), c.bytes);
  }
  EXPECT_EQ(Database::open(dir.file("missing.mdb"), "").status().code(), Status::Code::kNotFound);
}

TEST(OpenRefuses, DamagedBytesNeverCrashTheReader) {
  TempDir dir;
  std::string good = readFile(fixture("V2000_test.mdb"));
  std::mt19937 rng(12345);
  // The fixed seed makes the 150 rounds the same on every run. The test passes as long as nothing
  // crashes, whatever the calls return.
  for (int round = 0; round < 150; ++round) {
    std::string bad = good;
    int flips = 1 + int(rng() % 40);
    for (int k = 0; k < flips; ++k) {
      // Aim at the structures: the catalogue and the tables' first pages.
      size_t at = rng() % 2 ? 4096 * (1 + rng() % 40) + rng() % 4096 : rng() % bad.size();
      // Taking the offset modulo the size keeps each write inside the file, including aimed
      // offsets past its end.
      bad[at % bad.size()] = char(rng());
    }
    // One round in five also cuts the file to a random length.
    if (rng() % 5 == 0) bad.resize(rng() % bad.size());
    std::string path = dir.file("bad.mdb");
    writeFile(path, bad);
    auto db = Database::open(path, "", {.readOnly = true});
    // Refusing to open is an accepted outcome.
    if (!db.ok()) continue;
    auto names = (*db)->tableNames();
    if (names.ok())
      for (auto& t : *names) (void)(*db)->selectAll(t);
    (void)(*db)->check();
  }
}

// A table big enough to be read by two threads gives the rows, their
// values and their identities exactly as a scan by one thread does, moved
// rows included, in both halves.
TEST(ReadBigTables, ReadInTwoHalvesTheRowsAreThoseOfOneScanInItsOrder) {
  TempDir dir;
  const std::string path = dir.file("big.mdb");
  ASSERT_TRUE(Database::create(path, waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  auto db = std::move(Database::open(path, waybill::kDatabasePassword)).value();
  // 50,000 rows are written in one transaction, and row 10 is later removed, leaving 49,999.
  const int kRows = 50000;  // some 2,800 pages, past the size read in two
  std::vector<jet::RowId> ids;
  ASSERT_TRUE(db->begin().ok());
  for (int i = 0; i < kRows; ++i) {
    std::vector<std::string> row(11, "");
    row[0] = "收件人" + std::to_string(i);
    row[4] = "杭州市西湖区文三路" + std::to_string(i) + "号";
    row[5] = "138" + std::to_string(10000000 + i);
    auto id = db->append("inr", textValues(row));
    ASSERT_TRUE(id.ok());
    ids.push_back(*id);
  }
  ASSERT_TRUE(db->commit().ok());
  // Rows near the start and the end outgrow their place and move.
  for (int i : {3, 5, 7, kRows - 9, kRows - 4}) {
    // Every column set to 300 'x' makes these rows outgrow their place.
    std::vector<std::string> row(11, std::string(300, 'x'));
    row[0] = "moved " + std::to_string(i);
    ASSERT_TRUE(db->update("inr", ids[size_t(i)], textValues(row)).ok());
  }
  ASSERT_TRUE(db->remove("inr", ids[10]).ok());

  // The single-threaded scan is the reference that the snapshot must match row by row.
  std::vector<jet::RowId> scanned;
  std::vector<std::vector<std::string>> values;
  ASSERT_TRUE(db->scan("inr", [&](const jet::RowId& id, std::vector<jet::Value>& v) {
                  scanned.push_back(id);
                  std::vector<std::string> row;
                  for (const jet::Value& x : v) row.push_back(x.asText());
                  values.push_back(row);
                  return true;
                }).ok());
  auto all = db->selectAllText("inr");
  ASSERT_TRUE(all.ok()) << all.status().message();
  ASSERT_EQ(all->rows(), size_t(kRows - 1));
  ASSERT_EQ(scanned.size(), all->rows());
  for (size_t r = 0; r < all->rows(); ++r) {
    ASSERT_EQ(all->ids[r], scanned[r]) << r;
    for (size_t c = 0; c < 11; ++c) ASSERT_EQ(all->value(r, c), values[r][c]) << r << " " << c;
  }
  // Moved rows still appear under the ids they had before the update.
  for (int i : {3, kRows - 4}) EXPECT_NE(std::find(all->ids.begin(), all->ids.end(), ids[size_t(i)]), all->ids.end());

  // The rows now live in the snapshot: the file's pages, read through the
  // mapping, are no longer counted in the process's memory.
  std::string smaps = readFile("/proc/self/smaps");
  // Looks for the first mapping of the file's path in smaps and reads the Rss line after it, in
  // kB; it must be under 1024.
  size_t at = smaps.find(path);
  ASSERT_NE(at, std::string::npos);
  size_t rss = smaps.find("\nRss:", at);
  ASSERT_NE(rss, std::string::npos);
  EXPECT_LT(std::stol(smaps.substr(rss + 5)), 1024) << "kB of the file resident after the read";
}
