// Printing from a window with the journal: every sheet drawn is written to
// the print journal with the row it printed, the job's fate in the
// printer's queue is followed, and a batch that stopped part-way (the user
// cancelled, or the printer jammed and the queue cancelled or aborted the
// job) is offered to go on from the first sheet not printed.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"
#include "printing/journal/PrintJournal.h"

class QWidget;

namespace waybill {

class RecordSet;

// The row `row` of `recipients` as the journal keeps it, with the sender's
// current row.
JournalPage journalPage(const RecordSet& recipients, int row, const RecordSet& senders);

// One print of a window.
struct WindowPrint {
  const report::Report* report = nullptr;
  JournalJob job;                              // window and template; the printer is filled in
  std::function<JournalPage(int band)> rowOf;  // the row a band prints
  std::optional<std::vector<int>> bands;       // none: every band
  report::PaperCorrection correction;
};

// Prints with a progress window and journals it; follows the job in the
// queue and offers to resume.  One per window.
class JournaledPrinter : public QObject {
  Q_OBJECT
 public:
  JournaledPrinter(QWidget* window, ui::Dialogs& dialogs);

  // Prints `print` to `printerName` (empty: the default printer).  A
  // failure goes to the standard error box.
  report::PrintOutcome print(const WindowPrint& print, const QString& printerName);

  // Prints the bands given again, as the same kind of print: set by the
  // window, used when the user takes up the offer to go on.
  std::function<void(std::vector<int> bands)> resume;
  // Besides the progress window's "取消": a test stops a batch so.
  report::Progress stopWhen;
  // How often the queue is asked about a job still in it.
  int pollMs = 1000;
  bool following() const { return timer_.isActive(); }

 private:
  void poll();
  void offer(int printed);

  QWidget* window_;
  ui::Dialogs& dialogs_;
  QTimer timer_;
  qint64 journalJob_ = 0;
  int queueJob_ = 0;
  int pagesSent_ = 0;
  std::vector<int> bands_;  // the last job's bands, in the order sent
  int polls_ = 0;
};

}  // namespace waybill
