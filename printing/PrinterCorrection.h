// The correction saved for a printer and a template: how that printer
// misplaces ink on that form, measured on its calibration sheet.
#pragma once

#include <QString>

#include "platform/report/Output.h"

namespace waybill {

// None when nothing was saved.  `printer` empty: the default printer;
// `templateNumber` 0: the label windows' label.
report::PaperCorrection savedCorrection(const QString& printer, int templateNumber);

}  // namespace waybill
