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

#include "printing/PrintWindow.h"
#include "printing/journal/PrintJournal.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;

namespace {

// Every PDF cups-pdf wrote after `since`, oldest first, once `count` are there.
QStringList cupsPdfs(const QDateTime& since, int count) {
  const QStringList folders = {QDir::homePath() + "/PDF", "/root/PDF", "/var/spool/cups-pdf/ANONYMOUS"};
  QStringList found;
  for (int tries = 0; tries < 300; ++tries) {
    found.clear();
    for (const QString& folder : folders)
      for (const QFileInfo& f : QDir(folder).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time | QDir::Reversed))
        if (f.lastModified() > since && f.size() > 0) found << f.absoluteFilePath();
    found.removeDuplicates();  // the home folder may be /root
    if (found.size() >= count) break;
    QThread::msleep(100);
  }
  QThread::msleep(500);  // let the last writer finish
  return found;
}

QStringList names(const std::vector<JournalEntry>& entries) {
  QStringList out;
  for (const JournalEntry& e : entries) out << e.row.name;
  return out;
}

}  // namespace

class JournalCups : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (QPrinterInfo::defaultPrinterName() != "CUPS-PDF") GTEST_SKIP() << "no cups-pdf default printer (tools/cups-setup.sh)";
    qputenv("XDG_DATA_HOME", dir.filePath("xdg").toUtf8());
    PrintJournal::resetShared();
    seed("outr", {{"晨帆网店", "广州", "", "", "广州市天河区体育西路1号", "13600001111", "", "王芳", "", "", "", ""}});
    std::vector<Row> rows;
    for (const char* name : {"张一", "李二", "王三", "赵四", "钱五"})
      rows.push_back({name, "杭州", "", "", std::string("杭州市") + name + "路1号", "138", "", "", "1",
                      std::string("SF-") + name, ""});
    seed("inr", rows);
    start();
    w = window->TPdForm();
    const WaybillTemplate& t = w->templateOf(9);
    w->runModal = [](QDialog*) {};
    w->open(t.caption, 9, t.windowHeight);
    w->printer()->pollMs = 100;
    since = QDateTime::currentDateTime().addSecs(-1);
    QThread::msleep(1100);
  }
  void TearDown() override {
    QProcess::execute("cupsenable", {"CUPS-PDF"});
    PrintJournal::resetShared();
    qunsetenv("XDG_DATA_HOME");
    MainWindowTest::TearDown();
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
  QDateTime since;
};

TEST_F(JournalCups, AFiveSheetBatchJournalsFiveCompletedSheets) {
  w->findChild<QToolButton*>("SpeedButton2")->click();
  const QStringList pdfs = cupsPdfs(since, 1);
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
  const QStringList pdfs = cupsPdfs(since, 2);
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
