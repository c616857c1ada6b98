// "打印校正页": the sheet a printer's correction is measured on.  Printed
// as it is (no correction), it shows where the printer puts ink: a ruler in
// millimetres along the top and the left edge, 8 mm in from each so that
// printers that cannot ink the paper's border still print it, its ticks
// pointing to the edge (every 1 mm, longer every 5 and 10 mm, numbered every
// 10 mm), and a cross every 20 mm over the sheet.  A ruler laid on the
// paper then reads how far a mark lies from where it should, and the span
// of the crosses how much the printer stretches the sheet.
#pragma once

#include <QString>
#include <memory>

#include "platform/report/Report.h"

namespace waybill {

// The sheet on `page`, headed with the printer and the template it is for,
// in the gap between the first two rows of crosses.  One band; it goes
// through the report engine as every print does.
std::unique_ptr<report::Report> calibrationSheet(const report::Page& page, const QString& printer,
                                                 const QString& templateCaption);

}  // namespace waybill
