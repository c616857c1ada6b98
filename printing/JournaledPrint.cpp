/*
 * Prints a report and records it in the shared print journal. journalPage snapshots a recipient
 * row and the sender's current row. print opens a journal job, draws the bands under a progress
 * dialog while journaling each page with its row, and closes the job with a provisional result. It
 * then either offers to resume after a cancel, or starts a timer whose poll asks the queue about
 * the job. print leaves the job id, queue id, pages sent and band list in members, and poll and
 * offer read them later.
 */
#include "printing/JournaledPrint.h"

#include <QApplication>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <numeric>

#include "platform/report/PrintQueue.h"
#include "records/core/RecordSet.h"

namespace waybill {

namespace {

// Pairs each column name with its value. A row outside the set gives an empty list.
JournalValues valuesOf(const RecordSet& set, int row) {
  JournalValues out;
  if (row < 0 || row >= set.rowCount()) return out;
  for (int c = 0; c < set.columnCount(); ++c) out.emplace_back(set.columnNames()[c], set.value(row, c));
  return out;
}

// A job is followed for an hour at most: a queue that holds it longer
// (a printer switched off overnight) is asked again when the journal is
// next opened.
constexpr int kFollowForMs = 60 * 60 * 1000;

}  // namespace

JournalPage journalPage(const RecordSet& recipients, int row, const RecordSet& senders) {
  JournalPage page;
  page.table = recipients.query().table;
  page.rowKey = recipients.rowKey(row);
  page.row = row;
  page.name = recipients.value(row, QStringLiteral("姓名"));
  page.mobile = recipients.value(row, QStringLiteral("手机"));
  page.waybillNo = recipients.value(row, QStringLiteral("运单号"));
  page.address = recipients.value(row, QStringLiteral("地址"));
  page.recipient = valuesOf(recipients, row);
  page.sender = valuesOf(senders, senders.currentRow());
  return page;
}

JournaledPrinter::JournaledPrinter(QWidget* window, ui::Dialogs& dialogs)
    : QObject(window), window_(window), dialogs_(dialogs) {
  connect(&timer_, &QTimer::timeout, this, &JournaledPrinter::poll);
}

report::PrintOutcome JournaledPrinter::print(const WindowPrint& request, const QString& printerName) {
  // This stops any poll of the previous job before print overwrites the members that poll reads.
  timer_.stop();
  const report::Report& r = *request.report;
  bands_.clear();
  if (request.bands) {
    bands_ = *request.bands;
  } else {
    // Without a band list, every band prints in order: three bands give {0, 1, 2}.
    bands_.resize(size_t(r.bandCount()));
    std::iota(bands_.begin(), bands_.end(), 0);
  }
  PrintJournal* journal = PrintJournal::shared();
  // The damaged journal was set aside and a new one begun.
  if (journal)
    if (auto notice = journal->noticeToTell()) ui::tell(dialogs_, *notice, ui::Icon::kWarning);
  JournalJob job = request.job;
  // The journal names the printer the job goes to, not "the default".
  job.destination = printerName.isEmpty() ? QPrinterInfo::defaultPrinterName() : printerName;
  job.toPrinter = true;
  // Without a journal the job id is 0, and every journal call below is skipped.
  qint64 journalJob = journal ? journal->beginJob(job) : 0;

  report::PrintJob printJob;
  printJob.printerName = printerName;
  printJob.title = window_->windowTitle();
  printJob.correction = request.correction;
  printJob.bands = bands_;
  // Captures locals by reference, so it is only valid while printReport runs.
  printJob.pageDrawn = [&](int band, int page) {
    if (journal && request.rowOf) journal->addPage(journalJob, page, request.rowOf(band));
  };
  QProgressDialog progress(QStringLiteral("正在打印……"), QStringLiteral("取消"), 0, int(bands_.size()), window_);
  progress.setWindowTitle(window_->windowTitle());
  progress.setMinimumDuration(500);
  // Returning false stops the print. processEvents lets the dialog's cancel button and repaints
  // work during the loop.
  report::PrintOutcome out = report::printReport(r, printJob, [&](int done, int total) {
    progress.setMaximum(total);
    progress.setValue(done);
    QApplication::processEvents();
    if (stopWhen && !stopWhen(done, total)) return false;
    return !progress.wasCanceled();
  });
  progress.close();

  if (journal) {
    // An error or no pages sent counts as aborted. A positive queue id means pending until poll
    // learns more, and anything else is unknown.
    const char* result = !out.error.isEmpty() || out.pagesSent == 0 ? kJobAborted
                         : out.queueJob > 0                         ? kJobPending
                                                                    : kJobUnknown;
    journal->endJob(journalJob, out.queueJob, QString::fromUtf8(result));
  }
  if (!out.error.isEmpty()) {
    ui::showError(dialogs_, out.error);
    return out;
  }
  journalJob_ = journalJob;
  queueJob_ = out.queueJob;
  pagesSent_ = out.pagesSent;
  // This resets the count that limits how long poll follows the job.
  polls_ = 0;
  if (out.cancelled) {
    // The sheets drawn went to the printer; the rest wait.
    if (journal) journal->updateResult(journalJob, QString::fromUtf8(kJobCancelled), out.pagesSent);
    offer(out.pagesSent);
  } else if (queueJob_ > 0) {
    timer_.start(pollMs);
  }
  return out;
}

void JournaledPrinter::poll() {
  const report::QueueJobStatus status = report::queueJobStatus(queueJob_);
  // With pollMs at 1000, the check passes while polls_ × 1000 < 3,600,000. The 3600th poll still
  // pending stops the timer and leaves the journal saying pending.
  if (status.state == report::QueueJobState::kPending && ++polls_ * pollMs < kFollowForMs) return;
  timer_.stop();
  if (status.state == report::QueueJobState::kPending) return;
  if (PrintJournal* journal = PrintJournal::shared())
    journal->updateResult(journalJob_, report::queueJobStateName(status.state), status.pagesCompleted);
  const bool stopped =
      status.state == report::QueueJobState::kCancelled || status.state == report::QueueJobState::kAborted;
  // Clamped to what was sent: if 10 sheets were sent and the queue reports 12, the offer starts
  // after 10.
  if (stopped) offer(std::clamp(status.pagesCompleted, 0, pagesSent_));
}

void JournaledPrinter::offer(int printed) {
  // There is nothing to offer when every band printed or no resume is set.
  if (printed >= int(bands_.size()) || !resume) return;
  // Sheets are counted as the list counts its rows, so that the number
  // means the same row however often the batch was taken up again.
  const QString text = QStringLiteral("已打印 %1 张，还有 %2 张未打印。\n从第 %3 张继续打印？")
                           .arg(printed)
                           .arg(bands_.size() - size_t(printed))
                           .arg(bands_[size_t(printed)] + 1);
  if (ui::tell(dialogs_, text, ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk) return;
  // Passes only the unprinted bands, here {6, 7}, in the order they were sent.
  resume(std::vector<int>(bands_.begin() + printed, bands_.end()));
}

}  // namespace waybill
