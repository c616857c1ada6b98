/*
 * Builds the report one sheet prints, either the thermal label's or a waybill template's, and
 * binds every field to the content's field function. The content is moved into the heap-held Sheet
 * before any lambda captures a pointer to it. The Sheet cannot be copied, so that pointer stays
 * valid for as long as the reports that use it.
 */
#include "sheets/Sheet.h"

#include "templates/TemplateLibrary.h"

namespace waybill {

std::unique_ptr<Sheet> Sheet::make(const SheetWindow& window, int templateNumber, const WaybillLayout& layout,
                                   SheetContent content, report::RecordSource* rows, QString& error) {
  std::unique_ptr<Sheet> sheet(new Sheet);
  sheet->content_ = std::move(content);
  // The lambdas below keep this pointer, not a copy of the content.
  const SheetContent* c = &sheet->content_;
  if (!window.waybill()) {
    LabelContent label;
    label.field = c->field;
    label.beforeBand = c->beforeBand;
    label.addressLines = [c](int index) {
      const LabelItem* slot = findLabelItem(QStringLiteral("DBMemo%1").arg(index));
      return ThermalReport::addressLines(c->field(slot->role, QString::fromUtf8(slot->content)));
    };
    label.date = c->labelDate;
    sheet->label_ = std::make_unique<ThermalReport>(layout.shift, std::move(label));
  } else {
    if (!TemplateLibrary::instance().has(templateNumber)) {
      error = QStringLiteral("模板 %1 已不在模板库中").arg(templateNumber);
      return nullptr;
    }
    // Each slot takes the lines its memo shows for the value: the same
    // breaking, at the same font, as the window's screen.
    sheet->waybill_ = std::make_unique<WaybillReport>(
        TemplateLibrary::instance().get(window.printWindow, templateNumber), layout,
        [c, layout](const FieldSlot& s) { return WaybillReport::memoLines(s, layout, c->field(s.role, s.column)); });
    if (c->beforeBand) {
      report::Report& r = sheet->waybill_->report();
      // The report's own beforePrint, which fills the slots, is wrapped so the window's beforeBand
      // runs first. The slots then take the row just made current rather than the one before it.
      r.beforePrint = [before = c->beforeBand, fillSlots = std::move(r.beforePrint)] {
        before();
        fillSlots();
      };
    }
  }
  // A null source leaves the report with one band.
  sheet->report().source = rows;
  return sheet;
}

Sheet::~Sheet() = default;

// make sets exactly one of the two reports.
report::Report& Sheet::report() { return waybill_ ? waybill_->report() : label_->report(); }

}  // namespace waybill
