// The commands without a window: a day's work from a script.  Each prints
// the program's message and exits 0, or 1 with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "platform/fs/replacement_file.h"
#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "records/core/RecordStorage.h"
#include "records/server/PgBackend.h"
#include "records/server/PgConnection.h"
#include "tests/app/CutDatabase.h"
#include "tests/support/PgCluster.h"
#include "tests/support/Files.h"
#include "tests/support/PdfTools.h"

using pdftools::run;
using namespace waybill;

namespace {

struct Outcome {
  int status;
  QString output;  // standard output, then standard error
  QString out, err;
};

QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& b) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(b);
}

// The names in a folder, hidden ones too.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.filePath("data.mdb");
    ASSERT_TRUE(jet::Database::create(db.toStdString(), kDatabasePassword, databaseSchema()).ok());
    run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_orders.py", dir.path()});
  }
  Outcome waybill(QStringList args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    return command(args << "--db" << db, env);
  }
  // A command as given, without --db.
  Outcome command(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(WAYBILL, args);
    p.waitForFinished(120000);
    Outcome o;
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    o.output = o.out + o.err;
    return o;
  }
  Outcome printPdf(const QString& pdf) {
    return waybill({"print", "--window", "TPdForm", "--template", "9", "--pdf", pdf});
  }
  // The commands that read every recipient and write nothing into
  // data.mdb, with their messages on standard output as the windows say
  // them: an export, a backup and a batch printed to a PDF.
  struct ReadingCommand {
    QStringList args;
    const char* done;
    const char* failed;
  };
  std::vector<ReadingCommand> readingCommands() {
    return {{{"export", dir.filePath("list")}, "数据导出成功！", "数据导出失败！"},
            {{"backup", dir.filePath("safe")}, "数据备份成功！", "数据备份失败，请重新备份！"},
            {{"print", "--window", "TPdForm", "--template", "9", "--pdf", dir.filePath("batch.pdf")}, "", ""}};
  }
  int rows(const char* table) {
    auto d = jet::Database::open(db.toStdString(), kDatabasePassword, {.readOnly = true});
    return int((*d)->selectAllText(table)->rows());
  }
  QTemporaryDir dir;
  QString db;
};

}  // namespace

TEST_F(Headless, ImportExportBackupAndRestoreDoWhatTheWindowDoes) {
  struct Step {
    QStringList args;
    int status;
    const char* message;
  } steps[] = {
      {{"import", dir.filePath("orders.xls")}, 0, "批量导入EXCEL成功！"},
      {{"import", dir.filePath("no-quantity.xls")}, 1, "批量导入EXCEL失败！"},
      {{"import", dir.filePath("two-names.xls")}, 1, "more than one column titled \"姓名\" (columns 1, 12)"},
      {{"export", dir.filePath("list")}, 0, "数据导出成功！"},
      {{"backup", dir.filePath("safe")}, 0, "数据备份成功！"},
      {{"restore", dir.filePath("not-a-sheet.xls")}, 1, "数据恢复失败，请重新恢复！"},
      {{"restore", dir.filePath("safe.bak")}, 0, "数据恢复成功！"},
  };
  for (const Step& s : steps) {
    Outcome o = waybill(s.args);
    EXPECT_EQ(o.status, s.status) << s.args.join(' ').toStdString() << "\n" << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(QString::fromUtf8(s.message))) << o.output.toStdString();
  }
  EXPECT_EQ(rows("excel"), 2);  // the failed import left the list
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("list.xls")));
  EXPECT_EQ(waybill({"backup"}).status, 2);  // no file: the usage
}

// A shop that moved to a server: its data.mdb copied over once, then every
// command on the server by --server as on the file by --db.
TEST_F(Headless, TheCommandsWorkOnAServerAsOnTheFile) {
  testpg::Cluster& cluster = testpg::shared();
  ASSERT_TRUE(cluster.ok()) << cluster.why();
  const std::string database = cluster.newDatabase();
  const QString url = QString::fromStdString(cluster.uri(database));
  ASSERT_EQ(waybill({"import", dir.filePath("orders.xls")}).status, 0);

  Outcome copied = command({"copy-to-server", url, "--db", db});
  EXPECT_EQ(copied.status, 0) << copied.output.toStdString();
  EXPECT_TRUE(copied.out.contains("已复制到服务器") && copied.out.contains("excel 2 条")) << copied.output.toStdString();
  Outcome again = command({"copy-to-server", url, "--db", db});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.output.contains("复制到服务器失败！") && again.output.contains("not empty")) << again.output.toStdString();

  EXPECT_EQ(command({"import", dir.filePath("orders.xls"), "--server", url}).status, 0);
  StorageError error;
  auto server = waybill::server::PgBackend(url).open(StorageAccess::kReadOnly, error);
  ASSERT_TRUE(server) << error.message.toStdString();
  Selection imported;
  ASSERT_FALSE(server->snapshot(Query::all("excel"), imported));
  EXPECT_EQ(imported.rowCount(), 2u);  // an import replaces the imported list, on a server too

  // The print is journalled on the server, with this computer's name, and
  // in no journal file of the user's.
  const QString pdf = dir.filePath("batch.pdf");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  Outcome printed = command({"print", "--window", "TPedForm", "--template", "9", "--pdf", pdf, "--server", url}, env);
  EXPECT_EQ(printed.status, 0) << printed.output.toStdString();
  EXPECT_TRUE(run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\b")));
  auto journal = waybill::server::PgConnection::open(url, error);
  ASSERT_TRUE(journal) << error.message.toStdString();
  auto sheets = journal->run(
      "SELECT count(*), min(j.computer), min(j.form), min(j.result), count(DISTINCT p.row_key) FROM journal_pages p"
      " JOIN journal_jobs j ON j.id = p.job",
      {}, error);
  ASSERT_TRUE(sheets) << error.message.toStdString();
  QStringList journalled;
  for (int c = 0; c < 5; ++c) journalled << QString::fromUtf8(PQgetvalue(sheets->get(), 0, c));
  EXPECT_EQ(journalled, QStringList({"2", QSysInfo::machineHostName(), "TPedForm", "completed", "2"}));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("xdg/waybill/print-journal.sqlite")));

  EXPECT_EQ(command({"backup", dir.filePath("server"), "--server", url}).status, 0);
  EXPECT_TRUE(run("mdb-export", {dir.filePath("server.bak"), "excel"}).contains("张伟"));
  EXPECT_EQ(command({"restore", dir.filePath("server.bak"), "--server", url}).status, 0);
  EXPECT_EQ(command({"export", dir.filePath("list"), "--server", url, "--db", db}).status, 2);  // one or the other
}

// A backup never replaces what it must not: a read-only backup, a folder,
// a pipe; and a full disk leaves the last backup as it was.
TEST_F(Headless, ABackupThatCannotBeMadeSaysSoAndLeavesTheOldOne) {
  QDir(dir.path()).mkpath("out/kept.bak");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("out/pipe.bak")).constData(), 0644), 0);
  const QString readOnly = dir.filePath("out/ro.bak");
  writeBytes(readOnly, "the backup of last week");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  struct Case {
    QString name;  // as typed: ".bak" is added
    const char* reason;
  } cases[] = {
      {dir.filePath("out/ro"), "read-only"},
      {dir.filePath("out/kept"), "folder"},
      {dir.filePath("out/pipe"), "pipe"},
  };
  for (const Case& c : cases) {
    Outcome o = waybill({"backup", c.name});
    EXPECT_EQ(o.status, 1) << c.name.toStdString() << "\n" << o.output.toStdString();
    EXPECT_EQ(o.out, QStringLiteral("数据备份失败，请重新备份！\n")) << o.output.toStdString();
    EXPECT_TRUE(o.err.contains(c.reason)) << o.err.toStdString();
  }
  EXPECT_EQ(bytes(readOnly), QByteArray("the backup of last week"));
  EXPECT_EQ(QFileInfo(readOnly).permissions() & QFile::WriteOwner, 0);
  EXPECT_TRUE(QFileInfo(dir.filePath("out/kept.bak")).isDir());
  EXPECT_EQ(namesIn(dir.filePath("out")), (QStringList{"kept.bak", "pipe.bak", "ro.bak"}));

  testfiles::SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const QString onDisk = QString::fromStdString(disk.file("today"));
  ASSERT_EQ(waybill({"backup", onDisk}).status, 0);
  const QByteArray before = bytes(onDisk + ".bak");
  // The next backup has grown past the room left.
  {
    auto d = jet::Database::open(db.toStdString(), kDatabasePassword);
    ASSERT_TRUE((*d)->begin().ok());
    const std::vector<jet::Value> row(11, jet::Value::text(std::string(200, 'x')));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE((*d)->append("inr", row).ok());
    ASSERT_TRUE((*d)->commit().ok());
  }
  disk.fill(4096);
  Outcome full = waybill({"backup", onDisk});
  EXPECT_EQ(full.status, 1) << full.output.toStdString();
  EXPECT_EQ(full.out, QStringLiteral("数据备份失败，请重新备份！\n"));
  EXPECT_TRUE(full.err.contains("the disk is full")) << full.err.toStdString();
  EXPECT_EQ(bytes(onDisk + ".bak"), before);
  EXPECT_EQ(namesIn(QString::fromStdString(disk.path())), (QStringList{"filler", "today.bak"}));
}

// A pipe is no spreadsheet: refused at once, instead of waiting for a
// writer.  The list stays as it was.
TEST_F(Headless, AnImportOfAPipeOrADeviceFailsAtOnce) {
  ASSERT_EQ(waybill({"import", dir.filePath("orders.xls")}).status, 0);
  const QString pipe = dir.filePath("orders-pipe.xls");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
  for (const QString& source : {pipe, QStringLiteral("/dev/null")}) {
    Outcome o = waybill({"import", source});
    EXPECT_EQ(o.status, 1) << o.output.toStdString();
    EXPECT_EQ(o.out, QStringLiteral("批量导入EXCEL失败！\n"));
    EXPECT_TRUE(o.err.contains("not a file but a pipe, socket or device")) << o.err.toStdString();
  }
  EXPECT_EQ(rows("excel"), 2);
}

// The window says that an export failed and why; the command prints the
// same message, and the reason on standard error.
TEST_F(Headless, AFailedExportSaysWhyAndLeavesAnOldListAlone) {
  const QString readOnly = dir.filePath("kept.xls");
  writeBytes(readOnly, "last week's list");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  struct Case {
    QString name;
    const char* reason;
  } cases[] = {
      {dir.filePath("kept"), "read-only"},
      {dir.filePath("no/such/folder/list"), "does not exist"},
      {dir.filePath("folder.xls"), "folder"},
  };
  QDir(dir.path()).mkpath("folder.xls");
  for (const Case& c : cases) {
    Outcome o = waybill({"export", c.name});
    EXPECT_EQ(o.status, 1) << c.name.toStdString() << "\n" << o.output.toStdString();
    QString reason;
    for (const QString& line : o.err.split('\n'))
      if (line.startsWith("waybill: ")) reason = line.mid(9);
    ASSERT_FALSE(reason.isEmpty()) << o.err.toStdString();
    EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
    EXPECT_EQ(o.out, "数据导出失败！\n");
  }
  EXPECT_EQ(bytes(readOnly), QByteArray("last week's list"));
}

// `waybill print --pdf` replaces the PDF whole, or leaves it as it was.
TEST_F(Headless, PrintingToAPdfReplacesItWholeOrNotAtAll) {
  QDir(dir.path()).mkpath("pdf/real");
  const QString pdf = dir.filePath("pdf/sheet.pdf");
  writeBytes(pdf, "an old PDF");
  ::chmod(QFile::encodeName(pdf).constData(), 0640);
  Outcome o = printPdf(pdf);
  ASSERT_EQ(o.status, 0) << o.output.toStdString();
  EXPECT_EQ(pdftools::pageCount(pdf), 1);
  EXPECT_EQ(QFileInfo(pdf).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                              QFile::ReadGroup);
  // Through a link: the file it names is replaced, the link stays.
  ASSERT_EQ(::symlink("real/linked.pdf", QFile::encodeName(dir.filePath("pdf/link.pdf")).constData()), 0);
  ASSERT_EQ(printPdf(dir.filePath("pdf/link.pdf")).status, 0);
  EXPECT_TRUE(QFileInfo(dir.filePath("pdf/link.pdf")).isSymLink());
  EXPECT_EQ(pdftools::pageCount(dir.filePath("pdf/real/linked.pdf")), 1);
  // Refused: a read-only PDF.
  const QByteArray good = bytes(pdf);
  ::chmod(QFile::encodeName(pdf).constData(), 0444);
  Outcome refused = printPdf(pdf);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.contains("read-only")) << refused.err.toStdString();
  EXPECT_EQ(bytes(pdf), good);
  EXPECT_EQ(namesIn(dir.filePath("pdf")), (QStringList{"link.pdf", "real", "sheet.pdf"}));
  EXPECT_EQ(namesIn(dir.filePath("pdf/real")), QStringList{"linked.pdf"});

  // A full disk: the PDF there stays whole.
  testfiles::SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const QString onDisk = QString::fromStdString(disk.file("sheet.pdf"));
  ASSERT_EQ(printPdf(onDisk).status, 0);
  const QByteArray before = bytes(onDisk);
  for (std::size_t room : {std::size_t{0}, std::size_t{4096}}) {
    disk.fill(room);
    Outcome full = printPdf(onDisk);
    EXPECT_EQ(full.status, 1) << room << ": " << full.output.toStdString();
    EXPECT_TRUE(full.err.contains("the disk is full")) << full.err.toStdString();
    EXPECT_EQ(bytes(onDisk), before) << room;
    EXPECT_EQ(pdftools::pageCount(onDisk), 1);
    EXPECT_EQ(namesIn(QString::fromStdString(disk.path())), (QStringList{"filler", "sheet.pdf"}));
    ::unlink(disk.file("filler").c_str());
  }
}

// Every start clears the temporaries that a run which died while writing
// left beside the database, and nothing else.
TEST_F(Headless, StartingClearsTheTemporariesOfADeadRunBesideTheDatabase) {
  QDir(dir.path()).mkpath("out");
  // Held by a writer that is alive: this test.
  auto live = atomicfile::ReplacementFile::create(dir.filePath("being-written.xls").toStdString());
  ASSERT_TRUE(std::holds_alternative<atomicfile::ReplacementFile>(live));
  const QString liveName =
      QFileInfo(QString::fromStdString(std::get<atomicfile::ReplacementFile>(live).tempPath())).fileName();
  const QStringList commands[] = {
      {"backup", dir.filePath("out/safe")},
      {"print", "--window", "TPdForm", "--template", "9", "--pdf", dir.filePath("out/sheet.pdf")},
  };
  for (const QStringList& args : commands) {
    writeBytes(dir.filePath(".wbtmp-d1ed00"), "half a backup");
    writeBytes(dir.filePath(".other-program.tmp"), "not ours");
    Outcome o = waybill(args);
    ASSERT_EQ(o.status, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".wbtmp-d1ed00"))) << args.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(liveName))) << args.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".other-program.tmp")));
  }
}

// `waybill print` prints a shop's own template by its number, from the
// user's template folder; a number with no template there is refused.
TEST_F(Headless, PrintingAShopsOwnTemplateByItsNumber) {
  const QString folder = dir.filePath("data/waybill/templates");
  QDir().mkpath(folder);
  QFile f(folder + "/mine.wbt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("waybill-template 1\ncaption 我的\npage 1500 x 1000\nband 300 x 560\nslot S 姓名 40 40 200 22\n");
  f.close();
  {
    auto d = std::move(jet::Database::open(db.toStdString(), kDatabasePassword)).value();
    std::vector<jet::Value> sender(12, jet::Value::text(""));
    sender[0] = jet::Value::text("Alice");
    ASSERT_TRUE(d->append("outr", sender).ok());
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("data"));
  const QString pdf = dir.filePath("mine.pdf");
  Outcome o = waybill({"print", "--window", "TDdForm", "--template", "101", "--pdf", pdf}, env);
  ASSERT_EQ(o.status, 0) << o.output.toStdString();
  EXPECT_TRUE(run("pdftotext", {pdf, "-"}).contains("Alice"));
  EXPECT_TRUE(run("pdfinfo", {pdf}).contains("425.197 x 283.465 pts"));
  o = waybill({"print", "--window", "TDdForm", "--template", "102", "--pdf", pdf}, env);
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.err.contains("--template is 1 to 36, or one of the shop's own from 101")) << o.err.toStdString();
}

// `waybill print --number-from` gives each sheet of a batch the next number:
// on paper (the label's text and its barcode), in the rows of data.mdb and
// in the message; rows that have a number are left alone unless told, and
// kept, are not printed again.
TEST_F(Headless, PrintingABatchNumbersItsSheetsAndRows) {
  struct Case {
    const char* what;
    QStringList options;
    std::vector<std::string> before;  // 运单号 of the five rows
    int status;
    const char* says;  // text the output contains
    std::vector<std::string> after;   // 运单号 of the five rows
  } cases[] = {
      {"S10", {"--number-from", "EA123456785CN"}, {"", "", "", "", ""}, 0,
       "已为 5 条记录编号：EA123456785CN 至 EA123456825CN。",
       {"EA123456785CN", "EA123456799CN", "EA123456808CN", "EA123456811CN", "EA123456825CN"}},
      {"numbered rows refused", {"--number-from", "EA123456785CN"}, {"", "SF1001", "", "SF1003", ""}, 1,
       "有 2 条记录已有运单号", {"", "SF1001", "", "SF1003", ""}},
      {"numbered rows kept", {"--number-from", "EA123456785CN", "--keep-numbers"}, {"", "SF1001", "", "SF1003", ""},
       0, "已为 3 条记录编号：EA123456785CN 至 EA123456808CN。",
       {"EA123456785CN", "SF1001", "EA123456799CN", "SF1003", "EA123456808CN"}},
      {"renumbered by twos", {"--number-from", "YT0099", "--number-step", "2", "--renumber"},
       {"", "SF1001", "", "SF1003", ""}, 0, "已为 5 条记录编号：YT0099 至 YT0107。",
       {"YT0099", "YT0101", "YT0103", "YT0105", "YT0107"}},
      {"too few digits", {"--number-from", "97"}, {"", "", "", "", ""}, 1, "不够用", {"", "", "", "", ""}},
      {"a wrong check digit", {"--number-from", "EA123456784CN"}, {"", "", "", "", ""}, 1,
       "第 11 位应为 5（EA123456785CN）", {"", "", "", "", ""}},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto d = std::move(jet::Database::open(db.toStdString(), kDatabasePassword)).value();
      ASSERT_TRUE(d->clear("inr").ok());
      for (int i = 0; i < 5; ++i) {
        std::vector<jet::Value> row(11, jet::Value::text(""));
        row[0] = jet::Value::text("收件人" + std::to_string(i + 1));
        row[4] = jet::Value::text("杭州市文一路" + std::to_string(i + 1) + "号");
        row[9] = jet::Value::text(c.before[size_t(i)]);
        ASSERT_TRUE(d->append("inr", row).ok());
      }
    }
    const QString pdf = dir.filePath(QString::fromUtf8(c.what) + ".pdf");
    const Outcome o = waybill(QStringList{"print", "--window", "TPrdForm", "--pdf", pdf} + c.options, env);
    EXPECT_EQ(o.status, c.status) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(QString::fromUtf8(c.says))) << o.output.toStdString();
    auto d = std::move(jet::Database::open(db.toStdString(), kDatabasePassword, {.readOnly = true})).value();
    auto stored = d->selectAllText("inr");
    std::vector<std::string> after;
    for (size_t r = 0; r < stored->rows(); ++r) after.emplace_back(stored->value(r, 9));
    EXPECT_EQ(after, c.after);
    if (c.status != 0) {
      EXPECT_FALSE(QFileInfo::exists(pdf));
      continue;
    }
    // Each label carries its row's number in its barcodes.
    // (The text layer of the figures under the bars does not keep their
    // digits: the barcode reader is the check.)
    // Rows that keep their number are not printed again: every sheet of
    // the tray takes the next form's number.
    QStringList want;
    for (size_t i = 0; i < c.after.size(); ++i)
      if (c.before[i].empty() || c.after[i] != c.before[i]) want << QString::fromStdString(c.after[i]);
    EXPECT_EQ(pdftools::barcodes(pdf), want);
  }
}

TEST_F(Headless, NumberingOptionsNeedABatchAndAFirstNumber) {
  const QStringList refused[] = {
      {"print", "--window", "TRddForm", "--pdf", "x.pdf", "--number-from", "YT1"},
      {"print", "--window", "TPrdForm", "--pdf", "x.pdf", "--renumber"},
      {"print", "--window", "TPrdForm", "--pdf", "x.pdf", "--number-from", "YT1", "--renumber", "--keep-numbers"},
      {"print", "--window", "TPrdForm", "--pdf", "x.pdf", "--number-from", "YT1", "--number-step", "zwei"},
  };
  for (const QStringList& args : refused) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome o = waybill(args);
    EXPECT_EQ(o.status, 2) << o.output.toStdString();
    EXPECT_TRUE(o.err.contains("--number-from NUMBER")) << o.err.toStdString();
  }
}

// --merge: one recipient's orders import as one parcel, said on the way,
// from the list's own .xls (written by xlwt) and from a CSV through a
// mapping; without it every order is a row.
TEST_F(Headless, ImportMergeMakesOneParcelOfOneRecipientsOrders) {
  const QString xls = dir.filePath("list.xls"), csv = dir.filePath("orders.csv");
  run("/usr/bin/python3",
      {"-c",
       "import sys, xlwt\n"
       "wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Sheet1')\n"
       "rows = [['姓名', '城市', '收件单位', '邮编', '地址', '手机', '电话', '内件品名', '数量', '运单号', '备注'],\n"
       "        ['张三', '杭州', '', '', '西湖区文三路1号', '13800138000', '', '茶叶', '2', '', ''],\n"
       "        ['李四', '', '', '', '宁波市海曙区中山路2号', '13900139000', '', '书', '1', '', ''],\n"
       "        ['张三', '', '', '310012', '浙江省杭州市西湖区文三路1号', '', '', '茶杯', '', '', '']]\n"
       "for r, row in enumerate(rows):\n"
       "    for c, v in enumerate(row): ws.write(r, c, v)\n"
       "wb.save(sys.argv[1])\n",
       xls});
  writeBytes(csv,
             "收货人姓名,联系手机,收货地址,宝贝标题,宝贝总数量\n"
             "王五,13700137000,广州市天河区体育西路3号,鞋,1\n"
             "王五,+86 137 0013 7000,广东省广州市天河区体育西路3号,袜子,2\n"
             "王五,13700137000,广州天河区体育西路3号,鞋,1\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  struct Case {
    QStringList args;
    const char* says;  // empty: nothing merged
    int rows;
  } cases[] = {
      {{"import", xls, "--merge"}, "合并：2 条订单合并为 1 个包裹\n", 2},
      {{"import", xls}, "", 3},
      {{"import", csv, "--merge"}, "合并：3 条订单合并为 1 个包裹\n", 1},
      {{"import", csv}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome o = waybill(c.args, env);
    EXPECT_EQ(o.status, 0) << o.output.toStdString();
    EXPECT_EQ(o.out.contains("合并："), *c.says != 0) << o.out.toStdString();
    if (*c.says) EXPECT_TRUE(o.out.contains(QString::fromUtf8(c.says))) << o.out.toStdString();
    EXPECT_TRUE(o.out.endsWith("批量导入EXCEL成功！\n")) << o.out.toStdString();
    EXPECT_EQ(rows("excel"), c.rows);
  }
  // The CSV merged once more, read back: the counts added, the goods once each.
  ASSERT_EQ(waybill({"import", csv, "--merge"}, env).status, 0);
  auto d = jet::Database::open(db.toStdString(), kDatabasePassword, {.readOnly = true});
  auto snap = (*d)->selectAllText("excel");
  ASSERT_EQ(snap->rows(), 1u);
  EXPECT_EQ(snap->value(0, 8), "4");
  EXPECT_EQ(snap->value(0, 7), "鞋、袜子");
}

// A day from a script: a platform's export imported through the mapping
// proposed for it (printed), a user's mapping remembered for the next file
// with those titles, the imported orders printed with numbers, and the
// shipping file pairing each order number with the number printed for it.
TEST_F(Headless, OrdersInThroughAMappingAndTheirWaybillNumbersBackOut) {
  run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_platform_orders.py", dir.path()});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  const QString proposed =
      "导入设置：姓名=收货人姓名,地址=收货地址,手机=联系手机,内件品名=宝贝标题,数量=宝贝总数量,备注=买家留言,订单编号=订单编号";
  Outcome o = waybill({"import", dir.filePath("taobao.xls")}, env);
  EXPECT_EQ(o.status, 0) << o.output.toStdString();
  EXPECT_EQ(o.out, proposed + "\n批量导入EXCEL成功！\n");
  // The user's own choice, on the .xlsx's second sheet, is kept for those
  // titles and used by the next import that gives none.
  const QString chosen = "姓名=收货人姓名,地址=收货地址,手机=联系手机,订单编号=订单编号";
  o = waybill({"import", dir.filePath("taobao.xlsx"), "--sheet", "订单", "--map", chosen}, env);
  EXPECT_EQ(o.status, 0) << o.output.toStdString();
  o = waybill({"import", dir.filePath("taobao.xls")}, env);
  EXPECT_EQ(o.out, "导入设置：" + chosen + "\n批量导入EXCEL成功！\n");
  EXPECT_EQ(rows("excel"), 3);
  // Refused, saying why, and the list left as it was.
  struct Refused {
    QStringList args;
    int status;
    const char* says;
  } refused[] = {
      {{"--sheet", "发货"}, 1, "没有工作表“发货”（有：说明、订单）"},
      {{"--map", "名字=收货人姓名"}, 2, "“名字”不是导入列表的列"},
      {{"--sheet", "订单", "--map", "姓名=收件人,地址=收货地址"}, 1, "第 2 行的标题里没有“收件人”"},
  };
  for (const Refused& r : refused) {
    o = waybill(QStringList{"import", dir.filePath("taobao.xlsx")} + r.args, env);
    EXPECT_EQ(o.status, r.status) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(QString::fromUtf8(r.says))) << o.output.toStdString();
    EXPECT_EQ(rows("excel"), 3);
  }

  o = waybill({"print", "--window", "TPerdForm", "--pdf", dir.filePath("labels.pdf"), "--number-from", "EA123456785CN"},
              env);
  EXPECT_EQ(o.status, 0) << o.output.toStdString();
  o = waybill({"shipping-export", dir.filePath("ship.csv"), "--courier", "EMS"}, env);
  EXPECT_EQ(o.status, 0) << o.output.toStdString();
  EXPECT_TRUE(o.out.startsWith("发货单已导出 3 条订单。")) << o.out.toStdString();
  const QString csv = run("/usr/bin/python3", {"-c", "import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8-sig')): print('|'.join(r))",
                                               dir.filePath("ship.csv")});
  EXPECT_EQ(csv, "订单编号|物流公司|运单号|收货人姓名|联系手机\n"
                 "547971358919361808|EMS|EA123456785CN|张伟|13800138000\n"
                 "547971358919361809|EMS|EA123456799CN|李娜|13912345678-1234\n"
                 "547971358919361810|EMS|EA123456808CN|王芳|13912345679\n");
  // On paper, each label carries the number that went back with its order.
  EXPECT_EQ(pdftools::barcodes(dir.filePath("labels.pdf")), QStringList({"EA123456785CN", "EA123456799CN", "EA123456808CN"}));
  // Without --courier, the courier is the one last printed from the
  // imported list; a label names none, so here there is none to take.
  o = waybill({"shipping-export", dir.filePath("ship2.xlsx")}, env);
  EXPECT_EQ(o.status, 2) << o.output.toStdString();
}

// A data.mdb cut short keeps a third of its recipients on the pages that
// are left.  What reads them all (an export, a batch, a backup) fails and
// says why, instead of reporting success over a third of the list.
TEST_F(Headless, ADatabaseCutShortIsNotExportedPrintedOrBackedUpAsIfWhole) {
  ASSERT_GT(apptest::addRecipientsAndCutShort(db.toStdString()), 0);
  for (const ReadingCommand& c : readingCommands()) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Outcome o = waybill(c.args);
    EXPECT_EQ(o.status, 1) << o.output.toStdString();
    EXPECT_TRUE(o.out.contains(QString::fromUtf8(c.failed))) << o.output.toStdString();
    EXPECT_TRUE(o.err.contains("truncated")) << o.err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("list.xls")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("safe.bak")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("batch.pdf")));
}

// What a command prints on standard output is part of its work: when that
// cannot be written (a full disk; /dev/full here), it fails and says so.
TEST_F(Headless, ACommandWhoseOutputCannotBeWrittenFails) {
  writeBytes(dir.filePath("pasted.txt"), "张三 13800138000 广东省深圳市南山区科技园1号\n");
  const QStringList commands[] = {
      {"recognize", dir.filePath("pasted.txt")},
      {"export", dir.filePath("list"), "--db", db},
  };
  for (const QStringList& args : commands) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(WAYBILL, args);
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("standard output")) << err.toStdString();
  }
}

// Reading commands leave data.mdb as they found it, so they work where it
// may not be written: a write-protected file in a write-protected folder
// (for a user), or a read-only mount (which holds for root too).
TEST_F(Headless, ReadingCommandsWorkOnAReadOnlyDatabase) {
  testfiles::SmallDisk disk(1024 * 1024);
  const bool root = ::geteuid() == 0;
  if (root && !disk.mounted()) GTEST_SKIP() << "root ignores file permissions, and " << disk.why();
  const QString folder = root ? QString::fromStdString(disk.path()) : dir.filePath("ro");
  QDir().mkpath(folder);
  const QString readOnly = folder + "/data.mdb";
  {
    ASSERT_TRUE(jet::Database::create(readOnly.toStdString(), kDatabasePassword, databaseSchema()).ok());
    auto d = std::move(jet::Database::open(readOnly.toStdString(), kDatabasePassword)).value();
    std::vector<jet::Value> row(11, jet::Value::text(""));
    row[0] = jet::Value::text("张三");
    ASSERT_TRUE(d->append("inr", row).ok());
  }
  const QByteArray before = bytes(readOnly);
  if (root) {
    ASSERT_TRUE(disk.makeReadOnly());
  } else {
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  }
  db = readOnly;
  for (const ReadingCommand& c : readingCommands()) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Outcome o = waybill(c.args);
    EXPECT_EQ(o.status, 0) << o.output.toStdString();
    EXPECT_TRUE(o.out.contains(QString::fromUtf8(c.done))) << o.output.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("list.xls")));
  EXPECT_EQ(pdftools::pageCount(dir.filePath("batch.pdf")), 1);
  EXPECT_EQ(bytes(readOnly), before);
  if (!root) ::chmod(QFile::encodeName(folder).constData(), 0755);
}
