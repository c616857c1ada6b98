// The print journal over the real cups-pdf queue: a batch's sheets and the
// queue's verdict, a job cancelled in the queue, and a batch stopped after
// its second sheet and taken up again from the third.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>
#include <QToolButton>

#include <optional>

#include "printing/PrintWindow.h"
#include "records/pages/ImportPage.h"
#include "records/pages/RecipientPage.h"
#include "printing/journal/JournalWindow.h"
#include "sheets/PrintJournal.h"
#include "tests/gui/GuiFixture.h"
#include "tests/printing/CupsWindowTest.h"
#include "tests/support/CupsPdf.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;

namespace {

QStringList names(const std::vector<JournalEntry>& entries) {
  QStringList out;
  for (const JournalEntry& e : entries) out << e.row.name;
  return out;
}

}  // namespace

class JournalCups : public CupsWindowTest {
 protected:
  void SetUp() override {
    CupsWindowTest::SetUp();
    if (IsSkipped()) return;
    std::vector<Row> rows;
    for (const char* name : {"张一", "李二", "王三", "赵四", "钱五"})
      rows.push_back({name, "杭州", "", "", std::string("杭州市") + name + "路1号", "138", "", "", "1",
                      std::string("SF-") + name, ""});
    seed("inr", rows);
    seed("excel", {{"周六", "上海", "", "", "上海市周六路2号", "139", "", "", "1", "YT-周六", ""},
                   {"吴七", "上海", "", "", "上海市吴七路2号", "139", "", "", "1", "YT-吴七", ""}});
    start();
    w = openBatchWindow(9);
    w->printer()->pollMs = 100;
    watch.emplace();
  }
  void TearDown() override {
    QProcess::execute("cupsenable", {"CUPS-PDF"});
    CupsWindowTest::TearDown();
  }
  // Until the window stops following its last job in the queue.
  void awaitVerdict() {
    for (int i = 0; i < 600 && w->printer()->following(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(50);
    }
    ASSERT_FALSE(w->printer()->following());
  }
  PrintWindow* w = nullptr;
  std::optional<pdftools::CupsPdfWatch> watch;
};

TEST_F(JournalCups, AFiveSheetBatchJournalsFiveCompletedSheets) {
  w->findChild<QToolButton*>("SpeedButton2")->click();
  const QStringList pdfs = watch->await(1);
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_EQ(pdftools::pageCount(pdfs[0]), 5);
  awaitVerdict();
  auto entries = PrintJournal::shared()->entries({});
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(names(entries), (QStringList{"钱五", "赵四", "王三", "李二", "张一"}));
  for (const JournalEntry& e : entries) {
    EXPECT_EQ(e.result, "completed");
    EXPECT_EQ(e.where.window, "TPdForm");
    EXPECT_EQ(e.where.templateNumber, 9);
    EXPECT_EQ(e.where.destination, "CUPS-PDF");
    EXPECT_EQ(e.row.waybillNo, "SF-" + e.row.name);
    EXPECT_EQ(e.row.mobile, "138");
    EXPECT_EQ(e.row.address, "杭州市" + e.row.name + "路1号");
    EXPECT_EQ(e.row.table, "inr");
  }
  EXPECT_EQ(entries[0].page, 5);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(JournalCups, AJobCancelledInTheQueueIsJournalledSoAndOffersToGoOn) {
  ASSERT_EQ(QProcess::execute("cupsdisable", {"CUPS-PDF"}), 0);
  dialogs.answers = {ui::Answer::kCancel};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  ASSERT_TRUE(w->printer()->following());
  ASSERT_EQ(QProcess::execute("cancel", {"-a", "CUPS-PDF"}), 0);
  awaitVerdict();
  auto entries = PrintJournal::shared()->entries({});
  ASSERT_EQ(entries.size(), 5u);
  for (const JournalEntry& e : entries) EXPECT_EQ(e.result, "cancelled");
  const QStringList shown = messages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("从第 1 张继续打印")) << shown[0].toStdString();
}

TEST_F(JournalCups, ABatchStoppedAfterTwoSheetsGoesOnFromTheThird) {
  int stops = 1;
  w->printer()->stopWhen = [&](int done, int) { return !(done == 2 && stops-- > 0); };
  dialogs.answers = {ui::Answer::kOk};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  const QStringList shown = messages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("从第 3 张继续打印")) << shown[0].toStdString();
  const QStringList pdfs = watch->await(2);
  ASSERT_EQ(pdfs.size(), 2);
  EXPECT_EQ(pdftools::pageCount(pdfs[0]), 2);
  EXPECT_EQ(pdftools::pageCount(pdfs[1]), 3);
  // cups-pdf's files carry no text to read back: the journal says which
  // rows each job printed.
  awaitVerdict();
  auto entries = PrintJournal::shared()->entries({});
  EXPECT_EQ(names(entries), (QStringList{"钱五", "赵四", "王三", "李二", "张一"}));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2].page, 1);  // 王三 opened the second job
  EXPECT_EQ(entries[0].job, entries[2].job);
  EXPECT_NE(entries[2].job, entries[3].job);
  EXPECT_EQ(entries[3].job, entries[4].job);
  EXPECT_EQ(entries[3].result, "completed");  // the two sheets before the stop went out
}

// "打印选中记录" in a grid prints the chosen rows alone through the batch
// window of the grid's table, in the template that window shows, even when
// the grid's rows no longer stand where the window's snapshot had them.
TEST_F(JournalCups, TheRowsChosenInAGridPrintAloneInTheirBatchWindowsTemplate) {
  // The recipients' window was opened on template 9 and read its rows
  // then; since, the first recipient was deleted, so every row moved up,
  // and one was added that the window has not seen.
  RecordSet* grid = window->recipientPage()->recordSet();
  ASSERT_EQ(grid->deleteRow(0), std::nullopt);
  ASSERT_EQ(grid->append({{"姓名", "孙八"}, {"地址", "杭州市孙八路1号"}}), std::nullopt);
  ASSERT_EQ(grid->value(4, "姓名"), "孙八");
  struct Case {
    RecordPage* page;
    const char* grid;
    std::initializer_list<int> rows;
    PrintWindow* batch;
    int templateNumber;
    QStringList printed;  // newest first
    const char* table;
  } cases[] = {
      {window->recipientPage(), "DBGridEh2", {4, 0, 2}, window->TPdForm(), 9, {"孙八", "赵四", "李二"}, "inr"},
      // The imports' window was never opened: it stands on its first template.
      {window->importPage(), "DBGridEh3", {1}, window->TPedForm(), 1, {"吴七"}, "excel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    watch.emplace();
    c.page->showAction();
    selectRows(c.grid, c.rows);
    c.page->findChild<QAction*>("printSelectedAction")->trigger();
    const QStringList asked = messages();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("用“%1”打印选中的 %2 条记录？")
                            .arg(c.batch->templateOf(c.templateNumber).caption)
                            .arg(c.printed.size()));
    const QStringList pdfs = watch->await(1);
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdftools::pageCount(pdfs[0]), c.printed.size());
    for (int i = 0; i < 600 && c.batch->printer()->following(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(50);
    }
    std::vector<JournalEntry> entries = PrintJournal::shared()->entries({});
    ASSERT_FALSE(entries.empty());
    const qint64 job = entries.front().job;  // this case's, the newest
    std::erase_if(entries, [job](const JournalEntry& e) { return e.job != job; });
    EXPECT_EQ(names(entries), c.printed);
    for (const JournalEntry& e : entries) {
      EXPECT_EQ(e.where.window, QLatin1Char('T') + c.batch->objectName());
      EXPECT_EQ(e.where.templateNumber, c.templateNumber);
      EXPECT_EQ(e.row.table, c.table);
      EXPECT_EQ(e.result, "completed");
    }
  }
}

TEST_F(JournalCups, PrintingChosenRowsAsksFirstAndNeedsARow) {
  // Declined: nothing is sent.
  dialogs.answers = {ui::Answer::kCancel};
  selectRows("DBGridEh2", {1});
  window->recipientPage()->findChild<QAction*>("printSelectedAction")->trigger();
  EXPECT_EQ(messages().size(), 1);
  EXPECT_FALSE(w->printer()->following());
  EXPECT_TRUE(PrintJournal::shared()->entries({}).empty());
  // An empty grid has nothing to print and says so.
  ASSERT_EQ(window->recipientPage()->recordSet()->requery(Query::containing("inr", "姓名", "无此人")), std::nullopt);
  window->recipientPage()->findChild<QAction*>("printSelectedAction")->trigger();
  EXPECT_EQ(messages(), QStringList{"请先在表格中选中要打印的记录。"});
  EXPECT_TRUE(PrintJournal::shared()->entries({}).empty());
}

// A reprint from "打印记录" goes to the printer its window prints to, and
// the open window shows its result once the queue has it.
TEST_F(JournalCups, AReprintThroughTheQueueShowsItsResultInTheOpenWindow) {
  w->findChild<QToolButton*>("SpeedButton2")->click();
  ASSERT_EQ(watch->await(1).size(), 1u);
  awaitVerdict();
  JournalWindow* journal = window->journalWindow();
  journal->runModal = [](QDialog* d) { d->show(); };
  journal->pollMs = 100;
  journal->open();
  ASSERT_EQ(journal->model()->rowCount(), 5);
  QTableView* table = journal->table();
  table->selectionModel()->select(journal->model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);  // 赵四
  watch.emplace();
  journal->findChild<QToolButton*>("reprintButton")->click();
  ASSERT_EQ(watch->await(1).size(), 1u);
  ASSERT_EQ(journal->model()->rowCount(), 6);
  const JournalEntry reprinted = journal->model()->entries().front();
  EXPECT_EQ(reprinted.row.name, "赵四");
  EXPECT_EQ(reprinted.where.destination, "CUPS-PDF");
  EXPECT_TRUE(reprinted.where.toPrinter);
  // Listed as waiting, then as done, without being opened again.
  for (int i = 0; i < 600 && journal->model()->entries().front().result != kJobCompleted; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_EQ(journal->model()->entries().front().result, kJobCompleted);
  EXPECT_EQ(journal->model()->entries().front().job, reprinted.job);
  EXPECT_TRUE(messages().isEmpty());
  journal->hide();
}
