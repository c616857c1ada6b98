// Where the print journal keeps its jobs and sheets: a SQLite file of the
// user's own (JournalFile.h), or the tables on the shop's server that every
// computer of the shop writes (sheets/server).  PrintJournal holds what
// both share (which process draws a job, asking the queue, the sender kept
// once a job); a store only reads and writes rows.
//
// Every call that writes returns its failure as a message, nothing when it
// was done; PrintJournal keeps the message in lastError() and the print
// goes on.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sheets/PrintJournal.h"

namespace waybill {

// A job as the store keeps it at its beginning.
struct StoredJob {
  JournalJob job;
  qint64 began = 0;  // milliseconds since the epoch
  QString computer;  // the computer printing it
  QString process;   // the process drawing it (PrintJournal's processName)
};

// A sheet as the store keeps it; the values already as text.
struct StoredPage {
  qint64 job = 0;
  int page = 0;
  qint64 drawn = 0;  // milliseconds since the epoch
  const JournalPage* row = nullptr;
  QString recipient;
  QString sender;  // empty: the job's sender as on an earlier sheet
};

// A job of this computer that is not done with: still being drawn
// (`process` not empty) or waiting in a printer's queue.
struct OpenJob {
  qint64 id = 0;
  int queueJob = 0;
  QString process;
  QString result;
};

class JournalStore {
 public:
  virtual ~JournalStore() = default;

  // The file's path or the server's "user@host:port/database".
  virtual QString location() const = 0;

  virtual std::optional<QString> beginJob(const StoredJob& job, qint64& id) = 0;
  // Sheets go into a batch begun by the first of them and stored by
  // commitPages, all of it or none.
  virtual std::optional<QString> addPage(const StoredPage& page) = 0;
  virtual std::optional<QString> commitPages() = 0;
  // Ends the job: its queue's number and result, and no process draws it
  // any more.
  virtual std::optional<QString> endJob(qint64 job, int queueJob, const QString& result) = 0;
  virtual std::optional<QString> updateResult(qint64 job, const QString& result, int pagesCompleted) = 0;
  // The jobs of `computer` still drawn or pending.  A file is one
  // computer's: it gives all of its own.
  virtual std::optional<QString> openJobs(const QString& computer, std::vector<OpenJob>& out) = 0;
  virtual std::optional<PrintJournal::JobResult> jobResult(qint64 job) = 0;

  // Newest first, as PrintJournal::entries; every entry's result already
  // the sheet's (sheetResult), a sender left empty when an earlier sheet of
  // the job holds it (senderOf).
  virtual std::optional<QString> entries(const JournalFilter& filter, int limit, bool values,
                                         std::vector<JournalEntry>& out) = 0;
  virtual std::optional<QString> fillValues(std::vector<JournalEntry>& entries) = 0;
  // The sender an earlier sheet of `job` than `page` holds.
  virtual JournalValues senderOf(qint64 job, int page) = 0;
  virtual std::optional<QString> templatesUsed(std::vector<std::pair<QString, int>>& out) = 0;
  // The computers that printed the sheets it holds, by name.
  virtual std::optional<QString> computersUsed(std::vector<QString>& out) = 0;

  virtual std::optional<QString> setting(const QString& key, QString& value) = 0;
  virtual std::optional<QString> setSetting(const QString& key, const QString& value) = 0;
  // Removes the jobs begun before `before` (milliseconds since the epoch)
  // and their sheets, counted in `removed`.
  virtual std::optional<QString> prune(qint64 before, int& removed) = 0;
};

// A row's values as a store keeps them: JSON, [[column, value], ...].
QString journalValuesText(const JournalValues& values);
JournalValues journalValuesFrom(const QString& text);

// A sheet's result from its job's: a sheet within the pages the printer
// reported done is completed even when the job was then cancelled or
// aborted.
QString sheetResult(const QString& jobResult, int page, int pagesCompleted);

// A LIKE pattern (ESCAPE '\') that finds `text` literally anywhere: % _
// and the escape itself escaped.
QString literalPattern(const QString& text);

}  // namespace waybill
