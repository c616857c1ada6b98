// The saved printer corrections: kept per printer and template in the
// user's data folder, read back as saved, and a damaged or hostile file
// read as no correction without stopping anything.  And the calibration
// sheet they are measured on: its crosses and its rulers' numbers where
// they say they are, read back from the PDF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include "platform/report/Report.h"
#include "platform/report/Units.h"
#include "sheets/CalibrationSheet.h"
#include "sheets/PrinterCorrection.h"
#include "sheets/WaybillReport.h"
#include "templates/TemplateLibrary.h"
#include "tests/support/Ink.h"
#include "tests/support/PdfTools.h"

using namespace waybill;
using report::PaperCorrection;

namespace report {
// Readable corrections in test failures.
void PrintTo(const PaperCorrection& c, std::ostream* os) {
  *os << "{" << c.dxMm << ", " << c.dyMm << ", " << c.scaleX << ", " << c.scaleY << "}";
}
}  // namespace report

namespace {

// Each test keeps its data folder in a temporary one.
class Corrections : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(dir.filePath("waybill"));
    QFile f(printerCorrectionsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray fileBytes() {
    QFile f(printerCorrectionsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QByteArray saved;
};

const PaperCorrection kNone{};
const PaperCorrection kSample{1.5, -0.8, 1.003, 1.003};

}  // namespace

TEST_F(Corrections, KeptPerPrinterAndTemplateInTheUsersDataFolder) {
  EXPECT_EQ(printerCorrectionsPath(), dir.filePath("waybill/printer-corrections.txt"));
  EXPECT_EQ(savedCorrection("Brother HL", 9), kNone);  // no file yet

  const PaperCorrection label{-2.0, 0.5, 1.0, 0.998};
  const PaperCorrection other{0.3, 0.0, 1.0, 1.0};
  ASSERT_EQ(saveCorrection("Brother HL", 9, kSample), "");
  ASSERT_EQ(saveCorrection("Brother HL", 0, label), "");
  ASSERT_EQ(saveCorrection("激光打印机 2", 9, other), "");
  EXPECT_EQ(savedCorrection("Brother HL", 9), kSample);
  EXPECT_EQ(savedCorrection("Brother HL", 0), label);
  EXPECT_EQ(savedCorrection("激光打印机 2", 9), other);
  EXPECT_EQ(savedCorrection("激光打印机 2", 0), kNone);
  EXPECT_EQ(savedCorrection("Brother HL", 1), kNone);
  EXPECT_TRUE(QFileInfo(printerCorrectionsPath()).isFile());

  // Values land on the dialog's steps; saving again replaces.
  ASSERT_EQ(saveCorrection("Brother HL", 9, {1.54, -0.76, 1.0031, 0.9996}), "");
  EXPECT_EQ(savedCorrection("Brother HL", 9), (PaperCorrection{1.5, -0.8, 1.003, 1.0}));

  // Out of range: refused, and nothing changes.
  const QByteArray before = fileBytes();
  for (const PaperCorrection& bad :
       {PaperCorrection{20.1, 0, 1, 1}, PaperCorrection{0, -25, 1, 1}, PaperCorrection{0, 0, 0.9, 1},
        PaperCorrection{0, 0, 1, 1.06}, PaperCorrection{std::nan(""), 0, 1, 1}})
    EXPECT_NE(saveCorrection("Brother HL", 9, bad), "") << bad.dxMm << " " << bad.dyMm << " " << bad.scaleX;
  EXPECT_EQ(fileBytes(), before);
  // A template that is none: refused.
  EXPECT_NE(saveCorrection("Brother HL", 37, kSample), "");
  EXPECT_NE(saveCorrection("Brother HL", kFirstUserTemplate, kSample), "");

  // Removing one, or saving none, forgets only that one.
  ASSERT_EQ(removeCorrection("Brother HL", 9), "");
  ASSERT_EQ(saveCorrection("Brother HL", 0, kNone), "");
  EXPECT_EQ(savedCorrection("Brother HL", 9), kNone);
  EXPECT_EQ(savedCorrection("Brother HL", 0), kNone);
  EXPECT_EQ(savedCorrection("激光打印机 2", 9), other);
}

TEST_F(Corrections, NoPrinterNameMeansTheDefaultPrinter) {
  const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
  if (defaultPrinter.isEmpty()) {
    EXPECT_NE(saveCorrection("", 9, kSample), "");
    EXPECT_EQ(savedCorrection("", 9), kNone);
    GTEST_SKIP() << "no default printer: only the refusal is checked (tools/cups-setup.sh)";
  }
  ASSERT_EQ(saveCorrection("", 9, kSample), "");
  EXPECT_EQ(savedCorrection(defaultPrinter, 9), kSample);
  EXPECT_EQ(savedCorrection("", 9), kSample);
  ASSERT_EQ(saveCorrection(defaultPrinter, 0, {0, 1, 1, 1}), "");
  EXPECT_EQ(savedCorrection("", 0), (PaperCorrection{0, 1, 1, 1}));
  ASSERT_EQ(removeCorrection("", 9), "");
  EXPECT_EQ(savedCorrection(defaultPrinter, 9), kNone);
}

// A shop's own template keeps its correction by its file, whatever number
// the order of the files gives it.
TEST_F(Corrections, AShopsOwnTemplateKeepsItsCorrectionWhenItsNumberChanges) {
  const QString own = dir.filePath("own");
  QDir().mkpath(own);
  auto write = [&](const char* name) {
    QFile f(QDir(own).filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "waybill-template 1\ncaption 我的\ncourier 顺丰\npage 2000 x 1000\nband 360 x 740\nlabel 400 300\n"
        "slot S 姓名 40 40 200 22\n");
  };
  write("m-shop.wbt");
  TemplateLibrary::instance().load(own);
  ASSERT_EQ(saveCorrection("Brother HL", kFirstUserTemplate, kSample), "");
  EXPECT_EQ(savedCorrection("Brother HL", kFirstUserTemplate), kSample);
  write("a-first.wbt");  // now before it: m-shop.wbt is the second
  TemplateLibrary::instance().load(own);
  EXPECT_EQ(savedCorrection("Brother HL", kFirstUserTemplate), kNone);
  EXPECT_EQ(savedCorrection("Brother HL", kFirstUserTemplate + 1), kSample);
  TemplateLibrary::instance().load(dir.filePath("none"));
  EXPECT_EQ(savedCorrection("Brother HL", kFirstUserTemplate + 1), kNone);
}

// Each line that is not a sound correction reads as none; the sound line
// beside it still reads, and a save keeps it and drops the others.
TEST_F(Corrections, ADamagedLineIsNoCorrectionAndLeavesTheOthers) {
  const QByteArray good = "P\t9\t1.5\t-0.8\t1.003\t1.003\n";
  struct Case {
    const char* why;
    QByteArray line;
  } cases[] = {
      {"too few fields", "Q\t9\t1.5\t-0.8\t1.003\n"},
      {"too many fields", "Q\t9\t1.5\t-0.8\t1.003\t1.003\t1\n"},
      {"spaces for tabs", "Q 9 1.5 -0.8 1.003 1.003\n"},
      {"no printer", "\t9\t1.5\t-0.8\t1.003\t1.003\n"},
      {"a template beyond 36", "Q\t37\t1.5\t-0.8\t1.003\t1.003\n"},
      {"a negative template", "Q\t-1\t1.5\t-0.8\t1.003\t1.003\n"},
      {"a template with a zero before it", "Q\t09\t1.5\t-0.8\t1.003\t1.003\n"},
      {"a template of words", "Q\tnine\t1.5\t-0.8\t1.003\t1.003\n"},
      {"a shop's template without a file", "Q\town:\t1.5\t-0.8\t1.003\t1.003\n"},
      {"not a number", "Q\t9\tabc\t-0.8\t1.003\t1.003\n"},
      {"not a number", "Q\t9\tnan\t-0.8\t1.003\t1.003\n"},
      {"infinite", "Q\t9\t1.5\tinf\t1.003\t1.003\n"},
      {"beyond a double", "Q\t9\t1e999\t-0.8\t1.003\t1.003\n"},
      {"a shift beyond 20 mm", "Q\t9\t1.5\t-21\t1.003\t1.003\n"},
      {"a stretch beyond 5 %", "Q\t9\t1.5\t-0.8\t1.2\t1.003\n"},
      {"a stretch of nothing", "Q\t9\t1.5\t-0.8\t1.003\t0\n"},
      {"binary", QByteArray("Q\t9\t\x01\xff\x00\x7f\t-0.8\t1.003\t1.003\n", 26)},
      {"a line of a megabyte less", "Q\t9\t" + QByteArray(1000000, '1') + "\t-0.8\t1.003\t1.003\n"},
  };
  for (const Case& c : cases) {
    writeFile("waybill-printer-corrections 1\n" + c.line + good);
    EXPECT_EQ(savedCorrection("Q", 9), kNone) << c.why;
    EXPECT_EQ(savedCorrection("P", 9), kSample) << c.why;
    ASSERT_EQ(saveCorrection("R", 0, kSample), "") << c.why;
    EXPECT_EQ(fileBytes(),
              "waybill-printer-corrections 1\nP\t9\t1.5\t-0.8\t1.003\t1.003\nR\t0\t1.5\t-0.8\t1.003\t1.003\n")
        << c.why;
  }
  // The later of two lines holds; Windows line ends read.
  writeFile("waybill-printer-corrections 1\r\nP\t9\t1\t1\t1\t1\r\nP\t9\t2\t2\t1\t1\r\n");
  EXPECT_EQ(savedCorrection("P", 9), (PaperCorrection{2, 2, 1, 1}));
}

// A file that is not one of ours, or cannot be read as one, reads as none
// and never blocks; a save replaces it, but for a newer program's file.
TEST_F(Corrections, AFileOfAnotherKindReadsAsNone) {
  const QByteArray line = "P\t9\t1.5\t-0.8\t1.003\t1.003\n";
  struct Case {
    const char* why;
    QByteArray bytes;
    bool saves;
  } cases[] = {
      {"empty", "", true},
      {"no header", line, true},
      {"another header", "waybill-template 1\n" + line, true},
      {"an older version", "waybill-printer-corrections 0\n" + line, true},
      {"a newer version", "waybill-printer-corrections 2\n" + line, false},
      {"over a megabyte", "waybill-printer-corrections 1\n" + line + QByteArray(1 << 20, '#'), true},
  };
  for (const Case& c : cases) {
    writeFile(c.bytes);
    EXPECT_EQ(savedCorrection("P", 9), kNone) << c.why;
    EXPECT_EQ(saveCorrection("R", 0, kSample).isEmpty(), c.saves) << c.why;
    EXPECT_EQ(savedCorrection("R", 0), c.saves ? kSample : kNone) << c.why;
    if (!c.saves) EXPECT_EQ(fileBytes(), c.bytes) << c.why;
  }
  // A pipe where the file should be: read as none at once, not waited on.
  QFile::remove(printerCorrectionsPath());
  ASSERT_EQ(mkfifo(QFile::encodeName(printerCorrectionsPath()).constData(), 0600), 0);
  EXPECT_EQ(savedCorrection("P", 9), kNone);
  EXPECT_NE(saveCorrection("R", 0, kSample), "");
  QFile::remove(printerCorrectionsPath());
  // A folder there: none, and a save says it cannot.
  ASSERT_TRUE(QDir().mkpath(printerCorrectionsPath()));
  EXPECT_EQ(savedCorrection("P", 9), kNone);
  EXPECT_NE(saveCorrection("R", 0, kSample), "");
}

TEST(CorrectionSummary, SaysTheCorrectionInForce) {
  EXPECT_EQ(correctionSummary({}), "打印机校正：无");
  EXPECT_EQ(correctionSummary(kSample), "打印机校正：右移 1.5 mm，下移 -0.8 mm，缩放 1.003 × 1.003");
  EXPECT_EQ(correctionSummary({0, 2, 1, 1}), "打印机校正：右移 0.0 mm，下移 2.0 mm，缩放 1.000 × 1.000");
}

// The calibration sheet as it prints, read back from its PDF: a cross on
// every 20 mm of the sheet where one fits whole, the rulers' 10 mm ticks
// and their numbers at their millimetres.
TEST(CalibrationSheet, CrossesEvery20MmAndRulerNumbersAtTheirMillimetres) {
  QTemporaryDir dir;
  const WaybillTemplate& nine = Catalogue::builtIn().get(PrintWindowKind::TDdForm, 9);
  struct Sheet {
    const char* name;
    report::Page page;
  } sheets[] = {{"template 9", waybillPage(nine)}, {"label", {1000.125, 1804.458333333333}}};
  const double tolerance = 0.2;  // mm
  auto mm = [](double px) { return report::pxToMm(px); };
  for (const Sheet& s : sheets) {
    const double width = s.page.width / 10, length = s.page.length / 10;
    const QString pdf = dir.filePath(QString::fromLatin1(s.name) + ".pdf");
    ASSERT_EQ(report::writePdf(*calibrationSheet(s.page, "CUPS-PDF", "EMS"), pdf), "");
    ink::Pdf ink(pdf);
    ASSERT_TRUE(ink.ok());
    auto region = [](double x, double y, double halfW, double halfH) {
      return QRectF(ink::mmToPx(x - halfW), ink::mmToPx(y - halfH), ink::mmToPx(2 * halfW), ink::mmToPx(2 * halfH));
    };
    int crosses = 0;
    for (int y = 20; y + 5 <= length; y += 20)
      for (int x = 20; x + 5 <= width; x += 20) {
        const QRectF b = ink.render(0, region(x, y, 5.5, 5.5)).bounds();
        EXPECT_NEAR(mm(b.center().x()), x, tolerance) << s.name << " cross " << x << "," << y;
        EXPECT_NEAR(mm(b.center().y()), y, tolerance) << s.name << " cross " << x << "," << y;
        EXPECT_NEAR(mm(b.width()), 8, 0.3) << s.name << " cross " << x << "," << y;
        ++crosses;
      }
    EXPECT_GE(crosses, 4 * 7) << s.name;
    // The 10 mm ticks alone reach to 3 mm of the edge.
    for (int x = 10; x + 1 <= width; x += 10) {
      const QRectF b =
          ink.render(0, QRectF(ink::mmToPx(x - 0.6), ink::mmToPx(3.2), ink::mmToPx(1.2), ink::mmToPx(2))).bounds();
      EXPECT_NEAR(mm(b.center().x()), x, tolerance) << s.name << " top tick " << x;
    }
    for (int y = 10; y + 1 <= length; y += 10) {
      const QRectF b =
          ink.render(0, QRectF(ink::mmToPx(3.2), ink::mmToPx(y - 0.6), ink::mmToPx(2), ink::mmToPx(1.2))).bounds();
      EXPECT_NEAR(mm(b.center().y()), y, tolerance) << s.name << " left tick " << y;
    }
    // The top ruler's numbers centred on their ticks, read from the text
    // layer; the left ruler's with their ink centred on theirs.
    std::map<int, pdftools::Word> top;
    for (const pdftools::Word& w : pdftools::words(pdf)) {
      bool number = false;
      const int value = w.text.toInt(&number);
      if (number && w.yMax * 25.4 / 72 < 14) top.emplace(value, w);
    }
    int numbered = 0;
    for (int x = 10; x + 3 <= width; x += 10, ++numbered) {
      auto it = top.find(x);
      ASSERT_NE(it, top.end()) << s.name << " top number " << x;
      EXPECT_NEAR((it->second.xMin + it->second.xMax) / 2 * 25.4 / 72, x, tolerance) << s.name << " top number " << x;
    }
    EXPECT_EQ(int(top.size()), numbered) << s.name;
    for (int y = 20; y + 3 <= length; y += 10) {
      const QRectF b =
          ink.render(0, QRectF(ink::mmToPx(8.5), ink::mmToPx(y - 2.5), ink::mmToPx(6), ink::mmToPx(5))).bounds();
      EXPECT_NEAR(mm(b.center().y()), y, tolerance) << s.name << " left number " << y;
      EXPECT_NEAR(mm(b.left()), 8.8, tolerance) << s.name << " left number " << y;
    }
  }
}
