// A batch numbered from the window's "起始单号" through the real cups-pdf
// queue: each sheet's number on the label (its barcode read back from the
// queue's PDF), in the print journal and in the rows of data.mdb; a batch
// stopped part-way and taken up again, or left, and rows that have a number
// already.
#include <QProcess>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include "printing/PrintWindow.h"
#include "sheets/PrintJournal.h"
#include "tests/gui/GuiFixture.h"
#include "tests/printing/CupsWindowTest.h"
#include "tests/support/CupsPdf.h"
#include "tests/support/PdfTools.h"
#include "thermal/ThermalWindow.h"

using namespace guitest;
using namespace waybill;

namespace {

// EA123456785CN and the S10 numbers after it, each with its check digit.
const QStringList kNumbers = {"EA123456785CN", "EA123456799CN", "EA123456808CN", "EA123456811CN",
                              "EA123456825CN", "EA123456839CN"};

}  // namespace

class NumberedBatch : public CupsWindowTest {
 protected:
  // Five recipients with the given waybill numbers, and the window open.
  void begin(const std::vector<std::string>& numbers) {
    std::vector<Row> rows;
    const char* names[] = {"张一", "李二", "王三", "赵四", "钱五"};
    for (size_t i = 0; i < 5; ++i)
      rows.push_back({names[i], "杭州", "", "", std::string("杭州市") + names[i] + "路1号", "138", "", "", "1",
                      numbers[i], ""});
    seed("inr", rows);
    start();
    watch.emplace();
  }
  ThermalWindow* labels() {
    ThermalWindow* w = window->thermalWindows()[1];
    w->runModal = [](QDialog*) {};
    w->open(QStringLiteral("批量热敏打印"));
    w->printer()->pollMs = 100;
    return w;
  }
  PrintWindow* waybills() {
    PrintWindow* w = window->TPdForm();
    const WaybillTemplate& t = w->templateOf(9);
    w->runModal = [](QDialog*) {};
    w->open(t.caption, 9, t.windowHeight);
    w->printer()->pollMs = 100;
    return w;
  }
  QStringList storedNumbers() {
    QStringList out;
    for (const Row& r : stored("inr")) out << QString::fromStdString(r[9]);
    return out;
  }
  // The journal's sheets, oldest first: their waybill numbers, and that
  // each kept the number among the values it printed.
  QStringList journalNumbers() {
    std::vector<JournalEntry> entries = PrintJournal::shared()->entries({});
    std::reverse(entries.begin(), entries.end());
    QStringList out;
    for (const JournalEntry& e : entries) {
      out << e.row.waybillNo;
      for (const auto& [column, value] : e.row.recipient)
        if (column == "运单号") {
          EXPECT_EQ(value, e.row.waybillNo) << e.row.name.toStdString();
        }
    }
    return out;
  }
  // Five rows without a number, their labels' batch from EA123456785CN
  // stopped after its third label, `offer` the answer to going on; the
  // offer's text.
  QString printStoppedAfterThird(ui::Answer offer) {
    begin({"", "", "", "", ""});
    labelWindow = labels();
    labelWindow->numberFrom()->setText(kNumbers[0]);
    labelWindow->printer()->stopWhen = [stops = 1](int done, int) mutable { return !(done == 3 && stops-- > 0); };
    dialogs.answers = {offer};
    labelWindow->findChild<QToolButton*>("SpeedButton5")->click();
    const QStringList shown = messages();
    return shown.size() == 1 ? shown[0] : shown.join("//");
  }
  void awaitVerdict(SheetDialog* w) {
    for (int i = 0; i < 600 && w->printer()->following(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(50);
    }
  }
  std::optional<pdftools::CupsPdfWatch> watch;
  ThermalWindow* labelWindow = nullptr;
};

// Stopped after its third label and taken up again, the batch prints the
// fourth and fifth with the two numbers after the third's.
TEST_F(NumberedBatch, AStoppedBatchTakenUpAgainGoesOnWithTheNextNumbers) {
  const QString offered = printStoppedAfterThird(ui::Answer::kOk);
  EXPECT_TRUE(offered.contains("已打印 3 张，还有 2 张未打印。\n从第 4 张继续打印")) << offered.toStdString();
  ThermalWindow* w = labelWindow;
  const QStringList pdfs = watch->await(2);
  ASSERT_EQ(pdfs.size(), 2);
  EXPECT_EQ(pdftools::barcodes(pdfs[0]), kNumbers.mid(0, 3));
  EXPECT_EQ(pdftools::barcodes(pdfs[1]), kNumbers.mid(3, 2));
  EXPECT_EQ(storedNumbers(), kNumbers.mid(0, 5));
  awaitVerdict(w);
  EXPECT_EQ(journalNumbers(), kNumbers.mid(0, 5));
  // The next batch starts on the form after the last one printed.
  EXPECT_EQ(w->numberFrom()->text(), kNumbers[5]);
}

// Left after its third label, the batch has numbered exactly the rows it
// printed; the next batch asks about them, and kept, they stay as they are
// and are not printed again, while the two rows left print on the next
// forms with their numbers.
TEST_F(NumberedBatch, AStoppedBatchLeftNumbersOnlyWhatItPrinted) {
  const QString offered = printStoppedAfterThird(ui::Answer::kCancel);
  EXPECT_TRUE(offered.contains("从第 4 张继续打印")) << offered.toStdString();
  ThermalWindow* w = labelWindow;
  const QString first = watch->awaitOne();
  EXPECT_EQ(pdftools::barcodes(first), kNumbers.mid(0, 3));
  EXPECT_EQ(storedNumbers(), (QStringList{kNumbers[0], kNumbers[1], kNumbers[2], "", ""}));
  awaitVerdict(w);
  EXPECT_EQ(journalNumbers(), kNumbers.mid(0, 3));
  EXPECT_EQ(w->numberFrom()->text(), kNumbers[3]);

  watch.emplace();
  dialogs.answers = {ui::Answer::kNo};  // 保留
  w->findChild<QToolButton*>("SpeedButton5")->click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].buttonTexts, (QStringList{"覆盖", "保留", "取消"}));
  const QStringList asked = messages();
  EXPECT_TRUE(asked[0].contains("要打印的 5 张中，有 3 条记录已有运单号")) << asked[0].toStdString();
  const QString second = watch->awaitOne();
  EXPECT_EQ(pdftools::barcodes(second), kNumbers.mid(3, 2));
  EXPECT_EQ(storedNumbers(), kNumbers.mid(0, 5));
  awaitVerdict(w);
  EXPECT_EQ(journalNumbers(), kNumbers.mid(0, 5));
}

// A waybill window's batch over rows of which two have a number: each
// answer to the question, and a first number the window refuses.
TEST_F(NumberedBatch, RowsWithANumberAreAskedAboutFirst) {
  begin({"", "SF1001", "", "SF1003", ""});
  PrintWindow* w = waybills();
  struct Case {
    const char* what;
    const char* first;
    int step;
    std::optional<ui::Answer> answer;  // none: nothing is asked
    const char* says;
    QStringList stored;
  } cases[] = {
      {"a wrong check digit", "EA123456784CN", 1, std::nullopt, "第 11 位应为 5（EA123456785CN）",
       {"", "SF1001", "", "SF1003", ""}},
      {"cancelled", "YT0099", 2, ui::Answer::kCancel, "有 2 条记录已有运单号", {"", "SF1001", "", "SF1003", ""}},
      {"overwritten", "YT0099", 2, ui::Answer::kOk, "有 2 条记录已有运单号",
       {"YT0099", "YT0101", "YT0103", "YT0105", "YT0107"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watch.emplace();
    w->numberFrom()->setText(c.first);
    w->numberStep()->setValue(c.step);
    if (c.answer) dialogs.answers = {*c.answer};
    w->findChild<QToolButton*>("SpeedButton2")->click();
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.says))) << shown[0].toStdString();
    const bool printed = c.answer == ui::Answer::kOk;
    if (printed) {
      ASSERT_EQ(pdftools::pageCount(watch->awaitOne()), 5);
    }
    awaitVerdict(w);
    EXPECT_EQ(storedNumbers(), c.stored);
    EXPECT_EQ(journalNumbers(), printed ? c.stored : QStringList{});
  }
  EXPECT_EQ(w->numberFrom()->text(), "YT0109");
}

// The same batch from a script: `waybill print --number-from` through the
// queue numbers the five rows, says so, and the journal keeps the numbers.
TEST_F(NumberedBatch, TheCommandNumbersABatchThroughTheQueue) {
  begin({"", "", "", "", ""});
  QProcess command;
  command.start(WAYBILL, {"print", "--window", "TPrdForm", "--printer", "CUPS-PDF", "--db", dbPath, "--number-from",
                          "EA123456785CN"});
  ASSERT_TRUE(command.waitForFinished(120000));
  const QString said = QString::fromUtf8(command.readAllStandardOutput());
  EXPECT_EQ(command.exitCode(), 0) << said.toStdString() << command.readAllStandardError().toStdString();
  EXPECT_EQ(said.trimmed(), "已为 5 条记录编号：EA123456785CN 至 EA123456825CN。");
  EXPECT_EQ(pdftools::barcodes(watch->awaitOne()), kNumbers.mid(0, 5));
  EXPECT_EQ(storedNumbers(), kNumbers.mid(0, 5));
  EXPECT_EQ(journalNumbers(), kNumbers.mid(0, 5));
}
