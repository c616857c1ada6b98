// The document of one sheet as every printer of it makes it: the windows,
// `waybill print` and a reprint.  A print window's sheet is its waybill
// template's report; a label window's, the thermal label's.  What prints in
// each field is the value of a column of the sender's or the recipient's
// row as the band prints, broken into lines as the window's memos break it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/report/Report.h"
#include "sheets/SheetWindows.h"
#include "sheets/ThermalLabel.h"
#include "sheets/WaybillReport.h"

namespace waybill {

// What a sheet prints.
struct SheetContent {
  // The value of `column` of the sender's or the recipient's row now.
  std::function<QString(Role role, const QString& column)> field;
  // Runs as each band starts, before any value is taken: a window shows the
  // row being printed.
  std::function<void()> beforeBand;
  QString labelDate;  // the label's date label; a waybill prints none
};

class Sheet {
 public:
  // The sheet `window` prints: template `templateNumber` of the library for
  // a print window (the label for a label window), at `layout` (a label
  // takes only its shift), one band per row of `rows` or, without rows,
  // one band.  Nothing, and `error` says why, when the template is not in
  // the library.
  static std::unique_ptr<Sheet> make(const SheetWindow& window, int templateNumber, const WaybillLayout& layout,
                                     SheetContent content, report::RecordSource* rows, QString& error);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  report::Report& report();
  // The waybill's report, or the label's; the other is null.
  WaybillReport* waybill() const { return waybill_.get(); }
  ThermalReport* label() const { return label_.get(); }

 private:
  Sheet() = default;
  SheetContent content_;
  std::unique_ptr<WaybillReport> waybill_;
  std::unique_ptr<ThermalReport> label_;
};

}  // namespace waybill
