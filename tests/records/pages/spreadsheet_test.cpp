// The import page, "数据导出" and the data menu, on real files: spreadsheets
// written by xlwt, exports read back by xlrd, ssconvert and our own reader,
// backups compared byte for byte and checked by the jet tool.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableWidget>
#include <unistd.h>

#include "platform/jet/database.h"
#include "platform/xls/reader.h"
#include "records/pages/ImportSettings.h"
#include "records/jetfile/JetSchema.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;
using pdftools::run;

namespace {

const Row kOldRow = {"旧名单", "", "", "", "", "", "", "", "", "", ""};

QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Dump {
  QString sheet;
  std::vector<Row> rows;
  bool allText = true;
};
// The first sheet as xlrd reads it: every non-empty cell must be text.
Dump xlrdDump(const QString& path) {
  QString out = run("/usr/bin/python3", {SOURCE_DIR "/tests/records/xls_dump.py", path});
  QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
  Dump d;
  d.sheet = o["name"].toString();
  QJsonArray rows = o["rows"].toArray(), kinds = o["kinds"].toArray();
  for (int r = 0; r < rows.size(); ++r) {
    Row row;
    for (int c = 0; c < rows[r].toArray().size(); ++c) {
      row.push_back(rows[r].toArray()[c].toString().toStdString());
      int kind = kinds[r].toArray()[c].toInt();
      if (kind != 1 && kind != 0) d.allText = false;
    }
    d.rows.push_back(row);
  }
  return d;
}

}  // namespace

class SpreadsheetTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    files = dir.filePath("files");
    QDir().mkpath(files);
    QString out = run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_orders.py", files});
    ASSERT_TRUE(QFileInfo::exists(files + "/orders.xls")) << out.toStdString();
  }
  void importFrom(const QString& path) {
    window->button("SpeedButton5")->click();  // Excel导入
    edit("Edit22")->setText(path);
    click("SpeedButton22");
  }
  QString files;
};

TEST_F(SpreadsheetTest, AnImportReplacesTheListByTheSheetsRowsFoundByTitle) {
  seed("outr", {{"晨帆网店", "", "", "", "", "", "", "", "", "", "", ""}, {"另一家店", "", "", "", "", "", "", "", "", "", "", ""}});
  seed("excel", {kOldRow});
  start();
  // Numbers typed as numbers read as a person sees them, a date as a
  // date; the blank row between the orders is no order; blanks around a
  // typed path do not matter.
  const std::vector<Row> want = {
      {"张伟", "杭州", "西湖贸易", "310012", "杭州市西湖区文三路478号", "13800138000", "0571-88886666", "茶叶", "2",
       "268812345678", "2024-03-05"},
      {"Li Na", "上海", "", "010000", "上海市浦东新区世纪大道100号", "13912345678", "", "书籍", "1.5", "SF1234567890",
       "工作日送达"},
  };
  for (int round = 0; round < 2; ++round) {  // a second import does not double the list
    importFrom("  " + files + "/orders.xls ");
    EXPECT_EQ(messages(), QStringList{"批量导入EXCEL成功！"});
    EXPECT_EQ(stored("excel"), want);
    EXPECT_EQ(store->ADOQuery3()->rowCount(), 2);
    EXPECT_EQ(window->pages()->currentWidget(), window->importPage());
  }
  // The senders are narrowed to the remembered one, which is current.
  EXPECT_EQ(store->ADOQuery1()->rowCount(), 1);
  EXPECT_EQ(store->ADOQuery1()->field("姓名"), "晨帆网店");
  EXPECT_EQ(store->ADOQuery1()->query().column, "姓名");
}

TEST_F(SpreadsheetTest, AFailedImportLeavesTheListAsItWas) {
  seed("excel", {kOldRow});
  start();
  const QByteArray before = bytes(dbPath);
  // A file that is not the list's own asks for its columns first; here the
  // user cancels, and nothing is said or changed.
  int asked = 0;
  window->importPage()->runSettings = [&](QDialog*) {
    ++asked;
    return int(QDialog::Rejected);
  };
  struct Case {
    QString path;
    QString message;  // none: the settings were asked
  } cases[] = {
      {files + "/no-quantity.xls", {}},
      {files + "/other-sheet.xls", {}},
      {files + "/not-a-sheet.xls", {}},
      {files + "/missing.xls", "批量导入EXCEL失败！\n文件“" + files + "/missing.xls”不存在。"},
      {"   ", "请正确选择相关路径！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const int askedBefore = asked;
    importFrom(c.path);
    EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    EXPECT_EQ(asked, askedBefore + (c.message.isEmpty() ? 1 : 0));
    EXPECT_EQ(stored("excel"), std::vector<Row>{kOldRow});
    EXPECT_EQ(store->ADOQuery3()->rowCount(), 1);
  }
  EXPECT_EQ(bytes(dbPath), before);
}

// A failed import says why under its message, in Chinese, whatever layer
// found the fault: the file reader, or the columns chosen.
TEST_F(SpreadsheetTest, AFailedImportSaysWhyInChinese) {
  seed("excel", {kOldRow});
  start();
  window->importPage()->runSettings = [](QDialog*) { return int(QDialog::Accepted); };
  auto write = [&](const QString& name, const QByteArray& content) {
    QFile f(files + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  };
  // Titles without a name or an address: nothing to fill 姓名 from.
  const QString untitled = write("untitled.csv", "城市,手机\n杭州,13800138000\n");
  const QString zip = write("orders.xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'));
  // A picture saved under a list's name: printable first bytes, then data.
  const QString picture = write("orders.csv", QByteArray("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13));
  struct Case {
    QString path, reason;
  } cases[] = {
      {untitled, "没有选择填入“姓名”的列"},
      {zip, "“" + zip + "”已损坏，读不出来。"},
      {picture, "“" + picture + "”既不是 Excel 工作簿，也不是文本名单（CSV、TXT）。"},
      {files + "/gone.xlsx", "文件“" + files + "/gone.xlsx”不存在。"},
      // The list's own eleven titles, 姓名 twice: not read from the first.
      {files + "/two-names.xls", "表里不止一列的标题是“姓名”（第 1, 12 列），不知道该导入哪一列；请删去多余的那一列，或改掉它的标题。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    importFrom(c.path);
    EXPECT_EQ(messages(), QStringList{"批量导入EXCEL失败！\n" + c.reason});
    EXPECT_EQ(stored("excel"), std::vector<Row>{kOldRow});
  }
}

TEST_F(SpreadsheetTest, ThePageChoosesAFileSearchesAndDeletesLikeTheRecipientPage) {
  start();
  window->button("SpeedButton5")->click();
  dialogs.fileNames.push_back(files + "/orders.xls");
  click("SpeedButton21");
  EXPECT_EQ(edit("Edit22")->text(), files + "/orders.xls");
  EXPECT_EQ(dialogs.fileDialogTitles, QStringList{"请选择相应的Excel文件"});
  EXPECT_EQ(dialogs.fileDialogFilters,
            QStringList{"Excel 或 CSV (*.xls *.xlsx *.csv *.txt);;Excel 97-2003 (*.xls);;Excel 工作簿 (*.xlsx);;"
                        "CSV (*.csv);;文本文件 (*.txt);;所有文件 (*)"});
  click("SpeedButton21");  // cancelled: the path stays
  EXPECT_EQ(edit("Edit22")->text(), files + "/orders.xls");
  click("SpeedButton22");
  messages();
  // With 姓名 and 运单号 both filled, the last filled box decides.
  type("Edit23", "张伟");
  type("Edit33", "SF");
  click("SpeedButton23");
  ASSERT_EQ(store->ADOQuery3()->rowCount(), 1);
  EXPECT_EQ(store->ADOQuery3()->field("姓名"), "Li Na");
  click("SpeedButton24");  // 刷新
  EXPECT_EQ(store->ADOQuery3()->rowCount(), 2);
  EXPECT_TRUE(edit("Edit23")->text().isEmpty());
  selectRows("DBGridEh3", {0});
  trigger("N188");
  EXPECT_EQ(messages(), QStringList{"确定要删除选中的记录？"});
  ASSERT_EQ(stored("excel").size(), 1u);
  EXPECT_EQ(stored("excel")[0][0], "Li Na");
}

TEST_F(SpreadsheetTest, AnExportWritesTheRecipientListAsItStandsAsTextCells) {
  seed("inr", {{"张伟", "杭州", "西湖贸易", "010000", "杭州市西湖区文三路478号", "13800138000", "0571-88886666", "茶叶",
                "2", "000123", ""},
               {"李娜", "上海", "", "200120", "上海市浦东新区", "13912345678", "", "书籍", "1", "", "易碎"},
               {"张强", "北京", "", "100020", "北京市朝阳区", "13700001111", "", "", "", "", ""}});
  start();
  // A search narrows the list; a hidden column is still written; the
  // export shows the recipient page from any other.
  type("Edit20", "张");
  click("SpeedButton19");
  ASSERT_EQ(store->ADOQuery2()->rowCount(), 2);
  window->recipientPage()->grid()->setColumnShown(1, false);
  window->pages()->setCurrentWidget(window->senderPage());
  dialogs.fileNames.push_back(dir.filePath("客户.XLS"));
  window->button("SpeedButton6")->click();
  EXPECT_EQ(messages(), QStringList{"数据导出成功！"});
  EXPECT_EQ(window->pages()->currentWidget(), window->recipientPage());
  const QString file = dir.filePath("客户.XLS");  // no second extension
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(store->ADOQuery2()->currentRow(), 1);  // walked to the end

  std::vector<Row> want = {{"姓名", "城市", "收件单位", "邮编", "地址", "手机", "电话", "内件品名", "数量", "运单号", "备注"}};
  want.push_back(stored("inr")[0]);
  want.push_back(stored("inr")[2]);
  Dump d = xlrdDump(file);
  EXPECT_EQ(d.sheet, "Sheet1");
  EXPECT_TRUE(d.allText);
  EXPECT_EQ(d.rows, want);
  // Gnumeric reads the same, and so does our own reader.
  QString csv = dir.filePath("export.csv");
  run("ssconvert", {"--export-type=Gnumeric_stf:stf_csv", file, csv});
  QString text = QString::fromUtf8(bytes(csv));
  EXPECT_TRUE(text.contains("张伟,杭州,西湖贸易,010000,杭州市西湖区文三路478号,13800138000,0571-88886666,茶叶,2,000123"))
      << text.toStdString();
  auto sheet = xls::readSheet(file.toStdString(), "Sheet1");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  for (size_t r = 0; r < want.size(); ++r) EXPECT_EQ(sheet->row(r), want[r]) << r;
}

TEST_F(SpreadsheetTest, AnExportOfAnEmptyListHasTheTitlesAndOfTooLongAListNothing) {
  start();
  dialogs.fileNames.push_back(dir.filePath("empty"));
  window->button("SpeedButton6")->click();
  EXPECT_EQ(messages(), QStringList{"数据导出成功！"});
  EXPECT_EQ(xlrdDump(dir.filePath("empty.xls")).rows.size(), 1u);
  // One row more than a sheet holds under its titles: nothing is written.
  {
    auto db = jet::Database::open(dbPath.toStdString(), kDatabasePassword);
    ASSERT_TRUE((*db)->begin().ok());
    std::vector<jet::Value> v(11, jet::Value::text("x"));
    for (int i = 0; i < 65536; ++i) ASSERT_TRUE((*db)->append("inr", v).ok());
    ASSERT_TRUE((*db)->commit().ok());
  }
  click("SpeedButton20");  // 刷新
  ASSERT_EQ(store->ADOQuery2()->rowCount(), 65536);
  dialogs.fileNames.push_back(dir.filePath("long.xls"));
  window->button("SpeedButton6")->click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "提示");
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kStop);
  EXPECT_TRUE(dialogs.shown[0].text.startsWith("数据导出失败！\n列表有 65536 条记录")) << dialogs.shown[0].text.toStdString();
  EXPECT_TRUE(dialogs.shown[0].text.contains("65535")) << dialogs.shown[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("long.xls")));
}

// An export that cannot write its file says why under its message, in
// Chinese.
TEST_F(SpreadsheetTest, AFailedExportSaysWhyInChinese) {
  seed("inr", {{"张伟", "杭州", "", "", "", "", "", "", "", "", ""}});
  start();
  // A folder the program may not write in: one without write permission,
  // or, for root, whom permissions do not stop, sysfs.
  QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (::geteuid() == 0) locked = "/sys/kernel";
  ASSERT_TRUE(QFileInfo(locked).isDir());
  struct Case {
    QString chosen, reason;
  } cases[] = {
      {locked + "/list", "没有在文件夹“" + locked + "”里写文件的权限。"},
      {dir.filePath("no/such/folder/list"), "文件夹“" + dir.filePath("no/such/folder") + "”不存在。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    dialogs.fileNames.push_back(c.chosen);
    window->button("SpeedButton6")->click();
    EXPECT_EQ(messages(), QStringList{"数据导出失败！\n" + c.reason});
    EXPECT_FALSE(QFileInfo::exists(c.chosen + ".xls"));
  }
}

TEST_F(SpreadsheetTest, ABackupIsTheDatabaseByteForByteUnderItsName) {
  seed("inr", {{"张伟", "杭州", "", "", "", "", "", "", "", "", ""}});
  start();
  struct Case {
    QString chosen, written;
  } cases[] = {{dir.filePath("备份"), dir.filePath("备份.bak")},
               {dir.filePath("again.BAK"), dir.filePath("again.BAK")},
               {dir.filePath("备份"), dir.filePath("备份.bak")}};  // replaced without asking
  for (const Case& c : cases) {
    dialogs.fileNames.push_back(c.chosen);
    trigger("N1");
    EXPECT_EQ(messages(), QStringList{"数据备份成功！"});
    EXPECT_EQ(bytes(c.written), bytes(dbPath));
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("again.BAK.bak")));
  dialogs.fileNames.push_back(dir.filePath("no/such/folder/x"));
  trigger("N1");
  EXPECT_EQ(messages(), QStringList{"数据备份失败，请重新备份！\n文件夹“" + dir.filePath("no/such/folder") + "”不存在。"});
  trigger("N1");  // cancelled: nothing
  EXPECT_TRUE(messages().isEmpty());
}

// A data.mdb that lost rows (cut short, or a count its pages do not hold)
// is not backed up as if whole: the window says why, in Chinese.
TEST_F(SpreadsheetTest, ABackupOfADatabaseThatLostRowsFailsAndSaysWhy) {
  std::vector<Row> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back({"收件人" + std::to_string(i), "杭州", "", "", std::string(600, 'a'), "", "", "", "", "", ""});
  seed("inr", rows);
  start();
  uint32_t definition = 0, lastPage = 0;
  {
    auto d = std::move(jet::Database::open(dbPath.toStdString(), kDatabasePassword, {.readOnly = true})).value();
    definition = d->table("inr")->tdefPage;
    ASSERT_TRUE(d->scan("inr", [&](const jet::RowId& id, std::vector<jet::Value>&) {
                   lastPage = std::max(lastPage, id.page);
                   return true;
                 }).ok());
  }
  // One recipient more than the table holds, as the definition counts them.
  QFile f(dbPath);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(qint64(definition) * jet::format::kPageSize + jet::format::kTdefRowCountOffset));
  const char count[4] = {61, 0, 0, 0};
  ASSERT_EQ(f.write(count, 4), 4);
  f.flush();
  dialogs.fileNames.push_back(dir.filePath("备份"));
  trigger("N1");
  EXPECT_EQ(messages(), QStringList{"数据备份失败，请重新备份！\n数据库“" + dbPath + "”已损坏：表 inr 应有 61 行，只读得出 60 行。"});
  // The last page of the table cut off.
  ASSERT_TRUE(f.resize(qint64(lastPage) * jet::format::kPageSize));
  f.close();
  dialogs.fileNames.push_back(dir.filePath("备份"));
  trigger("N1");
  EXPECT_EQ(messages(), QStringList{"数据备份失败，请重新备份！\n“" + dbPath + "”不完整，已损坏。"});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("备份.bak")));
}

TEST_F(SpreadsheetTest, ARestoreRefusesWhatIsNoDatabaseOfTheProgramAndLeavesDataMdbAlone) {
  seed("inr", {{"张伟", "杭州", "", "", "", "", "", "", "", "", ""}});
  start();
  const QByteArray before = bytes(dbPath);
  QFile text(dir.filePath("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a database\n");
  text.close();
  QString foreign = dir.filePath("foreign.mdb");
  QFile::copy(SOURCE_DIR "/tests/fixtures/jet/V2000_test.mdb", foreign);
  // A copy of the database whose last page (the recipients' rows) is
  // overwritten at its start: it opens, but does not pass the check.
  QString damaged = dir.filePath("damaged.bak");
  QByteArray copy = before;
  copy.replace(copy.size() - 4096, 4, "\xff\xff\xff\xff");
  QFile out(damaged);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(copy);
  out.close();
  ASSERT_TRUE(jet::Database::open(damaged.toStdString(), kDatabasePassword, {.readOnly = true}).ok());
  int status = -1;
  run(JET_TOOL, {"check", "--password", kDatabasePassword, damaged}, &status);
  ASSERT_EQ(status, 1) << "the damage went unnoticed by the jet tool";
  const QString missing = dir.filePath("missing.mdb");
  struct Case {
    QString chosen, reason;
  } cases[] = {
      {text.fileName(), "“" + text.fileName() + "”不是 Access 数据库。"},
      {foreign, "“" + foreign + "”的密码不对，不是本程序的数据库。"},
      {damaged, "“" + damaged + "”已损坏。"},
      {missing, "“" + missing + "”不存在或不是文件。"},
  };
  for (const auto& [chosen, reason] : cases) {
    SCOPED_TRACE(chosen.toStdString());
    dialogs.fileNames.push_back(chosen);
    trigger("N2");
    EXPECT_EQ(messages(), QStringList{"数据恢复失败，请重新恢复！\n" + reason});
    EXPECT_EQ(bytes(dbPath), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(store->ADOQuery2()->rowCount(), 1);  // still connected
  }
  // A good backup, but data.mdb is in the middle of a change (a journal
  // lies beside it): refused after the connections were closed, which
  // open again.
  dialogs.fileNames.push_back(dir.filePath("good"));
  trigger("N1");
  messages();
  QFile journal(dbPath + "-journal");
  ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
  journal.close();
  dialogs.fileNames.push_back(dir.filePath("good.bak"));
  trigger("N2");
  EXPECT_EQ(messages(), QStringList{"数据恢复失败，请重新恢复！\n数据库“" + dbPath + "”有一次没做完的修改，请重新打开本程序一次，再试。"});
  EXPECT_EQ(bytes(dbPath), before);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 1);
  QFile::remove(dbPath + "-journal");
}

TEST_F(SpreadsheetTest, ARestoreReplacesDataMdbByTheBackupAndEndsTheProgram) {
  seed("inr", {{"备份时的收件人", "", "", "", "", "", "", "", "", "", ""}});
  start();
  dialogs.fileNames.push_back(dir.filePath("day"));
  trigger("N1");
  messages();
  const QByteArray backup = bytes(dir.filePath("day.bak"));
  seed("inr", {{"备份后的收件人", "", "", "", "", "", "", "", "", "", ""}});
  dialogs.fileNames.push_back(dir.filePath("day.bak"));
  trigger("N2");
  EXPECT_EQ(messages(), QStringList{"数据恢复成功！"});
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(bytes(dbPath), backup);
  EXPECT_EQ(stored("inr"), (std::vector<Row>{{"备份时的收件人", "", "", "", "", "", "", "", "", "", ""}}));
  int status = -1;
  QString out = run(JET_TOOL, {"check", "--password", kDatabasePassword, dbPath}, &status);
  EXPECT_EQ(status, 0) << out.toStdString();
  // Every connection was let go, the batch windows' too.
  EXPECT_FALSE(store->ADOQuery2()->isOpen());
  EXPECT_FALSE(window->TPdForm()->recipients()->isOpen());
  EXPECT_FALSE(window->thermalWindows()[3]->recipients()->isOpen());
}

// A shop platform's order export: "导入设置" proposes its columns, shows the
// orders as they will import, imports them in the user's choice, and
// remembers that choice for the next export with the same titles, in
// another format, on another sheet.
TEST_F(SpreadsheetTest, APlatformExportImportsThroughImportSettingsAndTheChoiceIsRemembered) {
  run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_platform_orders.py", files});
  seed("excel", {kOldRow});
  start();
  window->importPage()->setRememberedMappings(dir.filePath("mappings.json"));
  QStringList mappings, firstNames, notes;
  int round = 0;
  window->importPage()->runSettings = [&](QDialog* d) {
    auto* settings = qobject_cast<ImportSettings*>(d);
    EXPECT_TRUE(settings);
    if (!settings) return int(QDialog::Rejected);
    EXPECT_EQ(settings->windowTitle(), "导入设置");
    // The .xlsx opens on its notes sheet; its orders are on the second.
    if (round == 1) settings->chooseSheet(1);
    mappings << settings->mapping().text();
    firstNames << (settings->preview()->item(0, 0) ? settings->preview()->item(0, 0)->text() : QString());
    notes << settings->note();
    // The buyer's message is not wanted in 备注 this time.
    if (round == 0) settings->setSources("备注", {});
    ++round;
    return int(QDialog::Accepted);
  };
  importFrom(files + "/taobao.xls");
  EXPECT_EQ(messages(), QStringList{"批量导入EXCEL成功！"});
  EXPECT_EQ(mappings.value(0),
            "姓名=收货人姓名,地址=收货地址,手机=联系手机,内件品名=宝贝标题,数量=宝贝总数量,备注=买家留言,订单编号=订单编号");
  EXPECT_EQ(firstNames.value(0), "张伟");
  EXPECT_TRUE(notes.value(0).contains("标题在第 2 行")) << notes.value(0).toStdString();
  const std::vector<Row> want = {
      // the file has no cities: each is read from its address
      {"张伟", "广州", "", "510180", "广东省 广州市 越秀区 人民路1号", "13800138000", "", "茶叶", "2", "", "订单编号:547971358919361808"},
      {"李娜", "杭州", "", "", "浙江省 杭州市 西湖区 文三路478号", "13912345678-1234", "", "书籍", "1", "", "订单编号:547971358919361809"},
      {"王芳", "上海", "", "200120", "上海市 浦东新区 世纪大道100号", "13912345679", "", "鞋", "3", "", "订单编号:547971358919361810"},
  };
  EXPECT_EQ(stored("excel"), want);
  EXPECT_EQ(store->ADOQuery3()->rowCount(), 3);

  importFrom(files + "/taobao.xlsx");
  EXPECT_EQ(messages(), QStringList{"批量导入EXCEL成功！"});
  EXPECT_EQ(mappings.value(1), "姓名=收货人姓名,地址=收货地址,手机=联系手机,内件品名=宝贝标题,数量=宝贝总数量,订单编号=订单编号");
  // The order numbers in text cells whole; the one the file holds as a
  // number, rounded, is pointed out before the import.
  EXPECT_TRUE(notes.value(1).contains("第 4 行“订单编号”")) << notes.value(1).toStdString();
  EXPECT_FALSE(notes.value(0).contains("舍入"));
  std::vector<Row> got = stored("excel");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[2], want[2]);
  EXPECT_NE(got[1][10], want[1][10]);
}

// A file whose columns are chosen, with two titled 姓名: both are offered
// by their place and neither is taken on its own, so the import asks
// rather than filling the names from the first (empty) one.
TEST_F(SpreadsheetTest, TwoColumnsOfOneTitleAreBothOfferedAndNeitherIsChosenForTheUser) {
  seed("excel", {kOldRow});
  start();
  window->importPage()->setRememberedMappings(dir.filePath("mappings.json"));
  int round = 0;
  window->importPage()->runSettings = [&](QDialog* d) {
    auto* settings = qobject_cast<ImportSettings*>(d);
    EXPECT_TRUE(settings);
    if (!settings) return int(QDialog::Rejected);
    EXPECT_EQ(settings->mapping().sources.count("姓名"), 0u) << settings->mapping().text().toStdString();
    for (const char* offered : {"姓名（第1列）", "姓名（第11列）"}) {
      const auto boxes = settings->findChildren<QComboBox*>();
      EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](QComboBox* b) { return b->findText(offered) >= 0; }))
          << offered;
    }
    if (round++ == 1) settings->setSources("姓名", {"姓名（第11列）"});
    return int(QDialog::Accepted);
  };
  importFrom(files + "/two-names-no-quantity.xls");
  EXPECT_EQ(messages(), QStringList{"批量导入EXCEL失败！\n没有选择填入“姓名”的列"});
  EXPECT_EQ(stored("excel"), std::vector<Row>{kOldRow});
  importFrom(files + "/two-names-no-quantity.xls");
  EXPECT_EQ(messages(), QStringList{"批量导入EXCEL成功！"});
  std::vector<Row> got = stored("excel");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0], "张伟");
  EXPECT_EQ(got[1][0], "李娜");
}

// A CSV whose encoding was guessed wrong shows so in the preview, and is
// read right once the user picks the other.
TEST_F(SpreadsheetTest, AWrongEncodingShowsInThePreviewAndIsCorrectedThere) {
  run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_platform_orders.py", files});
  start();
  window->importPage()->setRememberedMappings(dir.filePath("mappings.json"));
  QStringList seen;
  window->importPage()->runSettings = [&](QDialog* d) {
    auto* settings = qobject_cast<ImportSettings*>(d);
    auto firstName = [settings] {
      auto* item = settings->preview()->item(0, 0);
      return item ? item->text() : QString();
    };
    seen << firstName();
    settings->chooseEncoding(xls::TextEncoding::kUtf8);
    seen << firstName();
    settings->chooseEncoding(xls::TextEncoding::kGb18030);
    seen << firstName();
    return int(QDialog::Accepted);
  };
  importFrom(files + "/split-gbk.csv");
  EXPECT_EQ(messages(), QStringList{"批量导入EXCEL成功！"});
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0], "赵强");
  EXPECT_NE(seen[1], "赵强");  // read as UTF-8, the GBK bytes are no name
  EXPECT_EQ(seen[2], "赵强");
  ASSERT_EQ(stored("excel").size(), 2u);
  EXPECT_EQ(stored("excel")[0][0], "赵强");
  EXPECT_EQ(stored("excel")[0][4], "广东省广州市天河区体育西路1号");
}

// "导出发货单" from the import grid's context menu: the courier asked (the
// list of couriers offered), the file chosen, and the orders with waybill
// numbers written, the others counted; "数据导出" offers .xlsx after .xls.
TEST_F(SpreadsheetTest, TheShippingFileAndAnXlsxExportFromTheWindow) {
  seed("excel", {{"张伟", "", "", "", "杭州市文三路478号", "13800138000", "", "茶叶", "2", "EA123456785CN",
                  "订单编号:547971358919361808 尽快发货"},
                 {"李娜", "", "", "", "上海市世纪大道100号", "13912345678", "", "书籍", "1", "", "订单编号:547971358919361809"},
                 {"王芳", "", "", "", "广州市体育西路1号", "13700137000", "", "鞋", "1", "SF1001", "老客户"}});
  seed("inr", {{"张伟", "杭州", "", "010000", "杭州市文三路478号", "13800138000", "", "", "", "", ""}});
  start();
  window->button("SpeedButton5")->click();  // Excel导入
  QAction* shipping = window->importPage()->findChild<QAction*>("shippingExportAction");
  ASSERT_TRUE(shipping);
  EXPECT_TRUE(shipping->isVisible());
  dialogs.choices.push_back(QString("顺丰"));
  dialogs.fileNames.push_back(dir.filePath("发货.csv"));
  shipping->trigger();
  ASSERT_EQ(dialogs.offered.size(), 1u);
  EXPECT_TRUE(dialogs.offered[0].contains("EMS") && dialogs.offered[0].contains("顺丰"));
  EXPECT_EQ(messages(), QStringList{"发货单已导出 1 条订单。\n1 条订单还没有运单号，未导出。\n1 条记录没有订单编号，未导出。"});
  QFile f(dir.filePath("发货.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF订单编号,物流公司,运单号,收货人姓名,联系手机\r\n"
                                    "547971358919361808,顺丰,EA123456785CN,张伟,13800138000\r\n"));
  // Cancelled at the courier: nothing asked further, nothing written.
  dialogs.choices.push_back(std::nullopt);
  shipping->trigger();
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_TRUE(dialogs.fileDialogTitles.size() == 1);
  // A folder that is not there: the failure, and why, in Chinese; nothing written.
  dialogs.choices.push_back(QString("顺丰"));
  dialogs.fileNames.push_back(dir.filePath("no/such/folder/发货.csv"));
  shipping->trigger();
  EXPECT_EQ(messages(), QStringList{"导出发货单失败！\n文件夹“" + dir.filePath("no/such/folder") + "”不存在。"});

  dialogs.fileNames.push_back(dir.filePath("客户.xlsx"));
  window->button("SpeedButton6")->click();  // 数据导出
  EXPECT_EQ(messages(), QStringList{"数据导出成功！"});
  EXPECT_EQ(dialogs.fileDialogFilters.back(), "Excel 97-2003 (*.xls);;Excel 工作簿 (*.xlsx)");
  const QString read = run("/usr/bin/python3", {"-c", "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                      "print(ws['A2'].value, ws['D2'].value, ws['D2'].data_type)",
                                                dir.filePath("客户.xlsx")});
  EXPECT_EQ(read.trimmed(), "张伟 010000 s");
}
