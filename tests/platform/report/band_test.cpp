// How a band draws its items: text shaped once and drawn from its glyph
// runs in the places QPainter::drawText gives it, white grounds only where
// they cover an earlier item's ink, a print box clipped only where a line
// leaves it; and through all of that, the ink of every item drawn alone.
// Read back from real PDFs by poppler.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "platform/report/Barcode.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "platform/report/Shaping.h"
#include "tests/support/AloneReference.h"
#include "tests/support/Ink.h"
#include "tests/support/PdfTools.h"

using namespace report;

namespace {

QFont font(const char* family, double size, bool pixels, bool bold) {
  QFont f(QString::fromUtf8(family));
  if (pixels) f.setPixelSize(int(size));
  else f.setPointSizeF(size);
  f.setBold(bold);
  return f;
}

// A page of whole points, so that Qt's writer needs no lift.
const QSizeF kPageMm(254, 127);
const QSizeF kPagePx(kPageMm.width() * 96 / 25.4, kPageMm.height() * 96 / 25.4);

class Rows : public RecordSource {
 public:
  explicit Rows(int count) : count_(count) {}
  bool isOpen() const override { return true; }
  int rowCount() const override { return count_; }
  void moveTo(int row) override { current = row; }
  int current = 0;

 private:
  int count_;
};

}  // namespace

// Each text drawn once with QPainter::drawText, as the engine drew it, and
// once from its shaped line: the same words in the same boxes, the same ink.
TEST(Shaping, ALineDrawsTheGlyphsAndPlacesOfDrawText) {
  const QFont fonts[] = {font("宋体", 15, true, true), font("黑体", 22, false, false), font("华文新魏", 19, true, true),
                         font("DejaVu Sans", 12, false, false), font("宋体", 13, true, false)};
  const QString texts[] = {QStringLiteral("王晓明"), QStringLiteral("SF1234567890123"),
                           QStringLiteral("浙江省杭州市 A座 (1501) gy"), QStringLiteral("AVATAR To Wa"),
                           QStringLiteral(" 前后 空格 "), QStringLiteral("备注\t易碎")};
  QTemporaryDir dir;
  for (const QFont& f : fonts) {
    SCOPED_TRACE(f.family().toStdString() + " " + std::to_string(layoutPixels(f)) + " px");
    const TextStyle& style = *textStyle(f);
    const QString drawn = dir.filePath("drawText.pdf"), shaped = dir.filePath("shaped.pdf");
    for (const QString& path : {drawn, shaped}) {
      QPdfWriter pdf(path);
      pdf.setResolution(1200);
      pdf.setPageSize(QPageSize(kPageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter p(&pdf);
      p.scale(12.5, 12.5);
      double y = 40;
      for (const QString& text : texts) {
        const QPointF origin(30.25, y);
        if (path == drawn) {
          p.setFont(drawingFont(f));
          p.drawText(origin, text);
        } else {
          style.line(text).draw(p, origin);
        }
        y += 50;
      }
    }
    const std::vector<pdftools::Word> a = pdftools::words(drawn), b = pdftools::words(shaped);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), std::size(texts));
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      EXPECT_NEAR(a[i].xMin, b[i].xMin, 1e-4) << a[i].text.toStdString();
      EXPECT_NEAR(a[i].xMax, b[i].xMax, 1e-4) << a[i].text.toStdString();
      EXPECT_NEAR(a[i].yMin, b[i].yMin, 1e-4) << a[i].text.toStdString();
    }
    EXPECT_EQ(reference::inkDifference(ink::Pdf(drawn), ink::Pdf(shaped), 0, kPagePx), 0);
  }
}

// The advance of a shaped line is QFontMetricsF's, blanks at the end
// included: a data text's ground is as wide as it was.
TEST(Shaping, ALineAdvancesAsFontMetricsSay) {
  const QString texts[] = {QStringLiteral("王晓明  "), QStringLiteral("13800138000"), QStringLiteral("A座 (1501) gy"),
                           QString()};
  for (const QFont& f : {font("宋体", 11, false, true), font("黑体", 14, false, true), font("DejaVu Sans", 10, false, false)}) {
    const QFontMetricsF metrics(QFont(drawingFont(f), layoutDevice()), layoutDevice());
    for (const QString& text : texts)
      EXPECT_DOUBLE_EQ(textStyle(f)->line(text).advance, metrics.horizontalAdvance(text)) << text.toStdString();
  }
}

// Lines broken once are given again for the same text, font and width,
// and only for those.
TEST(Shaping, BrokenLinesAreKeptPerFontAndWidth) {
  const QString address = QStringLiteral("浙江省杭州市西湖区文三路478号华星时代广场A座1501室请放门卫处");
  const QFont song = font("宋体", 15, true, true), small = font("宋体", 13, true, false);
  struct Case {
    QFont font;
    double width;
  } cases[] = {{song, 153}, {song, 271}, {small, 153}, {small, 289}};
  for (const Case& c : cases) {
    const QStringList first = TextBox::breakLines(address, c.font, c.width);
    EXPECT_EQ(first.join(QString()), address);
    EXPECT_GE(first.size(), 2);
    for (const QString& line : first)
      EXPECT_LE(QFontMetricsF(QFont(drawingFont(c.font), layoutDevice()), layoutDevice()).horizontalAdvance(line),
                c.width + 1e-6);
    EXPECT_EQ(TextBox::breakLines(address, c.font, c.width), first);
  }
  EXPECT_NE(TextBox::breakLines(address, song, 153), TextBox::breakLines(address, song, 271));
  EXPECT_NE(TextBox::breakLines(address, song, 153), TextBox::breakLines(address, small, 153));
}

// Which grounds a band draws, item against item: where the ground may
// cover an earlier item's ink or share a device pixel with it.
TEST(Band, AGroundIsDrawnWhereItCoversAnEarlierItemsInk) {
  struct Case {
    const char* what;
    QRectF under;   // an earlier rule's ink
    QRectF ground;  // a later print box
    bool drawn;
  } cases[] = {
      {"over the rule", QRectF(10, 100, 200, 2), QRectF(50, 90, 100, 20), true},
      {"touching it", QRectF(10, 100, 200, 2), QRectF(50, 102, 100, 20), true},
      {"half a pixel off", QRectF(10, 100, 200, 2), QRectF(50, 102.5, 100, 20), true},
      {"two pixels below", QRectF(10, 100, 200, 2), QRectF(50, 104, 100, 20), false},
      {"beside it", QRectF(10, 100, 200, 2), QRectF(220, 90, 100, 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report r;
    auto* rule = r.add<Rule>();
    rule->box = QRectF(c.under.left(), c.under.center().y() - 5, c.under.width(), 10);
    rule->thickness = c.under.height();
    auto* box = r.add<TextBox>();
    box->box = c.ground;
    const Report::Plan plan = r.planBands(false);
    EXPECT_FALSE(plan.ground[0]);
    EXPECT_EQ(bool(plan.ground[1]), c.drawn);
  }
  // A data text grows to the right, and so does its ground; a barcode's
  // ground under the figures that follow it; a print box without a ground.
  Report r;
  auto* code = r.add<Barcode>();
  code->box = QRectF(100, 100, 160, 56);
  auto* figures = r.add<DataText>();
  figures->box = QRectF(140, 155, 50, 17);
  figures->font = font("宋体", 11, false, true);
  auto* far = r.add<DataText>();
  far->box = QRectF(0, 300, 20, 17);
  far->font = figures->font;
  auto* clear = r.add<TextBox>();
  clear->box = QRectF(300, 300, 20, 17);
  clear->background = Qt::transparent;
  const Report::Plan plan = r.planBands(false);
  EXPECT_EQ(plan.ground, (std::vector<char>{0, 1, 0, 0}));
  // On screen the stock's picture lies under everything.
  auto* picture = new Picture;
  picture->box = QRectF(0, 0, 400, 400);
  r.items.insert(r.items.begin(), std::unique_ptr<Item>(picture));
  EXPECT_EQ(r.planBands(true).ground, (std::vector<char>{0, 1, 1, 1, 0}));
  EXPECT_EQ(r.planBands(false).ground, (std::vector<char>{0, 0, 1, 0, 0}));
}

// Items that overlap every way a layout can make them, over several bands
// of different data: the band inks exactly as every item drawn alone with
// its ground and its clip.
TEST(Band, InksAsEveryItemDrawnAloneWithItsGroundAndClip) {
  Report r;
  r.page = {kPageMm.width() * 10, kPageMm.height() * 10};
  Rows rows(4);
  r.source = &rows;
  const QStringList names = {QStringLiteral("欧阳娜娜"), QStringLiteral("Wang Jy"), QStringLiteral("王\t晓明"),
                             QStringLiteral("SF1234567890123")};
  auto value = [&rows, names](int shift) { return [&rows, names, shift] { return names[(rows.current + shift) % 4]; }; };
  auto* rule = r.add<Rule>();
  rule->box = QRectF(20, 60, 500, 9);
  auto* city = r.add<DataText>();
  city->box = QRectF(136, 70, 63, 30);
  city->font = font("黑体", 22, false, true);
  city->text = value(0);
  auto* code = r.add<Barcode>();
  code->box = QRectF(96, 100, 160, 56);
  code->text = [&rows] { return QStringLiteral("SF%1").arg(1234567 + rows.current); };
  auto* figures = r.add<DataText>();
  figures->box = QRectF(136, 155, 49, 17);
  figures->font = font("宋体", 11, false, true);
  figures->text = value(3);
  auto* address = r.add<TextBox>();
  address->box = QRectF(64, 170, 200, 34);  // two lines of 15 px and a bit
  address->font = font("宋体", 15, true, true);
  auto* cut = r.add<TextBox>();
  cut->box = QRectF(300, 170, 120, 15);  // one line, its descenders below the box
  cut->font = font("宋体", 15, true, false);
  cut->colour = QColor(0, 0, 160);
  auto* over = r.add<DataText>();  // its ground over the address
  over->box = QRectF(200, 188, 40, 17);
  over->font = font("宋体", 10, false, false);
  over->text = value(1);
  auto* label = r.add<Label>();
  label->font = font("华文新魏", 19, true, true);
  label->box.moveTopLeft(QPointF(40, 240));
  label->setCaption(QStringLiteral("晨帆快递单打印软件(www.cfkd.com)"));
  auto* after = r.add<DataText>();  // after a text with a tab: its ground comes back
  after->box = QRectF(60, 40, 30, 17);
  after->font = figures->font;
  after->text = value(2);
  r.beforePrint = [&] {
    address->lines = TextBox::breakLines(QStringLiteral("浙江省杭州市西湖区文三路478号华星时代广场A座"), address->font,
                                         address->box.width());
    cut->lines = {QStringLiteral("gjpqy Ågy"), QStringLiteral("second")};
  };

  QTemporaryDir dir;
  const QString band = dir.filePath("band.pdf"), alone = dir.filePath("alone.pdf");
  ASSERT_EQ(writePdf(r, band), QString());
  ASSERT_TRUE(reference::printEveryItemAlone(r, alone));
  const ink::Pdf a(band), b(alone);
  ASSERT_EQ(a.pages(), 4);
  ASSERT_EQ(b.pages(), 4);
  for (int page = 0; page < 4; ++page)
    EXPECT_EQ(reference::inkDifference(a, b, page, kPagePx), 0) << "page " << page;
  // The print box's clip still cuts the descenders that leave it.
  const QRectF underCut(300, cut->box.bottom() + 0.5, 120, 10);
  EXPECT_TRUE(a.render(0, underCut).empty());
  r.items.erase(r.items.begin() + 6, r.items.end());
  cut->box.setHeight(30);
  ASSERT_EQ(writePdf(r, band), QString());
  EXPECT_FALSE(ink::Pdf(band).render(0, underCut).empty()) << "no descender left the box to be cut";
}
