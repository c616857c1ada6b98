// The eight windows that print a sheet, in one table: the four print
// windows, which print a waybill template, and the four label windows,
// which print the thermal label.  Each prints the current recipient or
// every row (a batch) of the recipient list (inr) or of the imported one
// (excel).
//
// A window is named by its class name ("TPdForm") wherever it is written
// down: on `waybill print --window`, in the print journal and so in every
// reprint.  Its widget's objectName is the same without the T.  The menus,
// the commands without a window, the journal and the reprint all read this
// table rather than asking which kind of window a name is.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "templates/WaybillTemplate.h"

namespace waybill {

// The label windows; the print windows' are the catalogue's
// PrintWindowKind, since the templates differ between them.
enum class ThermalWindowKind { TRddForm, TPrdForm, TErdForm, TPerdForm };

enum class SheetKind { kWaybill, kLabel };

struct SheetWindow {
  const char* className;   // "TDdForm"
  const char* objectName;  // "DdForm"
  SheetKind sheet;
  const char* table;       // the list it prints from: "inr" or "excel"
  bool batch;              // every row of the table, or the current one
  const char* words;       // which menu it is, as the journal says it: "导入·批量"
  PrintWindowKind printWindow = PrintWindowKind::TDdForm;  // a waybill window's templates
  ThermalWindowKind labelWindow = ThermalWindowKind::TRddForm;

  bool waybill() const { return sheet == SheetKind::kWaybill; }
  bool readsImportedList() const;
  QString name() const { return QString::fromLatin1(className); }
};

// The eight, in the order the menus list them: the print windows, then the
// label windows.
const std::vector<SheetWindow>& sheetWindows();
// The window of a class name; nothing for a name that is none of them.
const SheetWindow* sheetWindow(const QString& className);
const SheetWindow& sheetWindow(PrintWindowKind kind);
const SheetWindow& sheetWindow(ThermalWindowKind kind);

}  // namespace waybill
