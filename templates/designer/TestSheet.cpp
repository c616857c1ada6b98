#include "templates/designer/TestSheet.h"

#include <QPainter>

#include "templates/LayoutFont.h"

namespace waybill {

namespace {

// A box's outline: a hairline of 0.5 layout px (0.13 mm) inside its edges,
// so that the line shows the box's extent without widening it.
class Outline : public report::Item {
 protected:
  void drawItem(QPainter& p, report::Drawing&) const override {
    // A band's items find a black pen and leave it so: the hairline's pen
    // is this item's own.
    const double w = 0.5;
    p.save();
    p.setPen(QPen(Qt::black, w));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    p.restore();
  }
};

}  // namespace

QString sampleText(const FieldSlot& s) {
  return (s.role == Role::kSender ? QStringLiteral("寄：") : QStringLiteral("收：")) + s.column;
}

std::unique_ptr<report::Report> testSheetReport(const WaybillTemplate& t) {
  auto r = std::make_unique<report::Report>();
  r->page = {t.pageWidth, t.pageLength, true};
  for (const FieldSlot& s : t.fieldSlots) {
    r->add<Outline>()->box = QRectF(s.box);
    // The text as the real print sets it: the slot's own font, from the
    // box's top-left, broken at its width.
    auto* text = r->add<report::TextBox>();
    text->box = QRectF(s.box);
    text->font = slotFont(s, {});
    text->background = Qt::transparent;
    text->setText(sampleText(s));
  }
  auto* label = r->add<report::Label>();
  label->box = QRectF(QRect(t.label, kBrandingSize));
  label->font = brandingFont();
  label->setCaption(brandingCaption());
  return r;
}

}  // namespace waybill
