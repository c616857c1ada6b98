#include "sheets/WaybillReport.h"

namespace waybill {

QStringList WaybillReport::memoLines(const FieldSlot& s, const WaybillLayout& layout, const QString& text) {
  // The large city is what the courier sorts by: one line, set narrower when it must (fitWidth).
  if (s.largeCity()) return text.isEmpty() ? QStringList() : QStringList{text};
  return report::TextBox::breakLines(text, memoFont(s, layout), QSizeF(s.box.size()));
}

report::Page waybillPage(const WaybillTemplate& t) {
  // The waybill's sheet is asked for as a user-defined paper size in whole
  // tenths of a millimetre.
  return {t.pageWidth, t.pageLength, true};
}

WaybillReport::WaybillReport(const WaybillTemplate& t, const WaybillLayout& layout,
                             std::function<QStringList(const FieldSlot&)> linesOf)
    : t_(t) {
  report_.page = waybillPage(t);
  for (const FieldSlot& s : t.fieldSlots) {
    auto* box = report_.add<report::TextBox>();
    box->box = QRectF(s.box.translated(layout.shift));
    box->font = slotFont(s, layout);
    if (s.largeCity()) box->fitWidth = s.box.width();
    boxes_.push_back(box);
  }
  label_ = report_.add<report::Label>();
  label_->box = QRectF(QRect(t.label + layout.shift, kBrandingSize));
  label_->font = brandingFont();
  label_->setCaption(brandingCaption());
  // Just before each band: every print box takes its slot's lines, in
  // slot order.
  report_.beforePrint = [this, linesOf = std::move(linesOf)] {
    for (size_t i = 0; i < t_.fieldSlots.size(); ++i) boxes_[i]->lines = linesOf(t_.fieldSlots[i]);
  };
}

}  // namespace waybill
