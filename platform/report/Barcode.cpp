#include "platform/report/Barcode.h"

#include <zint.h>

#include <QPainter>
#include <memory>
#include <vector>

namespace report {

Symbol code128(const QString& text) {
  Symbol out;
  if (text.isEmpty()) return out;
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
  if (!s) return out;
  s->symbology = BARCODE_CODE128;
  s->input_mode = UNICODE_MODE;
  s->show_hrt = 0;
  s->whitespace_width = 0;
  s->border_width = 0;
  QByteArray data = text.toUtf8();
  int rc = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                             int(data.size()), 0);
  if (rc >= ZINT_ERROR || !s->vector || s->width <= 0) return out;
  const double unitsPerModule = s->vector->width / s->width;
  for (zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
    out.bars.push_back(Bar{r->x / unitsPerModule, r->width / unitsPerModule});
  out.modules = s->width;
  return out;
}

namespace {

// The symbol of `text`, encoded once for the two barcodes of a label that
// print the same number, and for a number that prints on every page.
Symbol symbolOf(const QString& text) {
  thread_local bool known = false;
  thread_local QString lastText;
  thread_local Symbol last;
  if (!known || text != lastText) {
    last = code128(text);
    lastText = text;
    known = true;
  }
  return last;
}

}  // namespace

double Barcode::symbolWidth() const { return text ? code128(text()).modules * moduleWidthPx : 0; }

QRectF Barcode::inkReach() const { return QRectF(box.left(), box.top(), 1e7, box.height()); }

QRectF Barcode::groundReach() const { return background.alpha() > 0 ? inkReach() : QRectF(); }

void Barcode::drawItem(QPainter& p, Drawing& how) const {
  const Symbol sym = symbolOf(text ? text() : QString());
  if (sym.bars.empty()) return;
  if (how.ground && background.alpha() > 0) {
    const QRectF ground(box.left(), box.top(), sym.modules * moduleWidthPx, box.height());
    fillEach(p, &ground, 1, background);
  }
  // Each bar a fill of its own: a PDF viewer snaps a lone rectangle's
  // edges to whole device pixels, and the bars must read the same.
  std::vector<QRectF> bars;
  bars.reserve(sym.bars.size());
  for (const Bar& b : sym.bars)
    bars.emplace_back(box.left() + b.start * moduleWidthPx, box.top(), b.width * moduleWidthPx, box.height());
  fillEach(p, bars.data(), int(bars.size()), Qt::black);
}

}  // namespace report
