// The print journal on a server, against a real server the test starts
// itself (tests/support/PgCluster.h): what only a journal shared by a
// shop's computers shows.  The journal's own cases run over it too
// (print_journal_test.cpp).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "records/core/RecordStorage.h"
#include "records/server/PgBackend.h"
#include "records/server/PgConnection.h"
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
  p.recipient = {{"姓名", name}, {"运单号", waybill}};
  p.sender = {{"寄件人", "王芳"}};
  return p;
}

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

QStringList names(const std::vector<JournalEntry>& entries) {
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
  const qint64 a = front->beginJob({"TPdForm", 9, "HP", true});
  front->addPage(a, 1, sheet("张伟", "SF100"));
  front->addPage(a, 2, sheet("李娜", "SF200"));
  front->endJob(a, 0, kJobCompleted);
  const qint64 b = back->beginJob({"TDdForm", 1, "/tmp/b.pdf", false});
  back->addPage(b, 1, sheet("王芳", "EMS300"));
  back->endJob(b, 0, kJobCompleted);

  for (PrintJournal* j : {front.get(), back.get()})
    EXPECT_EQ(names(j->entries({})), (QStringList{"王芳@仓库", "李娜@前台", "张伟@前台"}));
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
  EXPECT_EQ(names(back->entries({.computer = "前台"})), (QStringList{"李娜@前台", "张伟@前台"}));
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
  EXPECT_EQ(names(journal->entries({})), (QStringList{"王芳@前台", "张伟@前台"}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
