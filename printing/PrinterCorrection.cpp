/*
 * Gives an empty paper correction for any printer and template.
 */
#include "printing/PrinterCorrection.h"

namespace waybill {

report::PaperCorrection savedCorrection(const QString&, int) { return {}; }

}  // namespace waybill
