/*
 * Collects courier names from the template library and picks one from the print journal. Neither
 * function keeps state; both read the library's single instance, and only the second needs the
 * journal.
 */
#include "sheets/Couriers.h"

#include "sheets/PrintJournal.h"
#include "sheets/SheetWindows.h"
#include "templates/TemplateLibrary.h"

namespace waybill {

QStringList courierNames() {
  const TemplateLibrary& library = TemplateLibrary::instance();
  QStringList names;
  auto add = [&](int number) {
    const QString c = library.get(PrintWindowKind::TDdForm, number).courier;
    if (!c.isEmpty() && !names.contains(c)) names << c;
  };
  for (int n = 1; n <= 36; ++n) add(n);
  for (size_t i = 0; i < library.userFiles().size(); ++i)
    if (library.has(library.userNumber(i))) add(library.userNumber(i));
  return names;
}

QString lastImportedListCourier(const PrintJournal* journal) {
  if (!journal) return {};
  // Newest first; a label carries no courier of its own.
  for (const JournalEntry& e : journal->entries({}, 1000, PrintJournal::Detail::kListOnly)) {
    const SheetWindow* w = sheetWindow(e.where.window);
    if (w && w->waybill() && w->readsImportedList() && TemplateLibrary::instance().has(e.where.templateNumber))
      return TemplateLibrary::instance().get(w->printWindow, e.where.templateNumber).courier;
  }
  return {};
}

}  // namespace waybill
