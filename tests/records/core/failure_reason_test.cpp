// Reasons the file layers and the database engine give, as the windows put
// them in Chinese.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/jet/database.h"
#include "records/core/FailureReason.h"
#include "records/core/Spreadsheet.h"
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

// Reasons as the file layers word them, with what the user reads instead.
// Where two wordings could claim a reason the narrower must win: a workbook
// with a password is no database with a wrong one, and the engine's "the
// database is damaged" names no file.
TEST(FailureReason, TheFileLayersReasonsReadInChinese) {
  const struct {
    const char* reason;
    const char* chinese;
  } cases[] = {
      // Workbooks read for an import.
      {R"("/home/shop/订单.xls" is protected by a password; open it in Excel, remove the password and save it again)",
       "“/home/shop/订单.xls”设了打开密码；请在 Excel 里去掉密码，再保存一次。"},
      {R"("/home/shop/a.xls" holds no Excel workbook (it may be another Office document, such as Word's) (FreeXL error -12))",
       "“/home/shop/a.xls”里没有 Excel 工作簿（可能是 Word 等别的 Office 文档）。"},
      {R"("/home/shop/a.xls" holds text in a character set that cannot be read (FreeXL error -9))",
       "“/home/shop/a.xls”里的文字用了读不了的字符集。"},
      {R"("/home/shop/a.csv" is too large to read as a list)", "“/home/shop/a.csv”太大，读不了。"},
      {R"("/home/shop/a.xlsx" holds a part (xl/sharedStrings.xml) too large to read)", "“/home/shop/a.xlsx”太大，读不了。"},
      {R"("/home/shop/a.xlsx": the sheet "订单" spans 2000000 rows and 20 columns, too large to read)",
       "“/home/shop/a.xlsx”的工作表“订单”有 2000000 行、20 列，太大，读不了。"},
      {R"(not enough memory to read "/home/shop/a.xls" (FreeXL error -2))", "内存不够，读不了“/home/shop/a.xls”。"},
      // Files written whole: an export, a backup, a setting.
      {R"(you may not write "/home/shop/备份.mdb")", "没有写文件“/home/shop/备份.mdb”的权限。"},
      {R"("/media/cd/名单.xls" lies on a disk that cannot be written to)", "“/media/cd/名单.xls”所在的磁盘不能写入。"},
      {R"(cannot write "/home/shop/名单.xls": Input/output error)", "写不了文件“/home/shop/名单.xls”。"},
      // The database engine's own calls, which name a file without quotes.
      {"cannot open /media/u/备份.mdb: Permission denied", "没有读写文件“/media/u/备份.mdb”的权限。"},
      {"cannot open /home/shop/data.mdb for writing: Permission denied", "没有读写文件“/home/shop/data.mdb”的权限。"},
      {"cannot open /media/u/备份.mdb: Input/output error", "读不了文件“/media/u/备份.mdb”。"},
      {"cannot read /media/u/备份.mdb: Input/output error", "读不了文件“/media/u/备份.mdb”。"},
      {"cannot write /home/shop/data.mdb: No space left on device", "磁盘已满，“/home/shop/data.mdb”没有写成。"},
      {"cannot sync /home/shop/data.mdb: Input/output error", "写不了文件“/home/shop/data.mdb”。"},
      {"cannot create /home/shop/data.mdb.tmp: Read-only file system", "写不了文件“/home/shop/data.mdb.tmp”。"},
      {"cannot sync the folder of /home/shop/data.mdb: Input/output error", "写不了文件“/home/shop/data.mdb”所在的文件夹。"},
      {"the database is damaged: table excel owns a page beyond the file end", "数据库已损坏。"},
      {"the database has reached its size limit of 2 GB", "数据库已到 2 GB 的上限，写不下了；请先备份，再删去不再要的记录。"},
      // Reasons the table knew already still read as before.
      {"/home/shop/data.mdb is protected by a password", "“/home/shop/data.mdb”的密码不对，不是本程序的数据库。"},
      {"/media/u/a.mdb is damaged: page 12 is not a data page", "“/media/u/a.mdb”已损坏。"},
      {R"(cannot open "/home/shop/a.xls" (FreeXL error -1))", "读不了文件“/home/shop/a.xls”。"},
      // A reason the table does not know is English, whatever its file is
      // named; one worded in Chinese stays, whatever the names it quotes.
      {R"("/home/shop/订单.xls" is a loop of symbolic links)", R"(文件出错（"/home/shop/订单.xls" is a loop of symbolic links）。)"},
      {"cannot rename /home/shop/数据.mdb.tmp to /home/shop/数据.mdb: Device or resource busy",
       "文件出错（cannot rename /home/shop/数据.mdb.tmp to /home/shop/数据.mdb: Device or resource busy）。"},
      {"“Name”不是导入列表的列（可用：姓名、城市）", "“Name”不是导入列表的列（可用：姓名、城市）"},
      {"文件第 2 行的标题里没有“Tel”（用于“手机”）", "文件第 2 行的标题里没有“Tel”（用于“手机”）"},
  };
  for (const auto& c : cases) {
    const QString said = chineseReason(QString::fromUtf8(c.reason));
    EXPECT_EQ(said, QString::fromUtf8(c.chinese)) << c.reason << "\n  → " << said.toStdString();
  }
}

// The reasons an export gives, not copies of their words: a cell too long
// for an .xls sheet, a folder that is gone, a name that is a folder.
TEST(FailureReason, AnExportsOwnFailuresSayWhyInChinese) {
  QTemporaryDir dir;
  const QStringList titles = {QStringLiteral("姓名"), QStringLiteral("备注")};
  const QString longNote(40000, QChar(u'货'));
  const auto cell = [&](int row, int column) { return row == 1 && column == 1 ? longNote : QStringLiteral("张三"); };
  const QString xls = dir.filePath(QStringLiteral("名单.xls"));
  const auto tooLong = exportTable(titles, 2, cell, xls);
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(chineseReason(*tooLong),
            QStringLiteral("第 3 行 B 列的文字有 40000 个字符，.xls 的一格最多 32,767 个，没有写出文件；请导出为 .xlsx。"))
      << tooLong->toStdString();
  EXPECT_FALSE(QFile::exists(xls));

  const QString gone = dir.filePath(QStringLiteral("不在了"));
  const QString folder = dir.filePath(QStringLiteral("文件夹.xlsx"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    QString path;
    QString chinese;
  } cases[] = {
      {gone + QStringLiteral("/名单.xlsx"), QStringLiteral("文件夹“%1”不存在。").arg(gone)},
      {gone + QStringLiteral("/名单.csv"), QStringLiteral("文件夹“%1”不存在。").arg(gone)},
      {folder, QStringLiteral("“%1”是文件夹，不是文件。").arg(folder)},
  };
  for (const auto& c : cases) {
    const auto refused = exportTable(titles, 1, cell, c.path);
    ASSERT_TRUE(refused) << c.path.toStdString();
    EXPECT_EQ(chineseReason(*refused), c.chinese) << refused->toStdString();
  }
}
