// One print of sheets with the journal, as the windows, `waybill print`
// and a reprint all print: the job begun in the journal, each sheet
// journalled with the row it printed as it is drawn, the job ended with
// its result, and then followed in the printer's queue until the queue
// says what became of it.
//
// No widgets: the windows add the progress window, the error box and the
// offer to go on with a stopped batch (sheets/windows/JournaledPrint.h).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/report/Output.h"
#include "platform/report/PrintQueue.h"
#include "records/core/RecordSet.h"
#include "sheets/PrintJournal.h"
#include "sheets/WaybillNumbers.h"

namespace waybill {

// The row `row` of `recipients` (a table `table` of data.mdb) as the
// journal keeps it, with the sender's current row.
template <class Rows>
JournalPage journalPage(const QString& table, Rows& recipients, int row, const RecordSet& senders) {
  auto valuesOf = [](auto& set, int r) {
    JournalValues out;
    if (r < 0 || r >= set.rowCount()) return out;
    for (int c = 0; c < set.columnNames().size(); ++c) out.emplace_back(set.columnNames()[c], set.value(r, c));
    return out;
  };
  JournalPage page;
  page.table = table;
  page.rowKey = recipients.rowKey(row);
  page.row = row;
  page.recipient = valuesOf(recipients, row);
  auto value = [&](const char* column) {
    for (const auto& [name, v] : page.recipient)
      if (name == QString::fromUtf8(column)) return v;
    return QString();
  };
  page.name = value("姓名");
  page.mobile = value("手机");
  page.waybillNo = value("运单号");
  page.address = value("地址");
  page.sender = valuesOf(senders, senders.currentRow());
  return page;
}
// The same for a window's record set, whose query names its table.
JournalPage journalPage(const RecordSet& recipients, int row, const RecordSet& senders);

// What one print sends.
struct SheetPrint {
  const report::Report* report = nullptr;
  JournalJob job;  // window and template; the session fills in where it went
  std::function<JournalPage(int band)> rowOf;  // the row a band prints
  std::optional<std::vector<int>> bands;       // none: every band
  report::PaperCorrection correction;          // paper only, never a PDF
  QString title;                               // the job's name in the queue
  // The waybill numbers the sheets print instead of their rows' own (none:
  // the rows' own).  Each sheet drawn goes into the journal with its new
  // number, and the numbers of the sheets drawn into their rows' column
  // 运单号 of `numberStorage`, in one transaction once the job has ended:
  // a stopped job leaves exactly its printed rows numbered.
  const NumberPlan* numbers = nullptr;
  RecordStorage* numberStorage = nullptr;
};

// Gives a journal page the waybill number its sheet printed.
void setWaybillNo(JournalPage& page, const QString& number);

// Where a job goes and what the journal calls it: a printer's queue, a PDF
// file, or a writer of a test's that reports each sheet as it is drawn.
struct SheetOutput {
  QString destination;  // the printer's name or the file's path
  bool toPrinter = true;
  std::function<report::PrintOutcome(const report::Report&, const report::PrintJob&, const report::Progress&)> print;

  // The printer `name` (empty: the default printer, which the journal
  // names), through report::printReport.
  static SheetOutput printer(const QString& name);
  // A PDF file at `path`.
  static SheetOutput pdf(const QString& path);
};

class PrintSession {
 public:
  // `journal` may be null: printing goes on without one.  `queue` is asked
  // what became of a job sent to a printer.
  PrintSession(PrintJournal* journal, const report::JobQueue& queue) : journal_(journal), queue_(queue) {}

  // Prints `print` through `output`.  The job is journalled from its first
  // sheet drawn, so that a printer that cannot print leaves no empty job
  // behind.  A job the user stopped through `progress` is journalled as
  // cancelled after the sheets it sent; a job in a printer's queue as
  // pending, to be followed.
  report::PrintOutcome print(const SheetPrint& print, const SheetOutput& output,
                             const report::Progress& progress = {});

  // The last job sent to a printer: its bands in the order sent.
  const std::vector<int>& bands() const { return bands_; }
  int queueJob() const { return queueJob_; }
  // The rows the last job numbered, with their numbers, in the order
  // printed; and why writing them failed, if it did (the sheets went out
  // all the same).
  const std::vector<std::pair<RowKey, QString>>& numbered() const { return numbered_; }
  const std::optional<QString>& numberingError() const { return numberingError_; }
  // Whether the last job waits in a queue for its result.
  bool pending() const { return pending_; }
  // Asks the queue once about the last job; a job that has ended, or that
  // the queue no longer knows, is settled in the journal.  The status as
  // the queue gave it.
  report::QueueJobStatus follow();
  // Stops following the last job, its result left pending in the journal
  // (asked again when the journal is next opened).
  void stopFollowing() { pending_ = false; }

 private:
  PrintJournal* journal_;
  const report::JobQueue& queue_;
  std::vector<int> bands_;
  std::vector<std::pair<RowKey, QString>> numbered_;
  std::optional<QString> numberingError_;
  qint64 journalJob_ = 0;
  int queueJob_ = 0;
  bool pending_ = false;
};

}  // namespace waybill
