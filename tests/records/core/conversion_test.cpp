// A data.mdb another program made: how it reads as it stands, how it
// converts into the program's form, and what is kept where.  Foreign files
// come from tests/support/ForeignDatabase.h (the engine's writer plus an
// index copied from an Access-made file) and from tests/fixtures/jet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "records/core/RecordStore.h"
#include "records/jetfile/Conversion.h"
#include "records/jetfile/JetBackend.h"
#include "records/jetfile/JetSchema.h"
#include "tests/support/Files.h"
#include "tests/support/ForeignDatabase.h"

namespace {

namespace fs = std::filesystem;
using waybill::FileForm;

const std::string kFixtures = std::string(SOURCE_DIR) + "/tests/fixtures/jet";

std::string bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> folder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows of `table` as text, by a handle of its own.
std::vector<std::vector<std::string>> rowsOf(const std::string& path, const char* table) {
  auto db = jet::Database::open(path, waybill::kDatabasePassword, {.readOnly = true});
  EXPECT_TRUE(db.ok()) << db.status().message();
  if (!db.ok()) return {};
  auto snap = (*db)->selectAllText(table);
  EXPECT_TRUE(snap.ok()) << snap.status().message();
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; snap.ok() && r < snap->rows(); ++r) {
    rows.emplace_back();
    for (size_t c = 0; c < snap->columns; ++c) rows.back().emplace_back(snap->value(r, c));
  }
  return rows;
}

FileForm formOf(const std::string& path, const std::string& password = waybill::kDatabasePassword) {
  auto db = jet::Database::open(path, password, {.readOnly = true});
  EXPECT_TRUE(db.ok()) << db.status().message();
  return waybill::fileForm(**db).form;
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testfiles::makeIndexedRecipients(indexed, kFixtures), "");
    ASSERT_EQ(testfiles::makeKeyedWithExtras(keyed, kFixtures), "");
  }
  testfiles::TempDir dir;
  std::string indexed = dir.file("indexed.mdb");
  std::string keyed = dir.file("keyed.mdb");
};

TEST_F(ConversionTest, TellsTheProgramsFormFromAConvertibleFileAndFromAnotherDatabase) {
  const std::string ours = dir.file("ours.mdb");
  ASSERT_TRUE(jet::Database::create(ours, waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  EXPECT_EQ(formOf(ours), FileForm::kOurs);
  EXPECT_EQ(formOf(indexed), FileForm::kConvertible);
  EXPECT_EQ(formOf(keyed), FileForm::kConvertible);
  // Access-made files without the three tables stay not the program's.
  EXPECT_EQ(formOf(kFixtures + "/V2000_test.mdb", ""), FileForm::kNotOurs);
  EXPECT_EQ(formOf(kFixtures + "/V2000_with-password.mdb", "password"), FileForm::kNotOurs);

  auto db = jet::Database::open(indexed, waybill::kDatabasePassword, {.readOnly = true});
  EXPECT_EQ(waybill::fileForm(**db).why, "the table inr has indexes");
}

// As it stands a foreign file reads like any other, and the engine refuses
// to change its indexed table: why it is offered for conversion.
TEST_F(ConversionTest, AForeignFileReadsAsItStandsButItsIndexedTableRefusesWrites) {
  QString error;
  auto store = waybill::openDatabaseFile(QString::fromStdString(indexed), error);
  ASSERT_NE(store, nullptr) << error.toStdString();
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 3);
  EXPECT_EQ(store->ADOQuery2()->field("姓名"), "张三");
  EXPECT_EQ(store->ADOQuery1()->field("地址"), "文一路1号");
  auto refused = store->ADOQuery2()->append({{"姓名", "新客户"}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->indexOf("index"), -1) << refused->toStdString();
  EXPECT_EQ(rowsOf(indexed, "inr").size(), 3u);
}

struct TypedCase {
  jet::Value value;
  jet::ColumnType type;
  std::optional<std::string> text;
};

TEST(TypedText, ValuesOfOtherTypesBecomeWhatAUserWouldType) {
  using jet::ColumnType;
  using jet::Value;
  const TypedCase cases[] = {
      {Value::null(), ColumnType::kLong, ""},
      {Value::text("原样 text "), ColumnType::kText, "原样 text "},
      {Value::boolean(true), ColumnType::kBool, "是"},
      {Value::boolean(false), ColumnType::kBool, "否"},
      {Value::integer(-42), ColumnType::kLong, "-42"},
      {Value::real(2), ColumnType::kDouble, "2"},
      {Value::real(0.1), ColumnType::kDouble, "0.1"},
      {Value::real(double(0.1f)), ColumnType::kFloat, "0.1"},  // a Single, by its own digits
      {Value::real(1e20), ColumnType::kDouble, "100000000000000000000"},
      {Value::currency(125000), ColumnType::kMoney, "12.50"},
      {Value::currency(31416), ColumnType::kMoney, "3.1416"},
      {Value::currency(-5000), ColumnType::kMoney, "-0.50"},
      {Value::currency(0), ColumnType::kMoney, "0.00"},
      {Value::dateTime(45360), ColumnType::kDateTime, "2024-03-09"},
      {Value::dateTime(45360.6041666667), ColumnType::kDateTime, "2024-03-09 14:30:00"},
      {Value::dateTime(45360.99999999), ColumnType::kDateTime, "2024-03-10"},  // rounds to the next midnight
      {Value::dateTime(0.5), ColumnType::kDateTime, "12:00:00"},
      {Value::dateTime(0), ColumnType::kDateTime, "1899-12-30"},
      {Value::dateTime(-1.25), ColumnType::kDateTime, "1899-12-29 06:00:00"},
      {Value::binary("\x89PNG"), ColumnType::kOle, std::nullopt},
  };
  for (const TypedCase& c : cases)
    EXPECT_EQ(waybill::typedText(c.value, c.type), c.text) << c.value.asText();
}

TEST_F(ConversionTest, EveryRowAndValueIsWrittenAndExtraColumnsGoIntoTheRemark) {
  const std::string before = bytesOf(keyed);
  const std::string out = dir.file("out.mdb");
  auto report = waybill::convertDatabase(keyed, out);
  ASSERT_TRUE(report.ok()) << report.status().message();
  EXPECT_EQ(bytesOf(keyed), before);
  EXPECT_EQ(formOf(out), FileForm::kOurs);
  auto db = jet::Database::open(out, waybill::kDatabasePassword, {.readOnly = true});
  EXPECT_TRUE((*db)->check()->empty());
  EXPECT_EQ((*db)->tableNames().value(), (std::vector<std::string>{"outr", "inr", "excel"}));

  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(rowsOf(out, "inr"),
            (Rows{{"张三", "北京", "甲公司", "100000", "朝阳路1号", "13800000001", "010-1", "衣服", "2", "SF001",
                   "老客户；生日：2024-03-09；积分：120；会员：是；余额：12.50"},
                  {"李四", "上海", "", "200000", "南京路2号", "13800000002", "", "书", "0.5", "SF002",
                   "生日：2024-03-09 14:30:00；会员：否"},
                  {"王二", "", "", "", "", "", "", "", "", "", "会员：否"}}));
  // outr lacked 签名: it is empty; its date column went into 备注.
  EXPECT_EQ(rowsOf(out, "outr"), (Rows{{"晨帆商贸", "杭州", "晨帆", "310000", "文一路1号", "13900000000",
                                        "0571-1234567", "", "常用；登记日期：2024-03-09", "2024", "03", "09"}}));
  EXPECT_EQ(rowsOf(out, "excel"),
            (Rows{{"赵六", "深圳", "", "518000", "深南大道4号", "13800000004", "", "鞋", "1", "", ""}}));

  ASSERT_EQ(report->tables.size(), 3u);
  const auto& inr = report->tables[1];
  EXPECT_EQ(inr.name, "inr");
  EXPECT_EQ(inr.rows, 3u);
  EXPECT_EQ(inr.intoRemark, (std::vector<std::string>{"生日", "积分", "会员", "余额"}));
  ASSERT_EQ(inr.notKept.size(), 2u);
  EXPECT_EQ(inr.notKept[0].column, "编号");
  EXPECT_EQ(inr.notKept[1].column, "照片");
  EXPECT_EQ(report->otherTables, std::vector<std::string>{"客户等级"});
}

TEST_F(ConversionTest, RefusesAnExistingTargetAFileNotOfTheProgramAndAWrongPasswordLeavingNothing) {
  const std::string out = dir.file("out.mdb");
  {
    std::ofstream f(out);
    f << "mine";
  }
  auto exists = waybill::convertDatabase(indexed, out);
  EXPECT_EQ(exists.status().code(), jet::Status::Code::kInvalidArgument);
  EXPECT_EQ(bytesOf(out), "mine");
  fs::remove(out);

  // An Access file without a password, read as the program takes one in.
  const std::string test = dir.file("V2000_test.mdb");
  fs::copy_file(kFixtures + "/V2000_test.mdb", test);
  auto notOurs = waybill::convertDatabase(test, out);
  EXPECT_EQ(notOurs.status().code(), jet::Status::Code::kNotSupported);
  EXPECT_NE(notOurs.status().message().find("is not a database of this program"), std::string::npos);

  const std::string other = dir.file("other.mdb");
  fs::copy_file(kFixtures + "/V2000_with-password.mdb", other);
  auto password = waybill::convertDatabase(other, out);
  EXPECT_EQ(password.status().code(), jet::Status::Code::kPermissionDenied);

  EXPECT_EQ(folder(dir.path()), (std::vector<std::string>{"V2000_test.mdb", "indexed.mdb", "keyed.mdb", "other.mdb"}));
}

// The case: data.mdb with an indexed inr converts where it lies,
// the original kept byte for byte, and the program then adds, changes and
// deletes in it as in its own.
TEST_F(ConversionTest, InPlaceKeepsTheOriginalAndTheNewFileTakesChangesLikeOurOwn) {
  const std::string path = dir.file("data.mdb");
  fs::copy_file(indexed, path);
  const std::string original = bytesOf(path);

  auto done = waybill::convertInPlace(path, "20261213");
  ASSERT_TRUE(done.ok()) << done.status().message();
  EXPECT_EQ(done->originalKeptAs, path + ".orig-20261213");
  EXPECT_EQ(bytesOf(done->originalKeptAs), original);
  EXPECT_EQ(formOf(path), FileForm::kOurs);
  EXPECT_EQ(folder(dir.path()),
            (std::vector<std::string>{"data.mdb", "data.mdb.orig-20261213", "indexed.mdb", "keyed.mdb"}));

  QString error;
  auto store = waybill::openDatabaseFile(QString::fromStdString(path), error);
  ASSERT_NE(store, nullptr) << error.toStdString();
  waybill::RecordSet* inr = store->ADOQuery2();
  ASSERT_EQ(inr->rowCount(), 3);
  EXPECT_EQ(inr->append({{"姓名", "新客户"}, {"手机", "13900000009"}}), std::nullopt);
  ASSERT_EQ(inr->requery(waybill::Query::all("inr")), std::nullopt);  // the first row current
  EXPECT_EQ(inr->changeCurrent({{"城市", "天津"}}), std::nullopt);
  EXPECT_EQ(inr->deleteRow(1), std::nullopt);  // 李四
  const auto rows = rowsOf(path, "inr");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "张三");
  EXPECT_EQ(rows[0][1], "天津");
  EXPECT_EQ(rows[1][0], "王二");
  EXPECT_EQ(rows[2][0], "新客户");
  EXPECT_EQ(rows[2][5], "13900000009");
  EXPECT_EQ(bytesOf(done->originalKeptAs), original);
  store.reset();

  // A second conversion the same day keeps its original under a name of
  // its own; the first stays as it was.
  fs::remove(path);
  fs::copy_file(keyed, path);
  auto again = waybill::convertInPlace(path, "20261213");
  ASSERT_TRUE(again.ok()) << again.status().message();
  EXPECT_EQ(again->originalKeptAs, path + ".orig-20261213-2");
  EXPECT_EQ(bytesOf(again->originalKeptAs), bytesOf(keyed));
  EXPECT_EQ(bytesOf(path + ".orig-20261213"), original);
}

TEST_F(ConversionTest, AFailedConversionInPlaceLeavesTheFileAndItsFolderAsTheyWere) {
  const std::string sub = dir.file("shop");
  fs::create_directory(sub);
  const std::string path = sub + "/data.mdb";
  fs::copy_file(indexed, path);
  const std::string original = bytesOf(path);
  // Where the new file would be written stands a folder that is not ours
  // to remove: the conversion cannot write it.
  fs::create_directories(sub + "/data.mdb.converted.converting/x");
  auto done = waybill::convertInPlace(path, "20261213");
  EXPECT_FALSE(done.ok());
  EXPECT_EQ(bytesOf(path), original);
  EXPECT_EQ(folder(sub), (std::vector<std::string>{"data.mdb", "data.mdb.converted.converting"}));
}

// A file the user chose to keep as it is: connections read, every write
// is refused with the reason given, and the file stays byte for byte.
TEST_F(ConversionTest, AReadOnlyBackendRefusesEveryWriteWithItsReason) {
  const std::string before = bytesOf(indexed);
  auto backend = std::make_shared<waybill::JetBackend>(QString::fromStdString(indexed));
  backend->setReadOnly("只读：此数据库由其他程序创建，未转换");
  waybill::StorageError error;
  auto store = waybill::RecordStore::open(backend, error);
  ASSERT_NE(store, nullptr) << error.message.toStdString();
  EXPECT_EQ(store->backend().readOnlyReason(), "只读：此数据库由其他程序创建，未转换");
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 3);
  EXPECT_EQ(store->ADOQuery1()->append({{"姓名", "新寄件人"}}), "只读：此数据库由其他程序创建，未转换");
  EXPECT_EQ(store->ADOQuery2()->changeCurrent({{"城市", "天津"}}), "只读：此数据库由其他程序创建，未转换");
  EXPECT_EQ(store->ADOQuery2()->deleteRow(0), "只读：此数据库由其他程序创建，未转换");
  auto restored = backend->restore(QString::fromStdString(indexed));
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->message, "只读：此数据库由其他程序创建，未转换");
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 3);
  EXPECT_EQ(bytesOf(indexed), before);
}

}  // namespace
