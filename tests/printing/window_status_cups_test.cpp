// What the print windows tell and ask around a print, over the real
// cups-pdf queue: a font without room asks before the sheets go out, the
// preview's "打印" prints as "直接打印" does, and what went where is said.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include "printing/PrintWindow.h"
#include "printing/journal/JournalWindow.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/PrintJournal.h"
#include "sheets/PrinterCorrection.h"
#include "thermal/ThermalWindow.h"
#include "tests/printing/CupsWindowTest.h"
#include "tests/support/CupsPdf.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;

namespace {

QString pageSize(const QString& pdf) {
  return QRegularExpression(R"re(Page size:\s+([\d.]+ x [\d.]+) pts)re").match(pdftools::run("pdfinfo", {pdf})).captured(1);
}

QImage raster(const QString& pdf, int page, const QString& stem) {
  pdftools::run("pdftoppm", {"-r", "50", "-gray", "-png", "-singlefile", "-f", QString::number(page), "-l",
                             QString::number(page), pdf, stem});
  return QImage(stem + ".png");
}

// Presses the preview's "打印" once the preview window is up.
void printFromThePreview(const char* action = "previewPrintAction") {
  QTimer::singleShot(0, [action] {
    QWidget* preview = QApplication::activeModalWidget();
    ASSERT_TRUE(preview && preview->objectName() == "previewDialog");
    QAction* print = preview->findChild<QAction*>(action);
    ASSERT_TRUE(print);
    print->trigger();
  });
}

}  // namespace

class WindowStatusCups : public CupsWindowTest {
 protected:
  void SetUp() override {
    CupsWindowTest::SetUp();
    if (IsSkipped()) return;
    seed("inr", {{"张伟", "杭州", "", "", "杭州市西湖区文三路478号", "13800138000", "", "茶叶", "1", "", ""},
                 {"李娜", "上海", "", "", "上海市浦东新区世纪大道100号", "13912345678", "", "书籍", "2", "", ""},
                 {"王强", "北京", "", "", "北京市朝阳区建国路88号", "13700001111", "", "衣服", "3", "", ""}});
    start();
    w = openBatchWindow(9);
  }
  size_t journalled() { return PrintJournal::shared()->entries({}).size(); }
  PrintWindow* w = nullptr;
};

TEST_F(WindowStatusCups, AFontWithoutRoomAsksBeforeTheSheetsGoOut) {
  QFont big("DejaVu Sans");
  big.setPointSize(14);
  dialogs.fonts.push_back(big);
  w->findChild<QToolButton*>("SpeedButton1")->click();
  ASSERT_FALSE(w->crowdedColumns(9).isEmpty());
  pdftools::CupsPdfWatch watch;

  // Cancelled, from "直接打印" and from a range of the batch: nothing
  // printed, nothing journalled.
  dialogs.answers = {ui::Answer::kCancel};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  dialogs.answers = {ui::Answer::kCancel};
  w->printRows(1, 2);
  QStringList asked = messages();
  ASSERT_EQ(asked.size(), 2);
  for (const QString& question : asked)
    EXPECT_TRUE(question.startsWith("字体过大，这些栏目印不下：" + w->crowdedColumns(9).join("、"))) << question.toStdString();
  EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::kOkCancel);
  EXPECT_EQ(journalled(), 0u);

  // Agreed: the batch prints, its three sheets journalled.
  dialogs.answers = {ui::Answer::kOk};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  EXPECT_EQ(messages().size(), 1);
  const QString first = watch.awaitOne();
  ASSERT_FALSE(first.isEmpty()) << "cups-pdf wrote nothing";
  EXPECT_EQ(pdftools::pageCount(first), 3) << "the first job the queue saw is the one agreed to";
  EXPECT_EQ(journalled(), 3u);

  // The template's own fonts back: no question.
  w->findChild<QToolButton*>("defaultFontButton")->click();
  w->printRows(2, 2);
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_EQ(journalled(), 4u);
}

// The preview's "打印" sends what "直接打印" sends: the template's paper,
// the printer's correction, the journal; a label keeps the preview's date.
TEST_F(WindowStatusCups, ThePreviewsPrintButtonPrintsAsDirectPrintDoes) {
  ASSERT_EQ(saveCorrection("CUPS-PDF", 9, {2.0, 1.0, 1, 1}), "");
  pdftools::CupsPdfWatch watch;
  printFromThePreview();
  w->findChild<QToolButton*>("SpeedButton3")->click();  // 批量预览
  const QString viaPreview = watch.awaitOne();
  ASSERT_FALSE(viaPreview.isEmpty()) << "cups-pdf wrote nothing";
  const auto entries = PrintJournal::shared()->entries({});
  ASSERT_EQ(entries.size(), 3u);
  for (const JournalEntry& e : entries) {
    EXPECT_EQ(e.where.window, "TPdForm");
    EXPECT_EQ(e.where.templateNumber, 9);
    EXPECT_EQ(e.where.destination, "CUPS-PDF");
  }

  pdftools::CupsPdfWatch again;
  w->findChild<QToolButton*>("SpeedButton2")->click();
  const QString direct = again.awaitOne();
  ASSERT_FALSE(direct.isEmpty());
  EXPECT_EQ(PrintJournal::shared()->entries({}).size(), 6u);
  EXPECT_EQ(pdftools::pageCount(viaPreview), 3);
  EXPECT_EQ(pageSize(viaPreview), pageSize(direct));  // the template's 229.9 x 150.5 mm, not A4
  for (int page = 1; page <= 3; ++page)
    EXPECT_EQ(raster(viaPreview, page, dir.filePath("p")), raster(direct, page, dir.filePath("d"))) << page;
  // Closed without printing: nothing.
  pdftools::CupsPdfWatch none;
  printFromThePreview("previewCloseAction");
  w->findChild<QToolButton*>("SpeedButton3")->click();
  EXPECT_EQ(PrintJournal::shared()->entries({}).size(), 6u);

  ThermalWindow* label = window->thermalWindows()[0];
  label->runModal = [](QDialog*) {};
  label->open("热敏快递单模板");
  label->today = [] { return QDate(2026, 3, 5); };
  // Printed the next day from the preview: the preview's date.
  QTimer::singleShot(0, [label] {
    label->today = [] { return QDate(2026, 3, 6); };
    QApplication::activeModalWidget()->findChild<QAction*>("previewPrintAction")->trigger();
  });
  label->findChild<QToolButton*>("SpeedButton1")->click();  // 单张预览
  const QString labelPdf = none.awaitOne();
  ASSERT_FALSE(labelPdf.isEmpty());
  EXPECT_EQ(pdftools::pageCount(labelPdf), 1) << "the first job since the preview closed unprinted";
  EXPECT_EQ(label->dateText(), "2026-03-05");
  const auto labels = PrintJournal::shared()->entries({});
  ASSERT_EQ(labels.size(), 7u);
  EXPECT_EQ(labels[0].where.window, "TRddForm");
}

// After a print, a test sheet or a reprint the window says how many
// sheets went to which printer.
TEST_F(WindowStatusCups, EachPrintSaysHowManySheetsWentToWhichPrinter) {
  pdftools::CupsPdfWatch watch;
  QLabel* status = w->findChild<QLabel*>("statusLine");
  w->findChild<QToolButton*>("SpeedButton2")->click();
  EXPECT_EQ(status->text(), "当前偏移：无；已打印 3 张到 CUPS-PDF");
  w->printRows(2, 3);
  EXPECT_EQ(status->text(), "当前偏移：无；已打印 2 张到 CUPS-PDF");
  // Stopped after its first sheet, and not taken up again.
  w->printer()->stopWhen = [](int done, int) { return done < 1; };
  dialogs.answers = {ui::Answer::kCancel};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  EXPECT_EQ(status->text(), "当前偏移：无；已打印 1 张到 CUPS-PDF（其余已取消）");
  EXPECT_EQ(messages().size(), 1);  // the offer to go on
  EXPECT_EQ(watch.await(3).size(), 3);

  // The calibration sheet, from the correction line's dialog.
  pdftools::CupsPdfWatch calibration;
  QString said;
  w->correctionLine()->runModal = [&](QDialog* d) {
    d->findChild<QPushButton*>("printSheetButton")->click();
    said = d->findChild<QLabel*>("statusLine")->text();
  };
  w->correctionLine()->openDialog();
  EXPECT_EQ(said, "已打印 1 张到 CUPS-PDF");
  EXPECT_FALSE(calibration.awaitOne().isEmpty());

  // Two sheets of the journal printed again.
  pdftools::CupsPdfWatch reprint;
  JournalWindow* journal = window->journalWindow();
  journal->runModal = [](QDialog* d) { d->show(); };
  journal->open();
  ASSERT_GE(journal->model()->rowCount(), 2);
  journal->table()->setSelectionMode(QAbstractItemView::MultiSelection);
  journal->table()->selectRow(0);
  journal->table()->selectRow(1);
  journal->findChild<QToolButton*>("reprintButton")->click();
  EXPECT_EQ(journal->findChild<QLabel*>("statusLine")->text(), "已打印 2 张到 CUPS-PDF");
  EXPECT_FALSE(reprint.awaitOne().isEmpty());
  journal->hide();
  EXPECT_TRUE(messages().isEmpty());
}
