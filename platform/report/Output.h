// The report on a printer and in the preview window.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/report/Report.h"

class QPrinter;
class QWidget;

namespace report {

// Sets the printer up for the report: a user-defined sheet of the page's
// size in whole tenths of a millimetre, portrait, no margins, one copy, and
// coordinates from the sheet's corner rather than its printable area.
void setUpPrinter(QPrinter& printer, const Report& r);

// How a printer misplaces ink, as measured on its calibration sheet, and
// so how the ink is put right on paper: moved by (dx, dy) mm and stretched
// by (scaleX, scaleY) from the sheet's corner.  Paper only: the screen, the
// preview and PDF files are drawn without it.
struct PaperCorrection {
  double dxMm = 0, dyMm = 0;
  double scaleX = 1, scaleY = 1;
  bool isNone() const { return dxMm == 0 && dyMm == 0 && scaleX == 1 && scaleY == 1; }
  bool operator==(const PaperCorrection&) const = default;
};

// One print job of a report.
struct PrintJob {
  QString printerName;  // empty: the system's default printer
  QString title;        // the job's name in the printer's queue; empty: the program's
  PaperCorrection correction;
  // The bands to print, in this order, one sheet each (a resumed batch, a
  // range of rows, chosen rows); none: every band.
  std::optional<std::vector<int>> bands;
  // After each sheet is drawn: its band and its page number in the job (1 on).
  std::function<void(int band, int page)> pageDrawn;
};

struct PrintOutcome {
  QString error;           // empty: the job went to the queue
  bool cancelled = false;  // the user stopped it; the sheets drawn still went
  int pagesSent = 0;
  QString printer;         // the queue it went to
  int queueJob = 0;        // the queue's number for the job; 0 when it is not known
};

// Prints without a dialog.  Cancelling through `progress` ends the job
// after the sheet being drawn: the sheets drawn so far go to the printer
// (as a spooler prints what it was given), so that a batch can go on from
// the next one.
PrintOutcome printReport(const Report& r, const PrintJob& job, const Progress& progress = {});
// The same to `printerName`, every band, no correction.  Returns an error
// text, empty on success.
QString printReport(const Report& r, const QString& printerName, const Progress& progress = {});

// Draws the report on an open printer, one sheet per band (those of
// `job.bands`, or all), with `job.correction` applied.
PrintOutcome renderToPrinter(const Report& r, QPrinter& printer, const PrintJob& job = {},
                             const Progress& progress = {});

// The preview window, captioned "打印预览", at normal size with the whole
// page in view; returns when the user closes it.  With `print`, its "打印"
// closes it and then calls `print`, the caller's own way of printing.
void previewReport(const Report& r, QWidget* parent, const std::function<void()>& print = {});

}  // namespace report
