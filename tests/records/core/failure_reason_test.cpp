// Reasons the engine gives, as the windows put them in Chinese.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/jet/database.h"
#include "records/core/FailureReason.h"
#include "records/jetfile/JetSchema.h"

using namespace waybill;

// The engine's own refusal of a data.mdb with a second name, not a copy of
// its words: the Chinese names the file and how many names it has.
TEST(FailureReason, ADatabaseWithTwoHardLinksSaysWhyInChinese) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("data.mdb")).toStdString();
  const std::string other = dir.filePath(QStringLiteral("data-copy.mdb")).toStdString();
  ASSERT_TRUE(jet::Database::create(path, kDatabasePassword, databaseSchema()).ok());
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  auto db = jet::Database::open(path, kDatabasePassword);
  ASSERT_TRUE(db.ok());
  const jet::Status refused = (*db)->append(kRecipientTable, {jet::Value::text("张三")}).status();
  ASSERT_FALSE(refused.ok());
  const QString said = chineseReason(QString::fromStdString(refused.message()));
  EXPECT_TRUE(said.startsWith(QStringLiteral("数据库“") + QString::fromStdString(path) + QStringLiteral("”有 2 个名字")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("hard links"))) << said.toStdString();
}

// How a file of another program differs, in the engine's words, is said in
// Chinese beneath the question whether to convert it.
TEST(FailureReason, HowAFileOfAnotherProgramDiffersIsSaidInChinese) {
  QTemporaryDir dir;
  std::vector<jet::ColumnSpec> textColumns, extraColumn;
  for (const std::string& c : recipientColumns()) {
    textColumns.push_back({c, jet::ColumnType::kText, 255});
    extraColumn.push_back({c, jet::ColumnType::kMemo});
  }
  extraColumn.push_back({"生日", jet::ColumnType::kDateTime});
  struct Case {
    const char* file;
    std::vector<jet::ColumnSpec> inr;
    std::string english;
    QString chinese;
  };
  const Case cases[] = {
      {"text.mdb", textColumns, "the column 姓名 of table inr is not the program's", "表 inr 的列 姓名 不是本程序的类型。"},
      {"extra.mdb", extraColumn, "the columns of table inr are not the program's, in its order",
       "表 inr 的列与本程序的不同（多出或缺少列，或次序不同）。"},
  };
  for (const Case& c : cases) {
    std::vector<jet::TableSpec> tables = databaseSchema();
    tables[1].columns = c.inr;
    const std::string path = dir.filePath(QString::fromUtf8(c.file)).toStdString();
    ASSERT_TRUE(jet::Database::create(path, kDatabasePassword, tables).ok());
    auto db = jet::Database::open(path, kDatabasePassword, {.readOnly = true});
    ASSERT_TRUE(db.ok());
    const std::string why = schemaMismatch(**db);
    EXPECT_EQ(why, c.english);
    EXPECT_EQ(chineseReason(QString::fromStdString(why)), c.chinese) << c.file;
  }
  EXPECT_EQ(chineseReason(QStringLiteral("the table inr has indexes")), QStringLiteral("表 inr 带有索引。"));
}
