#include "sheets/CalibrationSheet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <vector>

#include "platform/report/Fonts.h"
#include "platform/report/Units.h"

namespace waybill {

namespace {

using report::mmToPx;

// Millimetres on the sheet.
constexpr double kRulerInset = 8;  // the rulers' lines, from the top and left edges
constexpr double kLine = 0.2;      // every line's thickness: one dot and more on a 203-dpi label printer
constexpr double kTick1 = 2, kTick5 = 3.5, kTick10 = 5;  // tick lengths
constexpr double kNumberGap = 0.8;                       // from a ruler's line to its numbers' ink
constexpr double kPitch = 20;                            // between crosses
constexpr double kArm = 4;                               // a cross's arm
constexpr double kCrossMargin = 5;                       // a cross's centre from the far edges, at least

// Black rectangles, in layout px: ticks and a ruler's line, or a cross.
class Marks : public report::Item {
 public:
  void add(const QRectF& mm) {
    const QRectF px(mmToPx(mm.left()), mmToPx(mm.top()), mmToPx(mm.width()), mmToPx(mm.height()));
    rects_.push_back(px);
    box = box.isNull() ? px : box.united(px);
  }
  QRectF inkReach() const override { return box; }

 protected:
  void drawItem(QPainter& p, report::Drawing&) const override {
    report::fillEach(p, rects_.data(), int(rects_.size()), Qt::black);
  }

 private:
  std::vector<QRectF> rects_;
};

QFont numberFont() {
  QFont f(QStringLiteral("宋体"));
  f.setPixelSize(10);
  return f;
}

// Where the digits' ink lies about the baseline, in layout px, as the face
// that draws them inks them: a number is placed by its ink, which is what a
// ruler laid on the paper reads.
QRectF digitsInk(const QFont& font) {
  const QFontMetricsF m(QFont(report::drawingFont(font), report::layoutDevice()), report::layoutDevice());
  return m.tightBoundingRect(QStringLiteral("0123456789"));
}

double tickLength(int mm) { return mm % 10 == 0 ? kTick10 : mm % 5 == 0 ? kTick5 : kTick1; }

}  // namespace

std::unique_ptr<report::Report> calibrationSheet(const report::Page& page, const QString& printer,
                                                 const QString& templateCaption) {
  auto r = std::make_unique<report::Report>();
  r->page = page;
  const double width = page.width / 10, length = page.length / 10;  // mm

  // The rulers: a line 8 mm in, from the corner where the two meet, ticks
  // on every whole millimetre past it.
  auto* top = r->add<Marks>();
  top->add(QRectF(kRulerInset - kLine / 2, kRulerInset - kLine / 2, width - kRulerInset + kLine / 2, kLine));
  for (int mm = int(kRulerInset) + 1; mm + kLine / 2 <= width; ++mm)
    top->add(QRectF(mm - kLine / 2, kRulerInset - tickLength(mm), kLine, tickLength(mm)));
  auto* left = r->add<Marks>();
  left->add(QRectF(kRulerInset - kLine / 2, kRulerInset - kLine / 2, kLine, length - kRulerInset + kLine / 2));
  for (int mm = int(kRulerInset) + 1; mm + kLine / 2 <= length; ++mm)
    left->add(QRectF(kRulerInset - tickLength(mm), mm - kLine / 2, tickLength(mm), kLine));

  // The numbers: under the top ruler centred on their ticks, right of the
  // left one with their ink centred on them.  The left ruler starts at 20,
  // since its 10 would stand where the top ruler's 10 does.
  const QFont font = numberFont();
  const QRectF ink = digitsInk(font);
  const double ascent = report::textMetrics(font).ascent;
  auto number = [&](int mm) {
    auto* n = r->add<report::Label>();
    n->font = font;
    n->setCaption(QString::number(mm));
    return n;
  };
  for (int mm = 10; mm + 3 <= width; mm += 10) {
    auto* n = number(mm);
    const double baseline = mmToPx(kRulerInset + kNumberGap) - ink.top();
    n->box.moveTopLeft(QPointF(mmToPx(mm) - n->box.width() / 2, baseline - ascent));
  }
  for (int mm = 20; mm + 3 <= length; mm += 10) {
    auto* n = number(mm);
    const double baseline = mmToPx(mm) - ink.center().y();
    n->box.moveTopLeft(QPointF(mmToPx(kRulerInset + kNumberGap) - ink.left(), baseline - ascent));
  }

  // The crosses, every 20 mm from the corner.
  for (double y = kPitch; y + kCrossMargin <= length; y += kPitch)
    for (double x = kPitch; x + kCrossMargin <= width; x += kPitch) {
      auto* cross = r->add<Marks>();
      cross->add(QRectF(x - kArm, y - kLine / 2, 2 * kArm, kLine));
      cross->add(QRectF(x - kLine / 2, y - kArm, kLine, 2 * kArm));
    }

  // The heading, in the middle of the gap between the first two rows of
  // crosses, clear of their arms: two lines of 12 px, cut at the sheet's
  // right edge.
  auto* text = r->add<report::TextBox>();
  text->font = QFont(QStringLiteral("宋体"));
  text->font.setPixelSize(12);
  text->background = Qt::transparent;
  const double lines = 2 * report::textMetrics(text->font).height;
  text->box = QRectF(mmToPx(kPitch + 6), mmToPx(kPitch * 1.5) - lines / 2, mmToPx(std::max(width - kPitch - 11, 10.0)),
                     lines + 0.5);
  text->setText(QStringLiteral("打印机校正页（不加校正）　%1\n%2　%3 × %4 mm　十字间距 %5 mm")
                    .arg(printer, templateCaption)
                    .arg(width, 0, 'f', 1)
                    .arg(length, 0, 'f', 1)
                    .arg(kPitch));
  return r;
}

}  // namespace waybill
