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
#include "sheets/PrintSession.h"

class QWidget;

namespace waybill {

// Prints with a progress window and journals it; follows the job in the
// queue and offers to resume.  One per window.
class JournaledPrinter : public QObject {
  Q_OBJECT
 public:
  JournaledPrinter(QWidget* window, ui::Dialogs& dialogs);

  // Prints `print` to `printerName` (empty: the default printer).  A
  // failure goes to the standard error box.
  report::PrintOutcome print(const SheetPrint& print, const QString& printerName);

  // Prints the bands given again, as the same kind of print: set by the
  // window, used when the user takes up the offer to go on.
  std::function<void(std::vector<int> bands)> resume;
  // Told what went to the printer, before any offer to go on.
  std::function<void(const report::PrintOutcome&)> sent;
  // Besides the progress window's "取消": a test stops a batch so.
  report::Progress stopWhen;
  // How often the queue is asked about a job still in it.
  int pollMs = 1000;
  bool following() const { return timer_.isActive(); }
  // The rows the last print numbered, in the order printed.
  std::vector<std::pair<RowKey, QString>> numbered() const {
    return session_ ? session_->numbered() : std::vector<std::pair<RowKey, QString>>{};
  }

 private:
  void poll();
  void offer(int printed);

  QWidget* window_;
  ui::Dialogs& dialogs_;
  QTimer timer_;
  std::optional<PrintSession> session_;  // the last print's
  int pagesSent_ = 0;
  int polls_ = 0;
};

}  // namespace waybill
