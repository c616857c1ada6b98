/*
 * Holds the eight sheet windows in one static table, built on first use, and finds an entry by
 * class name or by window kind; the kind lookups index the table directly, so the table's order is
 * part of the contract.
 */
#include "sheets/SheetWindows.h"

#include <algorithm>

#include "records/core/Schema.h"

namespace waybill {

// Compares the strings' contents, not their pointers, so a table name that comes from elsewhere
// still matches.
bool SheetWindow::readsImportedList() const { return QLatin1String(table) == QLatin1String(kImportTable); }

const std::vector<SheetWindow>& sheetWindows() {
  using P = PrintWindowKind;
  using T = ThermalWindowKind;
  constexpr SheetKind W = SheetKind::kWaybill, L = SheetKind::kLabel;
  static const std::vector<SheetWindow> windows = {
      {"TDdForm", "DdForm", W, kRecipientTable, false, "单张", P::TDdForm},
      {"TEddForm", "EddForm", W, kImportTable, false, "导入·单张", P::TEddForm},
      {"TPdForm", "PdForm", W, kRecipientTable, true, "批量", P::TPdForm},
      {"TPedForm", "PedForm", W, kImportTable, true, "导入·批量", P::TPedForm},
      {"TRddForm", "RddForm", L, kRecipientTable, false, "单张", P::TDdForm, T::TRddForm},
      {"TPrdForm", "PrdForm", L, kRecipientTable, true, "批量", P::TDdForm, T::TPrdForm},
      {"TErdForm", "ErdForm", L, kImportTable, false, "导入·单张", P::TDdForm, T::TErdForm},
      {"TPerdForm", "PerdForm", L, kImportTable, true, "导入·批量", P::TDdForm, T::TPerdForm},
  };
  return windows;
}

const SheetWindow* sheetWindow(const QString& className) {
  const auto& all = sheetWindows();
  // Matches the whole class name exactly and with case; "PdForm", the name without the T, finds
  // nothing.
  auto it = std::find_if(all.begin(), all.end(), [&](const SheetWindow& w) { return className == QLatin1String(w.className); });
  return it == all.end() ? nullptr : &*it;
}

const SheetWindow& sheetWindow(PrintWindowKind kind) { return sheetWindows()[size_t(kind)]; }

// The label windows start at index 4, in ThermalWindowKind's order: TPrdForm (1) gives entry 5,
// "TPrdForm".
const SheetWindow& sheetWindow(ThermalWindowKind kind) { return sheetWindows()[4 + size_t(kind)]; }

}  // namespace waybill
