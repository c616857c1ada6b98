// The print journal: every sheet the program sent to a printer or wrote to
// a PDF, with the values it printed, the computer that printed it, and what
// the printer's queue made of its job.  A shop looks up what went out,
// reprints a torn form and goes on with a batch the printer stopped
// part-way.
//
// With data.mdb it is kept in the user's data folder in a SQLite file of
// its own (never in data.mdb, whose tables stay as the Windows program made
// them), in WAL mode: every committed entry survives the program being
// killed mid-batch.  With a server it is kept there (sheets/server), one
// history for all of the shop's computers.  The journal must never stop a
// print: a damaged file is set aside and a new one begun, and an entry that
// cannot be written (a server out of reach) is dropped, the reason kept in
// lastError().
#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/report/PrintQueue.h"
#include "records/core/RecordStorage.h"

#include <functional>

namespace waybill {

class JournalStore;

// What a job is: which window printed with which template, and where to.
struct JournalJob {
  QString window;          // the window's class name: "TPdForm", "TPrdForm", ...
  int templateNumber = 0;  // 0: a label window, which has no template
  QString destination;     // the printer's name, or the PDF file's path
  bool toPrinter = true;
};

// A row's values by column, as printed.
using JournalValues = std::vector<std::pair<QString, QString>>;

// One sheet's row and the values that printed on it.
struct JournalPage {
  QString table;  // the row's table: "inr" or "excel"
  RowKey rowKey = 0;
  int row = -1;   // its row in the window's list, from 0
  QString name, mobile, waybillNo, address;  // 姓名, 手机, 运单号, 地址
  // Every value the sheet printed, the recipient's row and the sender's, so
  // that it can be printed again as it was.
  JournalValues recipient, sender;
};

// A job's result as the queue reports it, and the journal's own words for
// a PDF written (completed), a job no one could ask about any more, and a
// job whose program was killed (or the machine stopped) while it drew.
inline constexpr const char* kJobPending = "pending";
inline constexpr const char* kJobCompleted = "completed";
inline constexpr const char* kJobCancelled = "cancelled";
inline constexpr const char* kJobAborted = "aborted";
inline constexpr const char* kJobUnknown = "unknown";
inline constexpr const char* kJobInterrupted = "interrupted";

struct JournalEntry {
  qint64 id = 0;   // the sheet's entry
  qint64 job = 0;  // the job it went out in
  QDateTime time;  // when it was drawn (local time)
  JournalJob where;
  QString computer;  // the computer that printed it (its host name)
  int page = 0;  // its number in the job, from 1
  JournalPage row;
  // The job's result for this sheet: a sheet within the pages the printer
  // reported done is "completed" even when the job was then cancelled or
  // aborted.
  QString result;
};

struct JournalFilter {
  std::optional<QDate> day;  // local day
  std::optional<int> templateNumber;
  QString name;       // literal substring of 姓名; empty: any
  QString waybillNo;  // literal substring of 运单号; empty: any
  QString computer;   // the computer's whole name; empty: any
};

class PrintJournal {
 public:
  // $XDG_DATA_HOME/waybill/print-journal.sqlite
  static QString defaultPath();
  // The process's journal, opened on first use: the file at defaultPath(),
  // or what the opener given to useShared() opens (the server's journal
  // when the shop chose a server).  Null when it cannot be opened at all
  // (the folder cannot be written, the server cannot be reached), and then
  // printing goes on without it; a server is tried again after a minute.
  static PrintJournal* shared();
  using Opener = std::function<std::unique_ptr<PrintJournal>()>;
  static void useShared(Opener opener);
  // Forgets the shared journal (tests that change XDG_DATA_HOME).
  static void resetShared();

  // Opens the journal at `path`, making it when missing.  A file that is
  // not a sound journal is renamed "<path>.damaged-<yyyyMMdd-HHmmss>" (with
  // its -wal and -shm) and a new one begun; notice() then says so.  Null
  // and `error` only when no journal can be made there.  `queue` is asked
  // what became of the jobs still pending (the shared journal asks CUPS).
  // A job whose drawing process is gone before it ended is marked
  // kJobInterrupted.
  static std::unique_ptr<PrintJournal> open(const QString& path, QString& error,
                                            const report::JobQueue& queue = report::cupsQueue());
  // The journal over `store`, its jobs named as `computer`'s: old entries
  // pruned, and this computer's jobs whose process is gone interrupted.
  static std::unique_ptr<PrintJournal> over(std::unique_ptr<JournalStore> store, const report::JobQueue& queue,
                                            const QString& computer);
  // This computer's name as its jobs record it.
  static QString thisComputer();
  ~PrintJournal();
  PrintJournal(const PrintJournal&) = delete;
  PrintJournal& operator=(const PrintJournal&) = delete;

  // The file's path or the server's "user@host:port/database".
  QString path() const;
  const QString& computer() const { return computer_; }
  // The message for the user once, after a damaged journal was set aside.
  const std::optional<QString>& notice() const { return notice_; }
  // The notice the first time it is asked for, so that whichever window
  // meets the journal first tells it, and no other window tells it again.
  std::optional<QString> noticeToTell() {
    if (noticeTold_) return std::nullopt;
    noticeTold_ = true;
    return notice_;
  }
  const std::optional<QString>& lastError() const { return lastError_; }

  // A job, its sheets as they are drawn, and its end.  The job's sheets are
  // committed at least every quarter second and at its end; the other
  // calls commit at once.  Until its end a job names the process drawing
  // it (its boot, pid and start time, so that a pid given again to another
  // process is not taken for it).
  qint64 beginJob(const JournalJob& job);
  void addPage(qint64 job, int page, const JournalPage& row);
  // `result`: kJobPending for a job in a printer's queue (then
  // updateResult follows), kJobCompleted for a PDF written, kJobCancelled
  // when the user stopped it.  `queueJob`: the queue's number, 0 for none.
  void endJob(qint64 job, int queueJob, const QString& result);
  void updateResult(qint64 job, const QString& result, int pagesCompleted);
  // Asks the queue about every job of this computer still pending and
  // records its result; a job still drawn by a live process waits, one
  // whose process is gone is interrupted.  Another computer's jobs are in
  // its own queue, and settled by it.
  struct PendingJobs {
    int settled = 0;  // jobs whose result came in now
    int waiting = 0;  // jobs still in a queue
  };
  PendingJobs refreshPending();
  // The job's result and the pages the printer reported done (-1: not
  // reported), and how many sheets were sent.
  struct JobResult {
    QString result;
    int pagesCompleted = -1;
    int pagesSent = 0;
    int queueJob = 0;
  };
  std::optional<JobResult> jobResult(qint64 job) const;

  // Newest first, at most `limit` entries.  A list to look through leaves
  // out every value that printed (row.recipient and row.sender, read for
  // the entries chosen with fillValues): a long journal lists quickly and
  // in little memory.
  enum class Detail { kWithValues, kListOnly };
  std::vector<JournalEntry> entries(const JournalFilter& filter, int limit = 100000,
                                    Detail detail = Detail::kWithValues) const;
  // Reads the values each entry printed into its row, by the entry's id.
  void fillValues(std::vector<JournalEntry>& entries) const;
  // Every window and template the journal holds a sheet of.
  std::vector<std::pair<QString, int>> templatesUsed() const;
  // Every computer the journal holds a sheet of, by name.
  std::vector<QString> computersUsed() const;

  // Entries older than keepDays() days are removed when the journal opens.
  int keepDays() const;
  void setKeepDays(int days);  // 1 or more; 180 by default
  // Removes the entries of jobs begun before `now` less `days` days;
  // returns how many sheets went.
  int prune(int days, const QDateTime& now = QDateTime::currentDateTime());

 private:
  PrintJournal(std::unique_ptr<JournalStore> store, const report::JobQueue& queue, QString computer);
  void commitPages();
  // Marks interrupted this computer's jobs whose drawing process is gone;
  // how many.
  int settleInterrupted();
  void fillSenders(std::vector<JournalEntry>& entries) const;
  // Keeps `failure` in lastError(); true when there was none.
  bool done(const std::optional<QString>& failure) const;

  std::unique_ptr<JournalStore> store_;
  const report::JobQueue& queue_;
  QString computer_;
  std::optional<QString> notice_;
  bool noticeTold_ = false;
  mutable std::optional<QString> lastError_;
  QElapsedTimer batch_;  // running while sheets wait for their commit
  qint64 lastSenderJob_ = 0;
  QString lastSender_;
};

}  // namespace waybill
