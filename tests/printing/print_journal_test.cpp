// The print journal's file: entries and their filters, a job's result per
// sheet, pruning, a damaged file set aside, and a journal that survives
// the printing process being killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "sheets/PrintJournal.h"

using namespace waybill;

namespace {

JournalPage sheet(const QString& name, const QString& waybill) {
  JournalPage p;
  p.table = "inr";
  p.name = name;
  p.waybillNo = waybill;
  p.mobile = "138";
  p.address = "杭州市";
  p.recipient = {{"姓名", name}, {"运单号", waybill}};
  p.sender = {{"寄件人", "王芳"}};
  return p;
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.filePath("journal.sqlite");
    QString error;
    journal = PrintJournal::open(path, error);
    ASSERT_TRUE(journal) << error.toStdString();
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<PrintJournal> journal;
};

QStringList names(const std::vector<JournalEntry>& entries) {
  QStringList out;
  for (const JournalEntry& e : entries) out << e.row.name;
  return out;
}

TEST_F(Journal, ListsNewestFirstAndFiltersLiterally) {
  const qint64 a = journal->beginJob({"TPdForm", 9, "CUPS-PDF", true});
  journal->addPage(a, 1, sheet("张%伟", "SF100"));
  journal->addPage(a, 2, sheet("李_娜", "SF200"));
  journal->addPage(a, 3, sheet("王芳", "YT300"));
  journal->endJob(a, 7, kJobPending);
  const qint64 b = journal->beginJob({"TDdForm", 1, "/tmp/x.pdf", false});
  journal->addPage(b, 1, sheet("Zhang Wei", "SF101"));
  journal->endJob(b, 0, kJobCompleted);

  auto all = journal->entries({});
  EXPECT_EQ(names(all), (QStringList{"Zhang Wei", "王芳", "李_娜", "张%伟"}));
  EXPECT_EQ(all[1].where.window, "TPdForm");
  EXPECT_EQ(all[1].where.templateNumber, 9);
  EXPECT_EQ(all[1].page, 3);
  EXPECT_EQ(all[1].row.recipient, (JournalValues{{"姓名", "王芳"}, {"运单号", "YT300"}}));
  // The sender is kept once per job and read back for every sheet.
  EXPECT_EQ(all[1].row.sender, (JournalValues{{"寄件人", "王芳"}}));
  EXPECT_EQ(all[1].result, "pending");

  struct Case {
    const char* what;
    JournalFilter filter;
    QStringList expected;
  };
  const QDate today = QDate::currentDate();
  const std::vector<Case> cases = {
      {"% is a character", {.name = "%"}, {"张%伟"}},
      {"_ is a character", {.name = "_"}, {"李_娜"}},
      {"Latin case folds", {.name = "zhang"}, {"Zhang Wei"}},
      {"waybill part", {.waybillNo = "SF1"}, {"Zhang Wei", "张%伟"}},
      {"template", {.templateNumber = 9}, {"王芳", "李_娜", "张%伟"}},
      {"today", {.day = today}, {"Zhang Wei", "王芳", "李_娜", "张%伟"}},
      {"yesterday", {.day = today.addDays(-1)}, {}},
      {"all at once", {.day = today, .templateNumber = 1, .name = "wei", .waybillNo = "101"}, {"Zhang Wei"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(journal->entries(c.filter)), c.expected) << c.what;
}

TEST_F(Journal, ASheetThePrinterFinishedIsCompletedInAJobThatWasThenCancelled) {
  const qint64 job = journal->beginJob({"TPdForm", 9, "CUPS-PDF", true});
  for (int page = 1; page <= 3; ++page) journal->addPage(job, page, sheet(QString::number(page), ""));
  journal->endJob(job, 12, kJobPending);
  journal->updateResult(job, kJobAborted, 2);
  QStringList results;
  for (const JournalEntry& e : journal->entries({})) results << e.result;
  EXPECT_EQ(results, (QStringList{"aborted", "completed", "completed"}));
  auto r = journal->jobResult(job);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pagesSent, 3);
  EXPECT_EQ(r->pagesCompleted, 2);
  EXPECT_EQ(r->queueJob, 12);
}

TEST_F(Journal, OldJobsArePrunedAfterTheDaysKept) {
  EXPECT_EQ(journal->keepDays(), 180);
  const qint64 job = journal->beginJob({"TPdForm", 9, "CUPS-PDF", true});
  journal->addPage(job, 1, sheet("张伟", ""));
  journal->endJob(job, 0, kJobCompleted);
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(journal->prune(180, now.addDays(179)), 0);
  EXPECT_EQ(journal->entries({}).size(), 1u);
  EXPECT_EQ(journal->prune(180, now.addDays(181)), 1);
  EXPECT_TRUE(journal->entries({}).empty());
  journal->setKeepDays(30);
  journal->setKeepDays(0);  // at least a day
  EXPECT_EQ(journal->keepDays(), 1);
}

TEST(JournalFile, ADamagedFileIsSetAsideWithAMessageAndANewOneBegun) {
  QTemporaryDir dir;
  const QString path = dir.filePath("journal.sqlite");
  for (const QByteArray& damage : {QByteArray(8192, 'x'), QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff')}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damage);
    f.close();
    QString error;
    auto journal = PrintJournal::open(path, error);
    ASSERT_TRUE(journal) << error.toStdString();
    ASSERT_TRUE(journal->notice());
    EXPECT_TRUE(journal->notice()->contains("打印记录文件已损坏")) << journal->notice()->toStdString();
    // The damaged file is kept as it was, beside the new journal.
    const QStringList aside = QDir(dir.path()).entryList({"journal.sqlite.damaged-*"});
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(dir.filePath(aside.last()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damage);
    kept.close();
    QFile::remove(kept.fileName());
    const qint64 job = journal->beginJob({"TPdForm", 9, "CUPS-PDF", true});
    journal->addPage(job, 1, sheet("张伟", ""));
    journal->endJob(job, 0, kJobCompleted);
    EXPECT_EQ(journal->entries({}).size(), 1u);
    EXPECT_FALSE(journal->lastError());
  }
}

// A batch printed by `waybill print` is killed half-way: what it committed
// is there, sheet after sheet, and the file is sound.
TEST(JournalFile, SurvivesThePrintingProcessBeingKilled) {
  QTemporaryDir dir;
  const QString db = dir.filePath("data.mdb");
  QProcess make;
  make.start(JET, {"create", db});
  ASSERT_TRUE(make.waitForFinished());
  QStringList lines;
  for (int i = 0; i < 30000; ++i)
    lines << QStringLiteral(R"(["收件人%1","杭州","","","杭州市文三路%1号","138%1","","","","SF%1",""])").arg(i);
  make.start(JET, {"append", db, "inr", "--password", "531864297305"});
  make.write(lines.join('\n').toUtf8());
  make.closeWriteChannel();
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  QProcess print;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  print.setProcessEnvironment(env);
  print.start(WAYBILL, {"print", "--window", "TPdForm", "--template", "9", "--pdf", dir.filePath("out.pdf"), "--db", db});
  ASSERT_TRUE(print.waitForStarted());
  const QString path = dir.filePath("waybill/print-journal.sqlite");
  // Killed once some hundreds of sheets are committed, as a reader beside
  // the writer sees them (a plain read-only connection: opening the
  // journal itself would write, and wait for the writer).
  auto committed = [&path] {
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 100);
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM pages", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
  };
  for (int tries = 0; tries < 600 && committed() < 300; ++tries) QThread::msleep(20);
  ASSERT_EQ(print.state(), QProcess::Running) << "the print ended before it could be killed";
  ::kill(pid_t(print.processId()), SIGKILL);
  print.waitForFinished();
  ASSERT_EQ(print.exitStatus(), QProcess::CrashExit);

  QString error;
  auto journal = PrintJournal::open(path, error);
  ASSERT_TRUE(journal) << error.toStdString();
  EXPECT_FALSE(journal->notice());
  auto entries = journal->entries({});
  ASSERT_GE(entries.size(), 100u);
  ASSERT_LT(entries.size(), 30000u);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int page = int(entries.size() - i);
    ASSERT_EQ(entries[i].page, page);
    ASSERT_EQ(entries[i].row.name, QStringLiteral("收件人%1").arg(page - 1));
  }
  EXPECT_EQ(entries.front().result, "pending");  // never ended
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
