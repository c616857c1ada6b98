// A printer's correction through the real CUPS queue (the cups-pdf printer
// that tools/cups-setup.sh makes the default): on paper every mark moves by
// the shift plus the stretch of its distance from the sheet's corner, the
// calibration sheet itself prints without it, a PDF file is written
// without it whatever is saved, and `waybill print --printer` applies it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>

#include "platform/report/Fonts.h"
#include "platform/report/Output.h"
#include "platform/report/Units.h"
#include "sheets/CalibrationSheet.h"
#include "sheets/windows/CorrectionDialog.h"
#include "sheets/PrinterCorrection.h"
#include "sheets/WaybillReport.h"
#include "tests/support/CupsPdf.h"
#include "tests/support/Ink.h"
#include "tests/support/PdfTools.h"

using namespace waybill;
using report::PaperCorrection;

namespace {

const PaperCorrection kSample{1.5, -0.8, 1.003, 1.003};
constexpr double kTolerance = 0.2;  // mm

class CupsCorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QPrinterInfo::defaultPrinterName() != "CUPS-PDF")
      GTEST_SKIP() << "no cups-pdf default printer (tools/cups-setup.sh)";
    static const bool fonts = (report::installFontSubstitutions(), true);
    (void)fonts;
    ASSERT_TRUE(dir.isValid());
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg")));
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

  // What cups-pdf made of the job that `print` sends.
  static QString throughCups(const std::function<void()>& print) {
    pdftools::CupsPdfWatch watch;
    print();
    return watch.awaitOne();
  }
  static QString printed(const report::Report& r, const PaperCorrection& correction) {
    return throughCups([&] {
      report::PrintJob job;
      job.correction = correction;
      const report::PrintOutcome out = report::printReport(r, job);
      EXPECT_EQ(out.error, "");
      EXPECT_EQ(out.pagesSent, 1);
    });
  }

  QTemporaryDir dir;
  QByteArray saved;
};

const WaybillTemplate& nine() { return Catalogue::builtIn().get(PrintWindowKind::TPdForm, 9); }

// The crosses of a sheet on paper of `widthMm` x `lengthMm`, every 20 mm
// where one fits whole.
std::vector<QPointF> crossesOf(double widthMm, double lengthMm) {
  std::vector<QPointF> out;
  for (int y = 20; y + 5 <= lengthMm; y += 20)
    for (int x = 20; x + 5 <= widthMm; x += 20) out.emplace_back(x, y);
  return out;
}

// The middle of the ink within 5.5 mm of `aroundMm`, in mm.
QPointF inkCentre(const ink::Pdf& pdf, QPointF aroundMm) {
  const QRectF region(ink::mmToPx(aroundMm.x() - 5.5), ink::mmToPx(aroundMm.y() - 5.5), ink::mmToPx(11),
                      ink::mmToPx(11));
  const QPointF c = pdf.render(0, region).bounds().center();
  return {report::pxToMm(c.x()), report::pxToMm(c.y())};
}

// Where a mark at `mm` lands with `c`: shifted, then stretched from the corner.
QPointF corrected(QPointF mm, const PaperCorrection& c) {
  return {c.dxMm + mm.x() * c.scaleX, c.dyMm + mm.y() * c.scaleY};
}

}  // namespace

TEST_F(CupsCorrection, OnPaperEveryMarkMovesByTheShiftAndTheStretchFromTheCorner) {
  const report::Page page = waybillPage(nine());
  auto sheet = calibrationSheet(page, "CUPS-PDF", nine().caption);
  const QString plain = printed(*sheet, {});
  const QString moved = printed(*sheet, kSample);
  ASSERT_FALSE(plain.isEmpty() || moved.isEmpty()) << "cups-pdf wrote nothing";
  ink::Pdf before(plain), after(moved);
  ASSERT_TRUE(before.ok() && after.ok());

  // The crosses, by their ink: each moved by dx + x (s - 1), dy + y (s - 1).
  for (QPointF cross : crossesOf(page.width / 10, page.length / 10)) {
    const QPointF was = inkCentre(before, cross);
    const QPointF is = inkCentre(after, corrected(cross, kSample));
    const QPointF expected = corrected(cross, kSample) - cross;
    EXPECT_NEAR(is.x() - was.x(), expected.x(), kTolerance) << cross.x() << "," << cross.y();
    EXPECT_NEAR(is.y() - was.y(), expected.y(), kTolerance) << cross.x() << "," << cross.y();
  }

  // The top ruler's numbers, by their ink (the queue's PDF draws glyphs
  // without a text layer): each moved as the crosses are.
  for (int x = 10; x + 3 <= page.width / 10; x += 10) {
    const QPointF number(x, 10);
    auto inkOf = [](const ink::Pdf& pdf, QPointF mm) {
      const QRectF region(ink::mmToPx(mm.x() - 3.5), ink::mmToPx(mm.y() - 1.5), ink::mmToPx(7), ink::mmToPx(3.5));
      return pdf.render(0, region).bounds();
    };
    const QRectF was = inkOf(before, number), is = inkOf(after, corrected(number, kSample));
    ASSERT_FALSE(was.isNull() || is.isNull()) << x;
    const QPointF expected = corrected(number, kSample) - number;
    EXPECT_NEAR(report::pxToMm(is.center().x() - was.center().x()), expected.x(), kTolerance) << x;
    EXPECT_NEAR(report::pxToMm(is.top() - was.top()), expected.y(), kTolerance) << x;
  }
}

// "打印校正页" measures the printer, so it prints as the sheet is, whatever
// correction is saved for that printer and template: its crosses stand where
// those of the sheet printed without one do.
TEST_F(CupsCorrection, TheCalibrationSheetPrintsWithoutTheSavedCorrection) {
  const report::Page page = waybillPage(nine());
  const QString plain = printed(*calibrationSheet(page, "CUPS-PDF", nine().caption), {});
  ASSERT_EQ(saveCorrection("CUPS-PDF", 9, kSample), "");
  ui::ScriptedDialogs dialogs;
  CorrectionDialog dialog("", 9, nine().caption, page, dialogs);
  EXPECT_EQ(dialog.printer(), "CUPS-PDF");
  const QString fromDialog = throughCups([&] { dialog.printSheet(); });
  ASSERT_FALSE(plain.isEmpty() || fromDialog.isEmpty()) << "cups-pdf wrote nothing";
  EXPECT_TRUE(dialogs.shown.empty());
  ink::Pdf a(fromDialog), b(plain);
  for (QPointF cross : crossesOf(page.width / 10, page.length / 10)) {
    const QPointF was = inkCentre(b, cross), is = inkCentre(a, cross);
    EXPECT_NEAR(is.x(), was.x(), kTolerance) << cross.x() << "," << cross.y();
    EXPECT_NEAR(is.y(), was.y(), kTolerance) << cross.x() << "," << cross.y();
  }
}

// A PDF file is no printer's paper: template 9's waybill for one recipient
// is written the same before and after a correction is saved for the
// default printer and template 9.
TEST_F(CupsCorrection, APdfFileIsWrittenWithoutTheSavedCorrection) {
  const std::map<QString, QString> values = {
      {"姓名", "张伟"}, {"地址", "杭州市西湖区文三路478号"}, {"手机", "13800138000"}};
  WaybillLayout layout;
  WaybillReport r(nine(), layout, [&](const FieldSlot& s) {
    auto it = values.find(s.column);
    return WaybillReport::memoLines(s, layout, it == values.end() ? QString() : it->second);
  });
  auto raster = [&](const QString& name) {
    const QString pdf = dir.filePath(name + ".pdf");
    EXPECT_EQ(report::writePdf(r.report(), pdf), "");
    pdftools::run("pdftoppm", {"-r", "150", "-gray", "-png", "-singlefile", pdf, dir.filePath(name)});
    return QImage(dir.filePath(name + ".png"));
  };
  const QImage before = raster("before");
  ASSERT_EQ(saveCorrection("", 9, kSample), "");
  ASSERT_EQ(savedCorrection("CUPS-PDF", 9), kSample);
  const QImage after = raster("after");
  ASSERT_FALSE(before.isNull());
  EXPECT_EQ(before, after);
}

// `waybill print --printer` puts paper through the same correction as the
// windows do: template 9's waybill for one recipient moves by the saved
// shift, as a whole.
TEST_F(CupsCorrection, WaybillPrintToAPrinterTakesTheSavedCorrection) {
  const QString db = dir.filePath("data.mdb");
  QProcess make;
  make.start(JET, {"create", db});
  ASSERT_TRUE(make.waitForFinished());
  make.start(JET, {"append", db, "inr", "--password", "531864297305"});
  make.write(R"(["张伟","杭州","杭州西湖贸易有限公司","310012","杭州市西湖区文三路478号","13800138000","","茶叶","2","",""])");
  make.closeWriteChannel();
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  auto print = [&] {
    QProcess p;
    p.start(WAYBILL, {"print", "--window", "TPdForm", "--template", "9", "--printer", "CUPS-PDF", "--db", db});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  };
  const QString plain = throughCups(print);
  const PaperCorrection shift{2.0, -1.0, 1.0, 1.0};
  ASSERT_EQ(saveCorrection("CUPS-PDF", 9, shift), "");
  const QString moved = throughCups(print);
  ASSERT_FALSE(plain.isEmpty() || moved.isEmpty()) << "cups-pdf wrote nothing";
  ink::Pdf before(plain), after(moved);
  ASSERT_TRUE(before.ok() && after.ok());
  const QRectF sheet(0, 0, report::mmToPx(229), report::mmToPx(150));
  const QRectF was = before.render(0, sheet).bounds(), is = after.render(0, sheet).bounds();
  ASSERT_FALSE(was.isNull() || is.isNull());
  EXPECT_NEAR(report::pxToMm(is.left() - was.left()), shift.dxMm, kTolerance);
  EXPECT_NEAR(report::pxToMm(is.top() - was.top()), shift.dyMm, kTolerance);
  EXPECT_NEAR(report::pxToMm(is.right() - was.right()), shift.dxMm, kTolerance);
  EXPECT_NEAR(report::pxToMm(is.bottom() - was.bottom()), shift.dyMm, kTolerance);
}
