// The print journal: entries and their filters, a job's result per sheet
// and pruning, in its file and on a server alike; of the file, a damaged
// one set aside, one that survives the printing process being killed, and
// one of an older program taken over; of the server (a real one the test
// starts, tests/support/PgCluster.h), two computers sharing one history,
// the shop's role, and a server stopped mid-print.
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
#include <set>

#include "records/core/RecordStorage.h"
#include "records/server/PgBackend.h"
#include "sheets/PrintJournal.h"
#include "sheets/server/ServerJournal.h"
#include "tests/support/PgCluster.h"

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

// The journal in its file.
class JournalOnFile : public ::testing::Test {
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

// What the journal does wherever it is kept: in its file, and on a server
// (a database of its own for each test, in the cluster the test starts).
enum class Store { kFile, kServer };

class Journal : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    QString error;
    if (GetParam() == Store::kFile) {
      journal = PrintJournal::open(dir.filePath("journal.sqlite"), error);
    } else {
      testpg::Cluster& cluster = testpg::shared();
      ASSERT_TRUE(cluster.ok()) << cluster.why();
      journal = server::openServerJournal(QString::fromStdString(cluster.uri(cluster.newDatabase())), error);
    }
    ASSERT_TRUE(journal) << error.toStdString();
  }
  void TearDown() override {
    if (journal) EXPECT_FALSE(journal->lastError()) << journal->lastError()->toStdString();
  }
  QTemporaryDir dir;
  std::unique_ptr<PrintJournal> journal;
};

INSTANTIATE_TEST_SUITE_P(Stores, Journal, ::testing::Values(Store::kFile, Store::kServer),
                         [](const auto& info) { return info.param == Store::kFile ? "File" : "Server"; });

// A job of `pages` drawn and ended as `result`; its id.
qint64 printJob(PrintJournal& journal, const JournalJob& where, const std::vector<JournalPage>& pages,
                const char* result = kJobCompleted, int queueJob = 0) {
  const qint64 job = journal.beginJob(where);
  for (std::size_t i = 0; i < pages.size(); ++i) journal.addPage(job, int(i + 1), pages[i]);
  journal.endJob(job, queueJob, QString::fromLatin1(result));
  return job;
}

QStringList names(const std::vector<JournalEntry>& entries) {
  QStringList out;
  for (const JournalEntry& e : entries) out << e.row.name;
  return out;
}

TEST_P(Journal, ListsNewestFirstAndFiltersLiterally) {
  printJob(*journal, {"TPdForm", 9, "CUPS-PDF", true},
           {sheet("张%伟", "SF100"), sheet("李_娜", "SF200"), sheet("王芳", "YT300")}, kJobPending, 7);
  printJob(*journal, {"TDdForm", 1, "/tmp/x.pdf", false}, {sheet("Zhang Wei", "SF101")});

  auto all = journal->entries({});
  EXPECT_EQ(names(all), (QStringList{"Zhang Wei", "王芳", "李_娜", "张%伟"}));
  EXPECT_EQ(all[1].where.window, "TPdForm");
  EXPECT_EQ(all[1].where.templateNumber, 9);
  EXPECT_EQ(all[1].page, 3);
  EXPECT_EQ(all[1].row.recipient, (JournalValues{{"姓名", "王芳"}, {"运单号", "YT300"}}));
  // The sender is kept once per job and read back for every sheet.
  EXPECT_EQ(all[1].row.sender, (JournalValues{{"寄件人", "王芳"}}));
  EXPECT_EQ(all[1].result, "pending");
  EXPECT_EQ(all[1].computer, PrintJournal::thisComputer());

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
      {"this computer", {.computer = PrintJournal::thisComputer()}, {"Zhang Wei", "王芳", "李_娜", "张%伟"}},
      {"another computer", {.computer = "仓库"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(journal->entries(c.filter)), c.expected) << c.what;
}

// A long journal lists its newest sheets up to the limit, none twice and
// none left out (a server's is read a piece at a time).
TEST_P(Journal, ALongJournalListsItsNewestSheetsUpToTheLimit) {
  std::vector<JournalPage> pages;
  for (int i = 0; i < 12000; ++i) pages.push_back(sheet(QString::number(i), ""));
  printJob(*journal, {"TPdForm", 9, "HP", true}, pages);
  for (int limit : {1, 5000, 5001, 11999, 12000, 20000}) {
    const auto listed = journal->entries({}, limit, PrintJournal::Detail::kListOnly);
    ASSERT_EQ(listed.size(), std::size_t(std::min(limit, 12000))) << limit;
    for (std::size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(listed[i].page, 12000 - int(i)) << limit;
  }
}

TEST_P(Journal, ASheetThePrinterFinishedIsCompletedInAJobThatWasThenCancelled) {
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

TEST_P(Journal, OldJobsArePrunedAfterTheDaysKept) {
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
  // Never ended, and its process is gone: interrupted, not waiting.
  for (const JournalEntry& e : entries) ASSERT_EQ(e.result, "interrupted");
}

// The raw row of a job, read and written past the journal's own calls.
class RawJobs {
 public:
  explicit RawJobs(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db_); }
  ~RawJobs() { sqlite3_close(db_); }
  QString process(qint64 job) const {
    sqlite3_stmt* s = nullptr;
    QString out;
    sqlite3_prepare_v2(db_, "SELECT process FROM jobs WHERE id = ?", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, job);
    if (sqlite3_step(s) == SQLITE_ROW)
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
  }
  void setProcess(qint64 job, const QString& process) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "UPDATE jobs SET process = ? WHERE id = ?", -1, &s, nullptr);
    const QByteArray p = process.toUtf8();
    sqlite3_bind_text(s, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, job);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  }
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

 private:
  sqlite3* db_ = nullptr;
};

QString resultOf(const PrintJournal& journal, qint64 job) {
  auto r = journal.jobResult(job);
  return r ? r->result : QString();
}

// A job still being drawn is named by its process; another program opening
// the journal leaves it waiting while that process runs, and marks it
// interrupted once the process is gone, a pid given again to another
// process (or the same pid after a restart) not being taken for it.
TEST_F(JournalOnFile, AJobIsInterruptedWhenTheProcessDrawingItIsGoneAndOnlyThen) {
  const qint64 drawing = journal->beginJob({"TPdForm", 9, "/tmp/a.pdf", false});
  journal->addPage(drawing, 1, sheet("张伟", ""));
  const qint64 queued = journal->beginJob({"TPdForm", 9, "HP", true});
  journal->addPage(queued, 1, sheet("李娜", ""));
  journal->endJob(queued, 0, kJobPending);  // ended: in no one's hands
  RawJobs raw(path);
  const QString self = raw.process(drawing);
  const QStringList parts = self.split('/');
  ASSERT_EQ(parts.size(), 3) << self.toStdString();
  ASSERT_EQ(parts[1], QString::number(QCoreApplication::applicationPid()));

  // A process that ran and is gone now.
  QProcess gone;
  gone.start("true", {});
  ASSERT_TRUE(gone.waitForFinished());
  const QString goneProcess = QStringList{parts[0], QString::number(gone.processId()), parts[2]}.join('/');

  struct Case {
    const char* what;
    QString process;
    const char* result;
  };
  const Case cases[] = {
      {"this process, still drawing", self, "pending"},
      {"the same pid begun at another time", QStringList{parts[0], parts[1], parts[2] + "1"}.join('/'), "interrupted"},
      {"the same pid and start before a restart", QStringList{"another-boot", parts[1], parts[2]}.join('/'),
       "interrupted"},
      {"a process that has ended", goneProcess, "interrupted"},
      {"a job of an older journal left pending", "lost", "interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raw.exec("UPDATE jobs SET result = 'pending'");
    raw.setProcess(drawing, c.process);
    QString error;
    auto other = PrintJournal::open(path, error);
    ASSERT_TRUE(other) << error.toStdString();
    EXPECT_EQ(resultOf(*other, drawing), c.result);
    EXPECT_EQ(resultOf(*other, queued), "pending");
  }
  // The journal open beside a live drawing waits for it, and asks no
  // queue about it.
  raw.exec("UPDATE jobs SET result = 'pending'");
  raw.setProcess(drawing, self);
  QString error;
  auto other = PrintJournal::open(path, error);
  ASSERT_TRUE(other);
  raw.exec("UPDATE jobs SET result = 'completed' WHERE id != " + QByteArray::number(drawing));
  const PrintJournal::PendingJobs now = other->refreshPending();
  EXPECT_EQ(now.waiting, 1);
  EXPECT_EQ(now.settled, 0);
  EXPECT_EQ(resultOf(*other, drawing), "pending");
  // Ended, it holds no process any more.
  journal->endJob(drawing, 0, kJobCompleted);
  EXPECT_EQ(raw.process(drawing), "");
}

// A journal of the program before jobs named their process and computer:
// its jobs left pending outside any queue are interrupted, those in a
// queue still wait, and every job is this computer's.
TEST_F(JournalOnFile, AnOlderJournalGainsTheProcessAndItsUnfinishedJobsAreInterrupted) {
  const qint64 unfinished = journal->beginJob({"TPdForm", 9, "/tmp/a.pdf", false});
  journal->addPage(unfinished, 1, sheet("张伟", ""));
  const qint64 queued = journal->beginJob({"TPdForm", 9, "HP", true});
  journal->addPage(queued, 1, sheet("李娜", ""));
  journal->endJob(queued, 7, kJobPending);
  journal.reset();
  {
    RawJobs raw(path);
    ASSERT_TRUE(raw.exec("ALTER TABLE jobs DROP COLUMN process"));
    ASSERT_TRUE(raw.exec("ALTER TABLE jobs DROP COLUMN computer"));
  }
  QString error;
  journal = PrintJournal::open(path, error);
  ASSERT_TRUE(journal) << error.toStdString();
  EXPECT_FALSE(journal->notice());
  EXPECT_EQ(resultOf(*journal, unfinished), "interrupted");
  EXPECT_EQ(resultOf(*journal, queued), "pending");
  const auto entries = journal->entries({});
  ASSERT_EQ(entries.size(), 2u);
  for (const JournalEntry& e : entries) EXPECT_EQ(e.computer, PrintJournal::thisComputer());
  EXPECT_EQ(entries[0].row.sender, (JournalValues{{"寄件人", "王芳"}}));
  EXPECT_FALSE(journal->lastError());
}

// The journal on a server: what only a journal shared by a shop's
// computers shows.

// A printer's queue that says every job is done, and remembers what it
// was asked.
class DoneQueue : public report::JobQueue {
 public:
  report::QueueJobStatus status(int job) const override {
    asked.insert(job);
    return {report::QueueJobState::kCompleted, 1};
  }
  mutable std::set<int> asked;
};

class ServerJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cluster.ok()) << cluster.why();
    database = cluster.newDatabase();
    url = QString::fromStdString(cluster.uri(database));
  }
  // The journal of the computer named `computer`.
  std::unique_ptr<PrintJournal> at(const QString& computer, const report::JobQueue& queue = report::cupsQueue()) {
    QString error;
    auto j = server::openServerJournal(url, error, queue, computer);
    EXPECT_TRUE(j) << error.toStdString();
    return j;
  }
  std::string sql(const std::string& statements) { return cluster.sql(database, statements); }

  testpg::Cluster& cluster = testpg::shared();
  std::string database;
  QString url;
};

// Each entry's name and the computer that printed it.
QStringList namesAt(const std::vector<JournalEntry>& entries) {
  QStringList out;
  for (const JournalEntry& e : entries) out << e.row.name + "@" + e.computer;
  return out;
}

// Two computers of a shop: each sees what the other printed, with the
// computer's name, and a "printed already?" at one finds a sheet of the
// other with every value it printed, for a reprint.
TEST_F(ServerJournal, TwoComputersSeeOneHistory) {
  auto front = at("前台"), back = at("仓库");
  ASSERT_TRUE(front && back);
  const qint64 a = printJob(*front, {"TPdForm", 9, "HP", true}, {sheet("张伟", "SF100"), sheet("李娜", "SF200")});
  printJob(*back, {"TDdForm", 1, "/tmp/b.pdf", false}, {sheet("王芳", "EMS300")});

  for (PrintJournal* j : {front.get(), back.get()})
    EXPECT_EQ(namesAt(j->entries({})), (QStringList{"王芳@仓库", "李娜@前台", "张伟@前台"}));
  const auto found = back->entries({.waybillNo = "sf2"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].computer, "前台");
  EXPECT_EQ(found[0].where.destination, "HP");
  EXPECT_EQ(found[0].row.recipient, (JournalValues{{"姓名", "李娜"}, {"运单号", "SF200"}}));
  // Kept once a job, on its first sheet, and read back for the second.
  EXPECT_EQ(found[0].row.sender, (JournalValues{{"寄件人", "王芳"}}));
  // The window's list leaves the values out and fills the chosen ones.
  auto listed = back->entries({.name = "张"}, 100, PrintJournal::Detail::kListOnly);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].row.recipient.empty());
  back->fillValues(listed);
  EXPECT_EQ(listed[0].row.sender, (JournalValues{{"寄件人", "王芳"}}));
  EXPECT_EQ(namesAt(back->entries({.computer = "前台"})), (QStringList{"李娜@前台", "张伟@前台"}));
  auto templates = front->templatesUsed();
  std::sort(templates.begin(), templates.end());
  EXPECT_EQ(templates, (std::vector<std::pair<QString, int>>{{"TDdForm", 1}, {"TPdForm", 9}}));
  auto r = back->jobResult(a);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pagesSent, 2);
  EXPECT_FALSE(front->lastError());
  EXPECT_FALSE(back->lastError());
}

// A computer asks its own printers' queue about its own jobs only, and
// only its own jobs can be interrupted by a process of its own being gone:
// the other computer's process ids mean nothing here.
TEST_F(ServerJournal, EachComputerSettlesItsOwnJobsOnly) {
  auto front = at("前台"), back = at("仓库");
  ASSERT_TRUE(front && back);
  struct Job {
    PrintJournal* at;
    int queueJob;  // 0: still being drawn
    qint64 id = 0;
  } jobs[] = {{front.get(), 0}, {front.get(), 11}, {back.get(), 0}, {back.get(), 22}};
  for (Job& j : jobs) {
    j.id = j.at->beginJob({"TPdForm", 9, "HP", true});
    j.at->addPage(j.id, 1, sheet("张伟", ""));
    if (j.queueJob) j.at->endJob(j.id, j.queueJob, kJobPending);
  }
  // The drawing processes are gone (a pid of no process now).
  ASSERT_EQ(sql("UPDATE journal_jobs SET process = 'x/999999999/1' WHERE process <> ''"), "");
  DoneQueue queue;
  auto again = at("前台", queue);
  ASSERT_TRUE(again);
  const PrintJournal::PendingJobs settled = again->refreshPending();
  EXPECT_EQ(settled.settled, 1);  // its queued job; the drawn one was interrupted on opening
  EXPECT_EQ(settled.waiting, 0);
  EXPECT_EQ(queue.asked, (std::set<int>{11}));
  auto result = [&](const Job& j) { return again->jobResult(j.id)->result; };
  EXPECT_EQ(result(jobs[0]), "interrupted");
  EXPECT_EQ(result(jobs[1]), "completed");
  EXPECT_EQ(result(jobs[2]), "pending");
  EXPECT_EQ(result(jobs[3]), "pending");
}

// The program's tables made on an empty database include the journal's,
// so the shop's role is granted them at once; under that role the journal
// does all it does, and may not make tables it is missing.
TEST_F(ServerJournal, TheShopsRoleKeepsTheJournalAndMakesNoTables) {
  StorageError opened;
  ASSERT_TRUE(server::PgBackend(url).open(StorageAccess::kReadWrite, opened)) << opened.message.toStdString();
  QFile file(QStringLiteral(SOURCE_DIR "/tools/server-role.sql"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string statements = file.readAll().toStdString();
  const std::string grant = "GRANT CONNECT ON DATABASE waybill ";
  statements.replace(statements.find(grant), grant.size(), "GRANT CONNECT ON DATABASE " + database + " ");
  ASSERT_EQ(sql(statements), "");

  url = QString::fromStdString(cluster.uri(database, "waybill_shop", "change-me"));
  auto journal = at("前台");
  ASSERT_TRUE(journal);
  const qint64 job = journal->beginJob({"TPdForm", 9, "HP", true});
  ASSERT_GT(job, 0) << journal->lastError().value_or("").toStdString();
  journal->addPage(job, 1, sheet("张伟", "SF1"));
  journal->endJob(job, 5, kJobPending);
  journal->updateResult(job, kJobCompleted, 1);
  journal->setKeepDays(30);
  EXPECT_EQ(journal->keepDays(), 30);
  EXPECT_EQ(journal->entries({}).size(), 1u);
  EXPECT_EQ(journal->prune(30, QDateTime::currentDateTime().addDays(31)), 1);
  EXPECT_FALSE(journal->lastError()) << journal->lastError()->toStdString();

  // A database of ours from before the journal: the role may not make its
  // tables, and says so.
  ASSERT_EQ(sql("DROP TABLE journal_pages, journal_jobs, journal_settings"), "");
  QString error;
  EXPECT_FALSE(server::openServerJournal(url, error, report::cupsQueue(), "前台"));
  EXPECT_TRUE(error.contains("the print journal's tables are missing and cannot be made")) << error.toStdString();
  EXPECT_TRUE(error.contains("permission denied")) << error.toStdString();
  EXPECT_FALSE(error.contains("change-me"));
}

// The server stopped in the middle of a print: the print goes on, what
// could not be written is said in lastError(), and once the server is back
// the journal writes again by itself.  A server that cannot be reached at
// all gives no journal, and the reason.
TEST_F(ServerJournal, AServerOutOfReachNeverStopsAPrint) {
  auto journal = at("前台");
  ASSERT_TRUE(journal);
  const qint64 job = journal->beginJob({"TPdForm", 9, "HP", true});
  journal->addPage(job, 1, sheet("张伟", "SF1"));
  journal->endJob(job, 0, kJobCompleted);  // committed
  ASSERT_EQ(cluster.stopImmediately(), "");
  const qint64 lost = journal->beginJob({"TPdForm", 9, "HP", true});
  EXPECT_EQ(lost, 0);
  ASSERT_TRUE(journal->lastError());
  journal->addPage(lost, 1, sheet("李娜", "SF2"));
  journal->endJob(lost, 0, kJobCompleted);
  EXPECT_TRUE(journal->entries({}).empty());
  QString error;
  EXPECT_FALSE(server::openServerJournal(url, error));
  EXPECT_TRUE(error.contains("the print journal on")) << error.toStdString();

  ASSERT_EQ(cluster.start(), "");
  const qint64 next = journal->beginJob({"TPdForm", 9, "HP", true});
  ASSERT_GT(next, 0) << journal->lastError().value_or("").toStdString();
  journal->addPage(next, 1, sheet("王芳", "SF3"));
  journal->endJob(next, 0, kJobCompleted);
  EXPECT_EQ(namesAt(journal->entries({})), (QStringList{"王芳@前台", "张伟@前台"}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
