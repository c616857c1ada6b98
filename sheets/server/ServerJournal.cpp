/*
 * Keeps the print journal on a PostgreSQL server: jobs in journal_jobs, their sheets in
 * journal_pages, and key-value settings in journal_settings. Each method runs parameterized SQL
 * through run or write, which turn a failed statement into a message naming the action and the
 * location; an empty optional means success. addPage only buffers sheets in COPY text form, and
 * they reach the server at the next commitPages. openServerJournal opens the connection, makes the
 * tables ready and wraps the store in a PrintJournal; useServerJournal registers a factory that
 * does the same.
 */
#include "sheets/server/ServerJournal.h"

#include <QDateTime>
#include <QHash>
#include <limits>

#include "records/server/PgConnection.h"
#include "records/server/PgJournalSchema.h"
#include "sheets/JournalStore.h"

namespace waybill::server {

namespace {

// Every value is bound as text: utf8 for strings and number for integers in decimal.
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }
std::string number(qint64 n) { return std::to_string(n); }

class ServerJournal final : public JournalStore {
 public:
  // Takes ownership of the connection; location names the server in every error message.
  ServerJournal(std::unique_ptr<PgConnection> db, QString location)
      : db_(std::move(db)), location_(std::move(location)) {}

  QString location() const override { return location_; }
  std::optional<QString> beginJob(const StoredJob& job, qint64& id) override;
  std::optional<QString> addPage(const StoredPage& page) override;
  std::optional<QString> commitPages() override;
  std::optional<QString> endJob(qint64 job, int queueJob, const QString& result) override;
  std::optional<QString> updateResult(qint64 job, const QString& result, int pagesCompleted) override;
  std::optional<QString> openJobs(const QString& computer, std::vector<OpenJob>& out) override;
  std::optional<PrintJournal::JobResult> jobResult(qint64 job) override;
  std::optional<QString> entries(const JournalFilter& filter, int limit, bool values,
                                 std::vector<JournalEntry>& out) override;
  std::optional<QString> fillValues(std::vector<JournalEntry>& entries) override;
  JournalValues senderOf(qint64 job, int page) override;
  std::optional<QString> templatesUsed(std::vector<std::pair<QString, int>>& out) override;
  std::optional<QString> computersUsed(std::vector<QString>& out) override;
  std::optional<QString> setting(const QString& key, QString& value) override;
  std::optional<QString> setSetting(const QString& key, const QString& value) override;
  std::optional<QString> prune(qint64 before, int& removed) override;

 private:
  // Runs `sql` with its values bound; the result, or the failure with
  // `what` before the server's words.
  std::optional<Result> run(const char* sql, const std::vector<std::string>& params, std::optional<QString>& failure,
                            const char* what) {
    // failure is set only when the statement fails, so it stays empty through a series of
    // statements that all succeed.
    StorageError error;
    auto r = db_->run(sql, params, error);
    if (!r) failure = QStringLiteral("%1 on %2: %3").arg(QString::fromUtf8(what), location_, error.message);
    return r;
  }
  std::optional<QString> write(const char* sql, const std::vector<std::string>& params, const char* what) {
    std::optional<QString> failure;
    // The result rows are dropped and only the failure is returned.
    run(sql, params, failure, what);
    return failure;
  }

  std::unique_ptr<PgConnection> db_;
  QString location_;
  // The batch's sheets in COPY's text format, sent whole at its commit.
  std::string batch_;
};

const char* const kCannotRead = "cannot read the print journal";

// libpq gives an empty string for NULL, so a NULL column reads as empty text, and as 0 through
// integer, as does any non-numeric text.
QString text(const PGresult* r, int row, int column) { return QString::fromUtf8(PQgetvalue(r, row, column)); }
qint64 integer(const PGresult* r, int row, int column) { return QByteArray(PQgetvalue(r, row, column)).toLongLong(); }

std::optional<QString> ServerJournal::beginJob(const StoredJob& job, qint64& id) {
  std::optional<QString> failure;
  auto r = run(
      "INSERT INTO journal_jobs (began, computer, form, template, destination, to_printer, process)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
      {number(job.began), utf8(job.computer), utf8(job.job.window), number(job.job.templateNumber),
       utf8(job.job.destination), job.job.toPrinter ? "true" : "false", utf8(job.process)},
      failure, "cannot begin a job in the print journal");
  // id is set only on success, from the RETURNING row.
  if (r) id = integer(r->get(), 0, 0);
  return failure;
}

std::optional<QString> ServerJournal::addPage(const StoredPage& page) {
  // Sends nothing to the server: the sheet is appended to batch_ and goes out at the next
  // commitPages, so others do not see sheets that are added but not yet committed.
  const JournalPage& row = *page.row;
  // The twelve values follow the column order of the COPY in commitPages, so the two lists must
  // change together.
  const std::string values[] = {number(page.job),   number(page.page),      number(page.drawn),
                                utf8(row.table),    number(qint64(row.rowKey)), number(row.row),
                                utf8(row.name),     utf8(row.mobile),       utf8(row.waybillNo),
                                utf8(row.address),  utf8(page.recipient),   utf8(page.sender)};
  bool first = true;
  for (const std::string& v : values) {
    // Tabs separate the columns and a newline ends the row, as COPY's text format reads them.
    if (!first) batch_ += '\t';
    first = false;
    appendCopyValue(batch_, v);
  }
  batch_ += '\n';
  return std::nullopt;
}

std::optional<QString> ServerJournal::commitPages() {
  // An empty batch makes no round trip.
  if (batch_.empty()) return std::nullopt;
  // One COPY for the batch: a statement for each of thousands of sheets a
  // second would cost a round trip each.
  std::string lines;
  // The buffer is emptied before the send, so a failed COPY does not send these sheets again with
  // the next batch.
  lines.swap(batch_);
  bool sent = false;
  auto e = db_->copyIn(
      "COPY journal_pages (job, page, drawn, table_name, row_key, list_row, name, mobile, waybill, address,"
      " recipient, sender) FROM STDIN",
      [&](std::string& line) {
        // The callback hands over all the lines on its first call and reports the end of the data
        // on the next.
        if (sent) return false;
        line.swap(lines);
        sent = true;
        return true;
      });
  if (e) return QStringLiteral("cannot write the pages to the print journal on %1: %2").arg(location_, e->message);
  return std::nullopt;
}

std::optional<QString> ServerJournal::endJob(qint64 job, int queueJob, const QString& result) {
  // Clearing process takes the job out of openJobs unless its result is still 'pending'.
  return write("UPDATE journal_jobs SET queue_job = $1, result = $2, process = '' WHERE id = $3",
               {number(queueJob), utf8(result), number(job)}, "cannot end a job in the print journal");
}

std::optional<QString> ServerJournal::updateResult(qint64 job, const QString& result, int pagesCompleted) {
  return write("UPDATE journal_jobs SET result = $1, pages_completed = $2 WHERE id = $3",
               {utf8(result), number(pagesCompleted), number(job)}, "cannot record a job's result in the print journal");
}

std::optional<QString> ServerJournal::openJobs(const QString& computer, std::vector<OpenJob>& out) {
  std::optional<QString> failure;
  // A job of this computer counts as open while a process is recorded for it or its result is
  // 'pending'.
  auto r = run(
      "SELECT id, queue_job, process, result FROM journal_jobs"
      " WHERE computer = $1 AND (process <> '' OR result = 'pending')",
      {utf8(computer)}, failure, kCannotRead);
  if (r)
    for (int i = 0; i < PQntuples(r->get()); ++i)
      out.push_back({integer(r->get(), i, 0), int(integer(r->get(), i, 1)), text(r->get(), i, 2), text(r->get(), i, 3)});
  return failure;
}

std::optional<PrintJournal::JobResult> ServerJournal::jobResult(qint64 job) {
  std::optional<QString> failure;
  auto r = run(
      "SELECT result, pages_completed, queue_job, (SELECT count(*) FROM journal_pages p WHERE p.job = j.id)"
      " FROM journal_jobs j WHERE id = $1",
      {number(job)}, failure, kCannotRead);
  // An unknown job and a failed read both give nothing, and the failure's text is dropped.
  if (!r || PQntuples(r->get()) == 0) return std::nullopt;
  const PGresult* g = r->get();
  // Column 3, the sheet count, is passed before column 2, queue_job.
  return PrintJournal::JobResult{text(g, 0, 0), int(integer(g, 0, 1)), int(integer(g, 0, 3)), int(integer(g, 0, 2))};
}

std::optional<QString> ServerJournal::entries(const JournalFilter& filter, int limit, bool values,
                                              std::vector<JournalEntry>& out) {
  // Starts with true so that each filter can be appended with AND.
  std::string where = " WHERE true";
  std::vector<std::string> params;
  // Each call appends its value to params and returns its placeholder, $1 for the first, so the
  // placeholders follow the order of the calls.
  auto bound = [&params](std::string value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
  if (filter.day) {
    where += " AND p.drawn >= " + bound(number(QDateTime(*filter.day, QTime(0, 0)).toMSecsSinceEpoch()));
    where += " AND p.drawn < " + bound(number(QDateTime(filter.day->addDays(1), QTime(0, 0)).toMSecsSinceEpoch()));
  }
  if (filter.templateNumber) where += " AND j.template = " + bound(number(*filter.templateNumber));
  // ILIKE folds case as the journal file's LIKE does for Latin letters.
  if (!filter.name.isEmpty()) where += " AND p.name ILIKE " + bound(utf8(literalPattern(filter.name)));
  if (!filter.waybillNo.isEmpty()) where += " AND p.waybill ILIKE " + bound(utf8(literalPattern(filter.waybillNo)));
  if (!filter.computer.isEmpty()) where += " AND j.computer = " + bound(utf8(filter.computer));
  // Read a piece at a time, each below the last one's ids: the server's
  // answer for a whole long journal would be held beside the entries made
  // of it, twice the memory of the list.
  constexpr int kPiece = 5000;
  // Bound last, these two are params[size - 2] and params.back(), which the loop rewrites for each
  // piece while the SQL text stays the same.
  const std::string below = " AND p.id < " + bound("0"), take = " LIMIT " + bound("0");
  const std::string sql = std::string(
                              "SELECT p.id, p.job, p.drawn, j.form, j.template, j.destination, j.to_printer, p.page,"
                              " p.table_name, p.row_key, p.list_row, p.name, p.mobile, p.waybill, p.address, ") +
                          (values ? "p.recipient, p.sender" : "'', ''") +
                          ", j.result, j.pages_completed, j.computer"
                          " FROM journal_pages p JOIN journal_jobs j ON j.id = p.job" +
                          where + below + " ORDER BY p.id DESC" + take;
  // Window, printer, table, result and computer repeat from sheet to
  // sheet: one shared copy of each text rather than one per entry.
  QHash<QString, QString> texts;
  auto shared = [&texts](const QString& text) { return *texts.insert(text, text); };
  // The first piece starts below qint64's largest value, so it takes the newest sheets.
  qint64 last = std::numeric_limits<qint64>::max();
  // A limit of 0 or below reads nothing; a limit of 12000 asks for pieces of 5000, 5000 and 2000
  // rows.
  for (int left = limit; left > 0;) {
    params[params.size() - 2] = number(last);
    params.back() = number(std::min(left, kPiece));
    std::optional<QString> failure;
    auto r = run(sql.c_str(), params, failure, kCannotRead);
    if (!r) return failure;
    const PGresult* g = r->get();
    const int rows = PQntuples(g);
    for (int i = 0; i < rows; ++i) {
      JournalEntry e;
      e.id = integer(g, i, 0);
      e.job = integer(g, i, 1);
      e.time = QDateTime::fromMSecsSinceEpoch(integer(g, i, 2));
      // A boolean column comes back as "t" or "f" in text form.
      e.where = {shared(text(g, i, 3)), int(integer(g, i, 4)), shared(text(g, i, 5)), text(g, i, 6) == "t"};
      e.page = int(integer(g, i, 7));
      e.row.table = shared(text(g, i, 8));
      e.row.rowKey = RowKey(integer(g, i, 9));
      e.row.row = int(integer(g, i, 10));
      // Names, mobiles, numbers and addresses differ from sheet to sheet and are not shared.
      e.row.name = text(g, i, 11);
      e.row.mobile = text(g, i, 12);
      e.row.waybillNo = text(g, i, 13);
      e.row.address = text(g, i, 14);
      if (values) {
        e.row.recipient = journalValuesFrom(text(g, i, 15));
        e.row.sender = journalValuesFrom(text(g, i, 16));
      }
      e.result = shared(sheetResult(text(g, i, 17), e.page, int(integer(g, i, 18))));
      e.computer = shared(text(g, i, 19));
      // Rows come in descending id order, so the last one read bounds the next piece.
      last = e.id;
      out.push_back(std::move(e));
    }
    // A piece shorter than asked means there are no older sheets.
    if (rows < std::min(left, kPiece)) break;
    left -= rows;
  }
  return std::nullopt;
}

std::optional<QString> ServerJournal::fillValues(std::vector<JournalEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  // One round trip for all of them.
  std::string ids = "{";
  // Builds an array literal such as {1,2,3}, bound as one parameter.
  for (const JournalEntry& e : entries) ids += (ids.size() > 1 ? "," : "") + number(e.id);
  ids += "}";
  std::optional<QString> failure;
  auto r = run("SELECT id, recipient, sender FROM journal_pages WHERE id = ANY($1::bigint[])", {ids}, failure,
               kCannotRead);
  if (!r) return failure;
  QHash<qint64, int> rowOf;
  for (int i = 0; i < PQntuples(r->get()); ++i) rowOf.insert(integer(r->get(), i, 0), i);
  for (JournalEntry& e : entries) {
    const auto i = rowOf.constFind(e.id);
    // An entry whose sheet is no longer on the server keeps the values it had.
    if (i == rowOf.cend()) continue;
    e.row.recipient = journalValuesFrom(text(r->get(), *i, 1));
    e.row.sender = journalValuesFrom(text(r->get(), *i, 2));
  }
  return std::nullopt;
}

JournalValues ServerJournal::senderOf(qint64 job, int page) {
  std::optional<QString> failure;
  auto r = run(
      "SELECT sender FROM journal_pages WHERE job = $1 AND page < $2 AND sender <> '' ORDER BY page DESC LIMIT 1",
      {number(job), number(page)}, failure, kCannotRead);
  return r && PQntuples(r->get()) ? journalValuesFrom(text(r->get(), 0, 0)) : JournalValues{};
}

std::optional<QString> ServerJournal::templatesUsed(std::vector<std::pair<QString, int>>& out) {
  std::optional<QString> failure;
  auto r = run(
      "SELECT DISTINCT form, template FROM journal_jobs j"
      " WHERE EXISTS (SELECT 1 FROM journal_pages p WHERE p.job = j.id)",
      {}, failure, kCannotRead);
  if (r)
    for (int i = 0; i < PQntuples(r->get()); ++i) out.emplace_back(text(r->get(), i, 0), int(integer(r->get(), i, 1)));
  return failure;
}

std::optional<QString> ServerJournal::computersUsed(std::vector<QString>& out) {
  std::optional<QString> failure;
  auto r = run(
      "SELECT DISTINCT computer FROM journal_jobs j"
      " WHERE EXISTS (SELECT 1 FROM journal_pages p WHERE p.job = j.id) ORDER BY computer",
      {}, failure, kCannotRead);
  if (r)
    for (int i = 0; i < PQntuples(r->get()); ++i) out.push_back(text(r->get(), i, 0));
  return failure;
}

std::optional<QString> ServerJournal::setting(const QString& key, QString& value) {
  std::optional<QString> failure;
  auto r = run("SELECT value FROM journal_settings WHERE key = $1", {utf8(key)}, failure, kCannotRead);
  // A missing key leaves value as it was and is not an error.
  if (r && PQntuples(r->get())) value = text(r->get(), 0, 0);
  return failure;
}

std::optional<QString> ServerJournal::setSetting(const QString& key, const QString& value) {
  return write(
      "INSERT INTO journal_settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      {utf8(key), utf8(value)}, "cannot keep the setting in the print journal");
}

std::optional<QString> ServerJournal::prune(qint64 before, int& removed) {
  removed = 0;
  // The sheets first, counted; then their jobs.  One transaction: another
  // computer never sees jobs without the sheets they had.
  if (auto e = db_->exec("BEGIN")) return QStringLiteral("cannot prune the print journal on %1: %2").arg(location_, e->message);
  std::optional<QString> failure;
  auto r = run("DELETE FROM journal_pages WHERE job IN (SELECT id FROM journal_jobs WHERE began < $1)", {number(before)},
               failure, "cannot prune the print journal");
  // The jobs are deleted only once their sheets are; COMMIT is sent only when both deletes
  // succeeded.
  if (r) run("DELETE FROM journal_jobs WHERE began < $1", {number(before)}, failure, "cannot prune the print journal");
  if (!failure)
    if (auto e = db_->exec("COMMIT")) failure = QStringLiteral("cannot prune the print journal on %1: %2").arg(location_, e->message);
  if (failure) {
    // Any failure after BEGIN undoes both deletes; the ROLLBACK's own outcome is not checked.
    db_->exec("ROLLBACK");
    return failure;
  }
  // r holds the sheets' DELETE, so removed counts sheets, not jobs.
  removed = QByteArray(PQcmdTuples(r->get())).toInt();
  return std::nullopt;
}

}  // namespace

std::unique_ptr<PrintJournal> openServerJournal(const QString& target, QString& error, const report::JobQueue& queue,
                                                const QString& computer) {
  StorageError failure;
  auto db = PgConnection::open(target, failure);
  if (db) {
    // A connection whose tables cannot be made ready is dropped, and that error is reported
    // instead.
    if (auto e = ensureJournalTables(*db)) failure = *e, db.reset();
  }
  if (!db) {
    error = QStringLiteral("the print journal on %1 cannot be opened: %2").arg(describeTarget(target), failure.message);
    return nullptr;
  }
  // The store gets describeTarget's form of the target as its location, the same form the messages
  // use.
  return PrintJournal::over(std::make_unique<ServerJournal>(std::move(db), describeTarget(target)), queue, computer);
}

void useServerJournal(const QString& target) {
  PrintJournal::useShared([target] {
    // Each call of the factory opens its own connection; a failure's message is dropped and the
    // factory returns null.
    QString error;
    return openServerJournal(target, error);
  });
}

}  // namespace waybill::server
