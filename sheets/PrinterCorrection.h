// The correction saved for a printer and a template: how that printer
// misplaces ink on that form, measured on its calibration sheet
// (printing/CalibrationSheet.h).
//
// Kept in the user's data folder, in a text file of its own that is
// replaced whole on every change (printerCorrectionsPath()):
//
//   waybill-printer-corrections 1
//   CUPS-PDF<TAB>9<TAB>1.5<TAB>-0.8<TAB>1.003<TAB>1.003
//   Brother%20HL<TAB>own:顺丰.wbt<TAB>0<TAB>2<TAB>1<TAB>1
//
// One correction a line: the printer's name and the template, each
// percent-encoded (UTF-8), then right and down in mm, then the stretch
// across and down.  The template is its number for the label (0) and the
// 36 built-in ones, and "own:" and the file's name for a shop's own, whose
// numbers follow the order of the files and change when one is added.
//
// The file must never stop a print: a line that is not such a correction,
// or whose values lie outside the ranges below, counts as no correction; so
// does a file of another kind, or over kMaxCorrectionFileBytes.  Where two
// lines name the same printer and template, the later one holds.
#pragma once

#include <QString>

#include "platform/report/Output.h"

namespace waybill {

// What the dialog offers and the file may hold: shifts of at most 20 mm
// either way in steps of 0.1 mm, stretches of 0.950 to 1.050 in steps of
// 0.001.  Values are rounded to those steps when read and saved.
inline constexpr double kMaxCorrectionShiftMm = 20.0;
inline constexpr double kMinCorrectionScale = 0.95;
inline constexpr double kMaxCorrectionScale = 1.05;
inline constexpr qint64 kMaxCorrectionFileBytes = 1 << 20;

// $XDG_DATA_HOME/waybill/printer-corrections.txt
QString printerCorrectionsPath();

// Whether every value of `c` lies within the ranges above.
bool isValidCorrection(const report::PaperCorrection& c);
// `c` on the steps above.
report::PaperCorrection roundedCorrection(const report::PaperCorrection& c);

// None when nothing was saved, or the file cannot be read.  `printer` empty:
// the default printer (none when there is no default); `templateNumber` 0:
// the label windows' label.
report::PaperCorrection savedCorrection(const QString& printer, int templateNumber);

// Saves `c` (rounded) for the printer and template, keeping every other
// sound line of the file and dropping the unsound ones; saving no
// correction removes it.  Returns an error text, empty on success: no
// default printer, a value out of range, a template that cannot have one, a
// file of a newer program, the file that cannot be written (then it is as
// it was).
QString saveCorrection(const QString& printer, int templateNumber, const report::PaperCorrection& c);
// Forgets the correction of the printer and template; as saveCorrection.
QString removeCorrection(const QString& printer, int templateNumber);

// The window's line about the correction in force:
// "打印机校正：右移 1.5 mm，下移 -0.8 mm，缩放 1.003 × 1.003", or
// "打印机校正：无".
QString correctionSummary(const report::PaperCorrection& c);

}  // namespace waybill
