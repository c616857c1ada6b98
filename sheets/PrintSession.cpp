/*
 * Builds the outputs a print can go to and runs one print through them. The report's page-drawn
 * callback numbers each sheet and journals it as it is drawn. Only after the output returns are
 * the numbers written to storage in one call and the journal job ended with its result. follow
 * then polls the queue with the ids that print stored, until the job leaves the pending state. It
 * relies on print having run first, since it reads journalJob_ and queueJob_.
 */
#include "sheets/PrintSession.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <numeric>

#include "records/core/Schema.h"

namespace waybill {

JournalPage journalPage(const RecordSet& recipients, int row, const RecordSet& senders) {
  // The journal names the table the window's query reads.
  return journalPage(recipients.query().table, recipients, row, senders);
}

void setWaybillNo(JournalPage& page, const QString& number) {
  page.waybillNo = number;
  // The copy of the row's values is changed too, so the journalled recipient shows the printed
  // number and not the row's earlier one.
  for (auto& [column, value] : page.recipient)
    if (column == QString::fromUtf8(kWaybillNoColumn)) value = number;
}

SheetOutput SheetOutput::printer(const QString& name) {
  SheetOutput o;
  // An empty name is resolved here, so the destination the journal records is the printer's real
  // name; it is itself empty when no default printer exists.
  o.destination = name.isEmpty() ? QPrinterInfo::defaultPrinterName() : name;
  o.print = [](const report::Report& r, const report::PrintJob& job, const report::Progress& progress) {
    return report::printReport(r, job, progress);
  };
  return o;
}

SheetOutput SheetOutput::pdf(const QString& path) {
  SheetOutput o;
  o.destination = QFileInfo(path).absoluteFilePath();
  o.toPrinter = false;
  o.print = [path](const report::Report& r, const report::PrintJob& job, const report::Progress& progress) {
    report::PrintOutcome out;
    out.printer = path;
    // Each page written is reported as the band before its count: the third page, done = 3,
    // becomes pageDrawn(2, 3). Returning the progress answer lets a false stop the write.
    out.error = report::writePdf(r, path, [&](int done, int total) {
      out.pagesSent = done;
      if (job.pageDrawn) job.pageDrawn(done - 1, done);
      return progress ? progress(done, total) : true;
    });
    return out;
  };
  return o;
}

report::PrintOutcome PrintSession::print(const SheetPrint& print, const SheetOutput& output,
                                         const report::Progress& progress) {
  const report::Report& r = *print.report;
  // Cleared first, so a print that fails or is stopped never leaves an earlier job marked pending.
  pending_ = false;
  if (print.bands) {
    bands_ = *print.bands;
  } else {
    // Without a chosen list every band prints in order: a report of 3 bands gives {0, 1, 2}.
    bands_.resize(size_t(r.bandCount()));
    std::iota(bands_.begin(), bands_.end(), 0);
  }
  JournalJob job = print.job;
  job.destination = output.destination;
  job.toPrinter = output.toPrinter;
  qint64 journalJob = 0;

  report::PrintJob printJob;
  printJob.printerName = output.toPrinter ? output.destination : QString();
  printJob.title = print.title;
  // Paper from a printer is corrected; a PDF file never is.
  if (output.toPrinter) printJob.correction = print.correction;
  printJob.bands = bands_;
  numbered_.clear();
  numberingError_.reset();
  QString numberedTable;
  // The callback holds locals by reference and runs only inside output.print. The number is
  // applied before journalling, so the journalled row carries the number that was printed.
  printJob.pageDrawn = [&](int band, int page) {
    const std::optional<QString> number = print.numbers ? print.numbers->of(band) : std::nullopt;
    if (!journal_ && !number) return;
    JournalPage row = print.rowOf ? print.rowOf(band) : JournalPage{};
    if (number) {
      setWaybillNo(row, *number);
      numbered_.emplace_back(row.rowKey, *number);
      numberedTable = row.table;
    }
    if (!journal_) return;
    // Zero means no job has begun yet, so the journal job starts at the first sheet drawn.
    if (journalJob == 0) journalJob = journal_->beginJob(job);
    if (print.rowOf) journal_->addPage(journalJob, page, row);
  };
  const report::PrintOutcome out = output.print(r, printJob, progress);
  // Only the sheets drawn took their numbers: a stopped job's rows further
  // on keep theirs, and the batch taken up again gives them the next ones.
  if (!numbered_.empty() && print.numberStorage)
    numberingError_ = print.numberStorage->changeColumn(numberedTable, QString::fromUtf8(kWaybillNoColumn), numbered_);
  if (journal_ && journalJob != 0) {
    // An error gives aborted and a PDF gives completed. A printer job with a queue id gives
    // pending; any other job gives unknown.
    const char* result = !out.error.isEmpty() ? kJobAborted
                         : !output.toPrinter  ? kJobCompleted
                         : out.queueJob > 0   ? kJobPending
                                              : kJobUnknown;
    journal_->endJob(journalJob, out.queueJob, QString::fromUtf8(result));
    // The sheets drawn went to the printer; the rest wait.
    if (out.error.isEmpty() && out.cancelled)
      journal_->updateResult(journalJob, QString::fromUtf8(kJobCancelled), out.pagesSent);
  }
  journalJob_ = journalJob;
  queueJob_ = out.queueJob;
  // Pending only for a queued printer job that neither failed nor was stopped; only then does
  // follow have something to ask about.
  pending_ = output.toPrinter && out.error.isEmpty() && !out.cancelled && out.queueJob > 0;
  return out;
}

report::QueueJobStatus PrintSession::follow() {
  const report::QueueJobStatus status = queue_.status(queueJob_);
  // While the queue still says pending, the journal and pending_ are left as they are.
  if (status.state == report::QueueJobState::kPending) return status;
  pending_ = false;
  if (journal_) journal_->updateResult(journalJob_, report::queueJobStateName(status.state), status.pagesCompleted);
  return status;
}

}  // namespace waybill
