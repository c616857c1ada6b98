// A file cut short, or a usage map that lost a page: the rows still on the
// pages that read are not the table.  Every read of a whole table fails
// instead of handing out part of it as if it were all, and `jet repair`
// says how many rows it could not save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/jet/data_page.h"
#include "platform/jet/database.h"
#include "platform/jet/format.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
using Code = jet::Status::Code;

namespace {

const std::string kPw = waybill::kDatabasePassword;
const std::string kJet = std::string(JET_TOOL) + " --password " + kPw + " ";
constexpr size_t kPage = jet::format::kPageSize;
constexpr int kRows = 60;

// 60 recipients whose long addresses take some ten data pages; returns
// the page of every row, in storage order.
std::vector<uint32_t> makeDatabase(const std::string& path) {
  EXPECT_TRUE(Database::create(path, kPw, waybill::databaseSchema()).ok());
  auto db = std::move(Database::open(path, kPw)).value();
  EXPECT_TRUE(db->begin().ok());
  for (int i = 0; i < kRows; ++i) {
    std::vector<std::string> r(11, "");
    r[0] = "收件人" + std::to_string(i);
    r[4] = std::string(600, 'a');
    EXPECT_TRUE(db->append("inr", textValues(r)).ok());
  }
  EXPECT_TRUE(db->commit().ok());
  std::vector<uint32_t> pages;
  EXPECT_TRUE(db->scan("inr", [&](const jet::RowId& id, std::vector<jet::Value>&) {
                  pages.push_back(id.page);
                  return true;
                }).ok());
  return pages;
}

struct Damage {
  const char* what;
  // Damages the file; returns the rows still on pages that read.
  std::function<int(const std::string& path, const std::vector<uint32_t>& pageOfRow)> apply;
  const char* said;  // what a read of the table says
  bool pagesLost;    // or only their mention in the map, which repair does without
};

}  // namespace

TEST(MissingRows, AReadOfATableThatLostRowsFailsAndRepairCountsThem) {
  const Damage damages[] = {
      {"the file cut after the third of inr's pages",
       [](const std::string& path, const std::vector<uint32_t>& pageOfRow) {
         const uint32_t cut = pageOfRow.front() + 3;
         EXPECT_EQ(::truncate(path.c_str(), off_t(cut) * off_t(kPage)), 0);
         int kept = 0;
         for (uint32_t p : pageOfRow) kept += p < cut;
         return kept;
       },
       "is truncated", true},
      {"a page of inr's usage map cleared",
       [](const std::string& path, const std::vector<uint32_t>& pageOfRow) {
         // The map is inline on the map page: a type byte, the first
         // page's number, then one bit a page.
         const uint32_t lost = pageOfRow[kRows / 2];
         uint32_t mapPointer = 0;
         {
           auto db = std::move(Database::open(path, kPw, {.readOnly = true})).value();
           mapPointer = db->table("inr")->ownedMap;
         }
         std::string bytes = readFile(path);
         uint8_t* mapPage = reinterpret_cast<uint8_t*>(bytes.data()) + size_t(mapPointer >> 8) * kPage;
         jet::page::SlotInfo slot;
         EXPECT_TRUE(jet::page::slot(mapPage, mapPointer & 0xFF, slot));
         uint8_t* row = mapPage + slot.start;
         EXPECT_EQ(row[0], jet::format::kMapInline);
         const uint32_t first = uint32_t(row[1] | row[2] << 8 | row[3] << 16 | uint32_t(row[4]) << 24);
         row[5 + (lost - first) / 8] &= uint8_t(~(1 << ((lost - first) % 8)));
         writeFile(path, bytes);
         int kept = 0;
         for (uint32_t p : pageOfRow) kept += p != lost;
         return kept;
       },
       "reads only", false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    TempDir dir;
    const std::string path = dir.file("data.mdb");
    const std::vector<uint32_t> pageOfRow = makeDatabase(path);
    ASSERT_EQ(pageOfRow.size(), size_t(kRows));
    const int kept = d.apply(path, pageOfRow);
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kRows);

    auto db = std::move(Database::open(path, kPw, {.readOnly = true})).value();
    auto text = db->selectAllText("inr");
    ASSERT_FALSE(text.ok()) << text->rows() << " rows read as all of them";
    EXPECT_EQ(text.status().code(), Code::kCorruption);
    EXPECT_NE(text.status().message().find(d.said), std::string::npos) << text.status().message();
    EXPECT_FALSE(db->selectAll("inr").ok());
    EXPECT_FALSE(db->selectContainingText("inr", "姓名", "1").ok());
    size_t handed = 0;
    EXPECT_FALSE(db->selectAllTextInPieces("inr", 7, [&](jet::TextSnapshot& piece) {
                     handed += piece.rows();
                     return jet::Status::Ok();
                   }).ok());
    // The other tables are whole and read.
    EXPECT_TRUE(db->selectAllText("outr").ok());

    std::string said;
    EXPECT_NE(run(kJet + "export " + path + " inr 2>&1", &said), 0) << said;
    EXPECT_NE(said.find(d.said), std::string::npos) << said;

    // Repair finds a table's pages by their owner mark too: what it cannot
    // find, it counts.
    const std::string repaired = dir.file("repaired.mdb");
    const int saved = d.pagesLost ? kept : kRows;
    EXPECT_EQ(run(kJet + "repair " + path + " " + repaired, &said), d.pagesLost ? 1 : 0) << said;
    EXPECT_NE(said.find("inr: " + std::to_string(saved) + " rows saved"), std::string::npos) << said;
    if (d.pagesLost) {
      EXPECT_NE(said.find(std::to_string(kRows - kept) + " of its " + std::to_string(kRows) + " rows"),
                std::string::npos)
          << said;
    }
    auto fresh = std::move(Database::open(repaired, kPw, {.readOnly = true})).value();
    auto rows = fresh->selectAllText("inr");
    ASSERT_TRUE(rows.ok()) << rows.status().message();
    EXPECT_EQ(rows->rows(), size_t(saved));
  }
}

// A file cut to its first pages holds none of the program's tables: a
// repair that saves nothing is no repair, and leaves no file.
TEST(MissingRows, ARepairThatFindsNoTableFailsAndWritesNothing) {
  TempDir dir;
  const std::string path = dir.file("data.mdb");
  makeDatabase(path);
  ASSERT_EQ(::truncate(path.c_str(), 16 * 1024), 0);
  const std::string repaired = dir.file("repaired.mdb");
  std::string said;
  EXPECT_NE(run(kJet + "repair " + path + " " + repaired + " 2>&1", &said), 0) << said;
  EXPECT_NE(said.find("no table"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(repaired));
  // The truncated catalogue: the tables cannot be listed either.
  EXPECT_NE(run(kJet + "tables " + path + " 2>&1", &said), 0) << said;
  EXPECT_NE(said.find("is truncated"), std::string::npos) << said;
}
