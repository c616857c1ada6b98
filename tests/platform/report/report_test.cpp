// The report engine on its own: bands per record source, the before-print
// event, screen-only items, clipping and line breaking, and PDFs of the
// page's exact size however many pages they have.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/report/Barcode.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "platform/report/Units.h"

using namespace report;

namespace {

class Rows : public RecordSource {
 public:
  Rows(bool open, int count) : open_(open), count_(count) {}
  bool isOpen() const override { return open_; }
  int rowCount() const override { return count_; }
  void moveTo(int row) override { visited.push_back(row); }
  std::vector<int> visited;

 private:
  bool open_;
  int count_;
};

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {pdf, "-"});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A waybill's sheet, 229.9229 × 127.05 mm: whole points it is not.
const QSizeF kSheetMm(229.9229, 127.05);
const QSizeF kSheetPt(kSheetMm.width() * 72 / 25.4, kSheetMm.height() * 72 / 25.4);

// Every "/MediaBox [0 0 w h]" of a PDF, as written.
const QRegularExpression kBox(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");

}  // namespace

TEST(Report, OneBandPerRowAndExactlyOneWithoutRows) {
  struct Case {
    bool hasSource, open;
    int rows, bands;
  } cases[] = {{false, false, 0, 1}, {true, false, 5, 1}, {true, true, 0, 1}, {true, true, 3, 3}};
  for (const Case& c : cases) {
    Report r;
    Rows rows(c.open, c.rows);
    if (c.hasSource) r.source = &rows;
    int events = 0;
    r.beforePrint = [&] { ++events; };
    EXPECT_EQ(r.bandCount(), c.bands);
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    for (int b = 0; b < r.bandCount(); ++b) r.renderBand(p, b);
    EXPECT_EQ(events, c.bands);
    if (c.open && c.rows) EXPECT_EQ(rows.visited, (std::vector<int>{0, 1, 2}));
    else EXPECT_TRUE(rows.visited.empty());
  }
}

TEST(Report, ScreenOnlyItemsNeverPrintAndBoxesCutWhatDoesNotFit) {
  QTemporaryDir dir;
  Report r;
  r.page = {2300, 1270};
  auto* pic = r.add<Picture>();
  pic->box = QRectF(0, 0, 869, 475);
  pic->image = QImage(100, 50, QImage::Format_RGB32);
  pic->image.fill(Qt::red);
  auto* box = r.add<TextBox>();
  box->box = QRectF(100, 100, 200, 22);  // one line high
  box->font = QFont("宋体");
  box->font.setPixelSize(15);
  box->setText("alpha\nomega");
  ASSERT_EQ(box->lines.size(), 2);
  QString pdf = dir.filePath("r.pdf");
  ASSERT_TRUE(writePdf(r, pdf).isEmpty());
  QProcess images;
  images.start("pdfimages", {"-list", pdf});
  images.waitForFinished();
  EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 2);
  QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains("alpha"));
  EXPECT_FALSE(text.contains("omega"));
}

TEST(Report, LinesBreakAtTheBoxWidthInLayoutPixels) {
  QFont f("宋体");
  f.setPixelSize(15);
  f.setBold(true);
  QString text = QString(40, QChar(0x4E2D));  // 40 × 中
  QStringList lines = TextBox::breakLines(text, f, 150);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.join(""), text);
  for (const QString& l : lines) EXPECT_LE(l.size(), 10);
  EXPECT_EQ(TextBox::breakLines("", f, 150).size(), 0);
  EXPECT_EQ(TextBox::breakLines("a\n\nb", f, 150), (QStringList{"a", "", "b"}));
  EXPECT_DOUBLE_EQ(pxToTenthMm(120), 317.5);
  EXPECT_EQ(tenthMmToPx(2299.229), 869);
}

TEST(Barcode, ReadsBackAsItsTextAtThermalResolution) {
  QTemporaryDir dir;
  for (const char* number : {"1234567890", "123456789012345", "SF1234567890", "EMS00123ab"}) {
    Report r;
    r.page = {1000, 400};
    auto* bc = r.add<Barcode>();
    bc->box = QRectF(20, 20, 0, 60);
    bc->text = [number] { return QString::fromLatin1(number); };
    QString pdf = dir.filePath("b.pdf");
    ASSERT_TRUE(writePdf(r, pdf).isEmpty());
    QProcess raster;
    raster.start("pdftoppm", {"-r", "203", "-png", "-singlefile", pdf, dir.filePath("b")});
    raster.waitForFinished();
    QProcess scan;
    scan.start("zbarimg", {"-q", "--raw", dir.filePath("b.png")});
    scan.waitForFinished();
    EXPECT_EQ(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), QString::fromLatin1(number));
  }
  EXPECT_TRUE(code128("").bars.empty());
  EXPECT_TRUE(code128(QString::fromUtf8("中文")).bars.empty());  // beyond Latin-1: no bars
}

TEST(Pdf, EveryPageOfALongBatchHasTheSheetsExactSize) {
  // Enough waybills for a PDF larger than the megabyte exactMediaBox reads
  // at a time, so that the sizes are set piece by piece through the file.
  constexpr int kPages = 2000;
  QTemporaryDir dir;
  Report r;
  r.page = {kSheetMm.width() * 10, kSheetMm.height() * 10};
  Rows rows(true, kPages);
  r.source = &rows;
  for (int line = 0; line < 3; ++line) {
    auto* text = r.add<DataText>();
    text->box = QRectF(20, 20 + 30 * line, 300, 20);
    text->font = QFont("宋体");
    text->font.setPixelSize(15);
    // The number stands beside Chinese text: after a Latin word, poppler
    // reads the CJK face's digits as nothing.
    text->text = [&rows, line] {
      return line == 0 ? QStringLiteral("第 %1 张").arg(rows.visited.back()) : QStringLiteral("收件人 张三 北京市朝阳区");
    };
  }
  const QString pdf = dir.filePath("batch.pdf");
  ASSERT_EQ(writePdf(r, pdf), QString());
  ASSERT_GT(QFileInfo(pdf).size(), 1 << 20);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"batch.pdf"});

  // pdfinfo reads every page without a complaint, each of the sheet's size
  // (it prints two decimals: 651.75 × 360.14, where Qt alone gives 652 × 360).
  QProcess info;
  info.start("pdfinfo", {"-f", "1", "-l", QString::number(kPages), "-box", pdf});
  ASSERT_TRUE(info.waitForFinished(120000));
  EXPECT_EQ(QString::fromUtf8(info.readAllStandardError()), QString());
  static const QRegularExpression media(R"(Page\s+(\d+) MediaBox:\s+0\.00\s+0\.00\s+([\d.]+)\s+([\d.]+))");
  int pages = 0;
  for (auto it = media.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); it.hasNext();) {
    auto m = it.next();
    EXPECT_EQ(m.captured(1).toInt(), ++pages);
    EXPECT_NEAR(m.captured(2).toDouble(), kSheetPt.width(), 0.005) << "page " << pages;
    EXPECT_NEAR(m.captured(3).toDouble(), kSheetPt.height(), 0.005) << "page " << pages;
  }
  EXPECT_EQ(pages, kPages);

  // And each page still holds its own waybill, and only its own.
  const QStringList texts = pdfText(pdf).split('\f');
  ASSERT_GE(texts.size(), kPages);
  static const QRegularExpression digits(R"(\d+)");
  for (int page = 0; page < kPages; ++page) {
    QStringList numbers;
    for (auto it = digits.globalMatch(texts[page]); it.hasNext();) numbers << it.next().captured(0);
    EXPECT_EQ(numbers, QStringList{QString::number(page)}) << "page " << page;
  }
}

TEST(Pdf, TheExactSizeTakesThePlaceOfQtsNumbersAndNothingElseChanges) {
  // A PDF as Qt's writer leaves it, its sizes in whole points.
  constexpr int kPages = 30;
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&written);
    pdf.setPageSize(QPageSize(kSheetMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    for (int page = 0; page < kPages; ++page) {
      if (page > 0) pdf.newPage();
      p.drawText(QPointF(100, 100), QStringLiteral("page %1").arg(page));
    }
  }
  const QByteArray original = written.data();
  ASSERT_EQ(QString::fromLatin1(original).count(kBox), kPages);
  auto withoutBoxes = [](QByteArray pdf) {
    return QString::fromLatin1(pdf).replace(kBox, QStringLiteral("/MediaBox"));
  };

  // Read in pieces of every size from a few boxes' length up, so that piece
  // ends fall everywhere in and around the boxes: always the same file.
  QByteArray first;
  for (qint64 piece : {256, 300, 333, 1000, 4096, 1 << 20}) {
    QByteArray bytes = original;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadWrite);
    ASSERT_EQ(exactMediaBox(file, kSheetMm, "batch.pdf", piece), QString()) << piece;
    file.close();
    EXPECT_EQ(bytes.size(), original.size()) << piece;
    EXPECT_TRUE(withoutBoxes(bytes) == withoutBoxes(original)) << "more than the sizes changed, pieces of " << piece;
    int boxes = 0;
    for (auto it = kBox.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); ++boxes) {
      auto m = it.next();
      EXPECT_NEAR(m.captured(1).toDouble(), kSheetPt.width(), 1e-5) << piece;
      EXPECT_NEAR(m.captured(2).toDouble(), kSheetPt.height(), 1e-5) << piece;
    }
    EXPECT_EQ(boxes, kPages) << piece;
    if (first.isEmpty()) first = bytes;
    EXPECT_TRUE(bytes == first) << "pieces of " << piece << " made another file";
  }

  // A box too narrow to hold the size is an error, not a wrong page.
  QByteArray narrow("%PDF-1.4\n/MediaBox [0 0 9 9]\n");
  QBuffer file(&narrow);
  file.open(QIODevice::ReadWrite);
  EXPECT_TRUE(exactMediaBox(file, kSheetMm, "narrow.pdf").contains("narrow.pdf"));
}
