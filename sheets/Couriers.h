// The couriers a shipping file may name: those of the built-in templates in
// catalogue order, then those of the shop's own, each once.  And the one a
// shop most likely ships the imported orders with: the courier of the
// newest waybill it printed from the imported list.
#pragma once

#include <QString>
#include <QStringList>

namespace waybill {

class PrintJournal;

QStringList courierNames();
// Empty when the journal holds no such sheet (or there is no journal).
QString lastImportedListCourier(const PrintJournal* journal);

}  // namespace waybill
