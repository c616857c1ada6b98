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
