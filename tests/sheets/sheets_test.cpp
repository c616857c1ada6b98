// The sheets library without a window: the table of the eight windows, a
// sheet's document over a row source, and the print session that journals
// each sheet and follows its job, over a queue of the test's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <set>

#include "sheets/PrintSession.h"
#include "sheets/Sheet.h"
#include "sheets/SheetWindows.h"

using namespace waybill;

namespace {

// A queue whose jobs stand as the test sets them.
class FakeQueue : public report::JobQueue {
 public:
  // Counts every call, including calls through a const reference, so tests can check that the
  // queue was never asked; a job the test has not set gets a default-built status.
  report::QueueJobStatus status(int job) const override {
    ++asked;
    auto it = jobs.find(job);
    return it == jobs.end() ? report::QueueJobStatus{} : it->second;
  }
  std::map<int, report::QueueJobStatus> jobs;
  mutable int asked = 0;
};

// Rows 0..n-1 of a list, each band moving to the next.
class Rows : public report::RecordSource {
 public:
  explicit Rows(int n) : n_(n) {}
  bool isOpen() const override { return true; }
  int rowCount() const override { return n_; }
  // Keeps the row the band moved to in current, which the tests' field and beforeBand callbacks
  // read to see which row is showing.
  void moveTo(int row) override { current = row; }
  int current = -1;

 private:
  int n_;
};

// Builds the journal row for a band on table inr: the name is the literal prefix followed by
// band+1, so band 2 gives the prefix with 3, and that name is also the recipient field.
JournalPage pageOf(int band) {
  JournalPage p;
  p.table = QStringLiteral("inr");
  p.row = band;
  p.name = QStringLiteral("收件人%1").arg(band + 1);
  p.recipient = {{QStringLiteral("姓名"), p.name}};
  return p;
}

// A printer that takes every band it is given, numbers the job 42 and
// stops when the progress says so, as report::printReport does.
SheetOutput fakePrinter(int queueJob = 42) {
  // Draws only the bands in job.bands; with no list it draws nothing, so the four pages the tests
  // get without setting bands come from the session filling the list.
  SheetOutput o;
  o.destination = QStringLiteral("Fake-Printer");
  o.print = [queueJob](const report::Report& r, const report::PrintJob& job, const report::Progress& progress) {
    report::PrintOutcome out;
    out.printer = job.printerName;
    const std::vector<int> bands = job.bands ? *job.bands : std::vector<int>{};
    for (int band : bands) {
      // pagesSent is raised before pageDrawn, so the first band drawn is page 1.
      job.pageDrawn(band, ++out.pagesSent);
      // Progress is asked after each page with the total; a false answer marks the outcome
      // cancelled after the page just sent.
      if (progress && !progress(out.pagesSent, int(bands.size()))) {
        out.cancelled = true;
        break;
      }
    }
    // The job number is set even on cancel; 0 stands for a queue that gave no number.
    out.queueJob = queueJob;
    return out;
  };
  return o;
}

class Session : public ::testing::Test {
 protected:
  // The journal is opened over the test's queue; the sheet is template 0 of TPrdForm over four
  // rows, and each field shows its column name.
  void SetUp() override {
    QString error;
    journal = PrintJournal::open(dir.filePath("journal.sqlite"), error, queue);
    ASSERT_TRUE(journal) << error.toStdString();
    SheetContent content;
    content.field = [](Role, const QString& column) { return column; };
    content.labelDate = QStringLiteral("2026-12-13");
    sheet = Sheet::make(*sheetWindow(QStringLiteral("TPrdForm")), 0, {}, std::move(content), &rows, error);
    ASSERT_TRUE(sheet) << error.toStdString();
    // print keeps a pointer into sheet, so sheet must outlive every print in the test.
    print.report = &sheet->report();
    print.job = {QStringLiteral("TPrdForm"), 0, {}, true};
    print.rowOf = pageOf;
  }
  std::vector<JournalEntry> entries() const { return journal->entries({}); }
  QStringList results() const {
    QStringList out;
    // The journal lists newest first, so prepending turns the list around.
    for (const JournalEntry& e : entries()) out.prepend(e.result);  // oldest first
    return out;
  }

  QTemporaryDir dir;
  FakeQueue queue;
  std::unique_ptr<PrintJournal> journal;
  // Four rows, so a print with no band list sends four sheets.
  Rows rows{4};
  std::unique_ptr<Sheet> sheet;
  SheetPrint print;
};

}  // namespace

TEST(SheetWindows, EachWindowIsFoundByItsClassAndItsKindAndPrintsOneListOneWay) {
  // A set of the three flags, so a window repeating another's combination fails the insert.
  std::set<std::tuple<bool, bool, bool>> seen;  // waybill, imported, batch
  for (const SheetWindow& w : sheetWindows()) {
    ASSERT_EQ(sheetWindow(w.name()), &w);
    EXPECT_EQ(QLatin1Char('T') + QString::fromLatin1(w.objectName), w.name());
    // A waybill window names itself as its print window; any other window names itself as its
    // label window.
    EXPECT_EQ(w.waybill() ? &sheetWindow(w.printWindow) : &sheetWindow(w.labelWindow), &w);
    EXPECT_TRUE(seen.insert({w.waybill(), w.readsImportedList(), w.batch}).second) << w.className;
  }
  // Eight distinct triples of three flags means each combination appears exactly once.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(sheetWindow(QStringLiteral("TDdForm"))->table, std::string("inr"));
  EXPECT_EQ(sheetWindow(QStringLiteral("TPerdForm"))->table, std::string("excel"));
  EXPECT_EQ(sheetWindow(QStringLiteral("TXForm")), nullptr);
  // Lookup matches the class name exactly, case included.
  EXPECT_EQ(sheetWindow(QStringLiteral("tddform")), nullptr);
}

TEST(Sheet, EachBandShowsItsRowBeforeItsValuesAreTakenOnWaybillAndLabelAlike) {
  QTemporaryDir dir;
  // TPdForm makes a waybill sheet and TPrdForm a label sheet, and both must order rows and values
  // the same way.
  for (const char* window : {"TPdForm", "TPrdForm"}) {
    SCOPED_TRACE(window);
    Rows rows(3);
    QStringList seen;  // what each band did, in order
    SheetContent content;
    content.beforeBand = [&] { seen << QStringLiteral("row %1").arg(rows.current); };
    content.field = [&](Role role, const QString& column) {
      if (role == Role::kRecipient && column == QStringLiteral("姓名")) seen << QStringLiteral("name %1").arg(rows.current);
      return QStringLiteral("%1-%2").arg(column).arg(rows.current);
    };
    QString error;
    auto sheet = Sheet::make(*sheetWindow(QString::fromLatin1(window)), 1, {}, std::move(content), &rows, error);
    ASSERT_TRUE(sheet) << error.toStdString();
    EXPECT_EQ(sheet->waybill() != nullptr, std::string(window) == "TPdForm");
    EXPECT_EQ(sheet->report().bandCount(), 3);
    // An empty string from writePdf means the PDF was written, and writing it drives every band.
    ASSERT_TRUE(report::writePdf(sheet->report(), dir.filePath("s.pdf")).isEmpty());
    // Three rows and three names, so at least six entries.
    ASSERT_GE(seen.size(), 6) << seen.join(", ").toStdString();
    for (int band = 0; band < 3; ++band) {
      const int at = int(seen.indexOf(QStringLiteral("row %1").arg(band)));
      ASSERT_GE(at, 0);
      // For band 1 the log holds "row 1" at some index k and "name 1" at k+1, which proves the row
      // moved before the recipient name was read.
      EXPECT_EQ(seen.indexOf(QStringLiteral("name %1").arg(band)), at + 1) << seen.join(", ").toStdString();
    }
  }
}

TEST(Sheet, ATemplateNoLongerInTheLibraryMakesNoSheetAndSaysWhich) {
  QString error;
  Rows rows(1);
  // Template 150 is not in the library, so no sheet is made and the error names the number.
  EXPECT_EQ(Sheet::make(*sheetWindow(QStringLiteral("TDdForm")), 150, {}, {}, &rows, error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("模板 150"))) << error.toStdString();
}

TEST_F(Session, APdfJournalsEverySheetWithItsRowAndIsCompleted) {
  PrintSession session(journal.get(), queue);
  const QString pdf = dir.filePath("labels.pdf");
  // A PDF has no queue job, so every entry is completed at once and the queue is never asked.
  const report::PrintOutcome out = session.print(print, SheetOutput::pdf(pdf));
  ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
  const std::vector<JournalEntry> all = entries();
  ASSERT_EQ(all.size(), 4u);
  for (const JournalEntry& e : all) {
    EXPECT_EQ(e.where.destination, pdf);
    EXPECT_FALSE(e.where.toPrinter);
    EXPECT_EQ(e.row.name, QStringLiteral("收件人%1").arg(e.page));
    EXPECT_EQ(e.result, kJobCompleted);
  }
  EXPECT_FALSE(session.pending());
  EXPECT_EQ(queue.asked, 0);
}

TEST_F(Session, AJobInTheQueueIsFollowedUntilItEndsAndSettledInTheJournal) {
  PrintSession session(journal.get(), queue);
  // The bands run out of order, so the journal must keep each sheet's own row.
  print.bands = std::vector<int>{2, 3, 0};
  const report::PrintOutcome out = session.print(print, fakePrinter());
  EXPECT_EQ(out.pagesSent, 3);
  EXPECT_TRUE(session.pending());
  EXPECT_EQ(results(), QStringList({"pending", "pending", "pending"}));
  EXPECT_EQ(session.bands(), (std::vector<int>{2, 3, 0}));
  // Still printing: nothing changes.
  queue.jobs[42] = {report::QueueJobState::kPending, 1};
  EXPECT_EQ(session.follow().state, report::QueueJobState::kPending);
  EXPECT_TRUE(session.pending());
  // The printer jammed after its first sheet.
  queue.jobs[42] = {report::QueueJobState::kAborted, 1};
  // One page done when aborted: the first sheet is completed and the other two are aborted.
  EXPECT_EQ(session.follow().state, report::QueueJobState::kAborted);
  EXPECT_FALSE(session.pending());
  EXPECT_EQ(results(), QStringList({"completed", "aborted", "aborted"}));
  const std::vector<JournalEntry> all = entries();
  // back() is the oldest entry, the first band sent, which was 2.
  EXPECT_EQ(all.back().row.row, 2);  // the first sheet sent printed row 3
  EXPECT_EQ(all.back().where.destination, "Fake-Printer");
}

TEST_F(Session, AStoppedJobIsCancelledAfterTheSheetsItSentAndNotFollowed) {
  PrintSession session(journal.get(), queue);
  // Progress allows page 1 and refuses after page 2, so two sheets are journalled and the job is
  // cancelled.
  const report::PrintOutcome out = session.print(print, fakePrinter(), [](int done, int) { return done < 2; });
  EXPECT_TRUE(out.cancelled);
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_FALSE(session.pending());
  // The band list still holds all four bands even though only two were sent.
  EXPECT_EQ(session.bands().size(), 4u);  // where a resumed batch goes on from
  const auto result = journal->jobResult(entries().front().job);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, kJobCancelled);
  EXPECT_EQ(result->pagesCompleted, 2);
}

TEST_F(Session, APrinterThatDrewNothingLeavesNoJobAndAQueueWithoutANumberLeavesItUnknown) {
  PrintSession session(journal.get(), queue);
  SheetOutput broken = fakePrinter();
  // Fails before drawing any band, so nothing reaches the journal.
  broken.print = [](const report::Report&, const report::PrintJob&, const report::Progress&) {
    report::PrintOutcome out;
    out.error = QStringLiteral("the printer is not there");
    return out;
  };
  EXPECT_FALSE(session.print(print, broken).error.isEmpty());
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(journal->templatesUsed().empty());
  EXPECT_FALSE(session.pending());

  // Queue job 0 leaves every sheet unknown, and nothing is left to follow.
  session.print(print, fakePrinter(0));
  EXPECT_EQ(results(), QStringList({"unknown", "unknown", "unknown", "unknown"}));
  EXPECT_FALSE(session.pending());
}

TEST_F(Session, WithoutAJournalPrintingGoesOn) {
  // With no journal, printing and following still go through the queue.
  PrintSession session(nullptr, queue);
  EXPECT_EQ(session.print(print, fakePrinter()).pagesSent, 4);
  queue.jobs[42] = {report::QueueJobState::kCompleted, 4};
  EXPECT_EQ(session.follow().state, report::QueueJobState::kCompleted);
}

TEST_F(Session, TheJournalAsksTheQueueItWasHandedAboutEveryPendingJob) {
  PrintSession session(journal.get(), queue);
  // Two jobs, 42 and 43, of four sheets each.
  session.print(print, fakePrinter(42));
  session.print(print, fakePrinter(43));
  queue.jobs[42] = {report::QueueJobState::kCompleted, 4};
  queue.jobs[43] = {report::QueueJobState::kPending, 0};
  // Asks the queue about both jobs: 42 settles as completed and 43 stays pending.
  const PrintJournal::PendingJobs pending = journal->refreshPending();
  EXPECT_EQ(pending.settled, 1);
  EXPECT_EQ(pending.waiting, 1);
  EXPECT_EQ(results().count(QStringLiteral("completed")), 4);
  EXPECT_EQ(results().count(QStringLiteral("pending")), 4);
}
