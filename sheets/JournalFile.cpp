/*
 * Keeps the print journal in a SQLite file: jobs, the pages drawn for each, and settings.
 * openJournalFile opens or makes the file through JournalFile::openFile, which reads the schema
 * version, checks the file's integrity and adds columns an older file lacks. When the file is not
 * a usable journal, the file and its -wal and -shm companions are renamed aside and a new one is
 * made. Pages are written in batches: addPage opens a transaction on its first call and reuses one
 * prepared insert, and commitPages ends that transaction. The other methods each run one statement
 * with bound values and return an error text, or nothing on success.
 */
#include "sheets/JournalFile.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace waybill {

namespace {

// Schema version in user_version: a file of a newer program is set aside
// rather than written with rows it would not expect.
constexpr int kSchemaVersion = 1;

// Every statement uses IF NOT EXISTS, so running the schema over a file that already has some
// tables adds only the missing ones. A job's pages are removed with it through ON DELETE CASCADE,
// which SQLite applies only while foreign_keys is on, as openFile sets it.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY,
  began INTEGER NOT NULL,          -- milliseconds since the epoch, UTC
  window TEXT NOT NULL,
  template INTEGER NOT NULL,
  destination TEXT NOT NULL,
  to_printer INTEGER NOT NULL,
  queue_job INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT 'pending',
  pages_completed INTEGER NOT NULL DEFAULT -1,
  process TEXT NOT NULL DEFAULT '',  -- the process drawing it until it ends
  computer TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS pages(
  id INTEGER PRIMARY KEY,
  job INTEGER NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  page INTEGER NOT NULL,
  drawn INTEGER NOT NULL,
  table_name TEXT NOT NULL,
  row_key INTEGER NOT NULL,
  row INTEGER NOT NULL,
  name TEXT NOT NULL,
  mobile TEXT NOT NULL,
  waybill TEXT NOT NULL,
  address TEXT NOT NULL,
  recipient TEXT NOT NULL,         -- JSON: [[column, value], ...]
  sender TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS pages_by_job ON pages(job);
CREATE INDEX IF NOT EXISTS pages_by_time ON pages(drawn);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// A journal made before jobs named their process gains the column.  Its
// jobs still pending outside any queue were being drawn by a program that
// cannot be known any more: they are taken for lost, and interrupted.
const char* const kProcessColumn = R"sql(
BEGIN;
ALTER TABLE jobs ADD COLUMN process TEXT NOT NULL DEFAULT '';
UPDATE jobs SET process = 'lost' WHERE result = 'pending' AND queue_job = 0;
COMMIT;
)sql";

// A prepared statement that finalizes itself.
class Statement {
 public:
  // When preparation fails, s_ stays null and operator bool is false; done() and the readers test
  // this before stepping.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  Statement& bind(int i, qint64 v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& bind(int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must because `u` is freed when bind
    // returns.
    sqlite3_bind_text(s_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  // Lets one prepared statement run again, and drops the previous row's values so that none of
  // them carries over.
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  qint64 integer(int c) const { return sqlite3_column_int64(s_, c); }
  QString text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    // A NULL column yields a null QString; the length comes from sqlite3_column_bytes, so the
    // whole UTF-8 value is read.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, c)) : QString();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

class JournalFile final : public JournalStore {
 public:
  explicit JournalFile(QString path) : path_(std::move(path)) {}
  // The cached page insert is finalized before the connection closes, because sqlite3_close
  // refuses to close a connection that still has unfinalized statements.
  ~JournalFile() override {
    insertPage_.reset();
    if (db_) sqlite3_close(db_);
  }

  // Opens the file; what is wrong with it, `damaged` when it is not a
  // journal (rather than busy or unreadable).
  std::optional<QString> openFile(const QString& computer, bool& damaged);
  // db_ is reset so that openFile can open the same path again after the file has been set aside.
  void close() {
    insertPage_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  QString location() const override { return path_; }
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
  // sqlite3_exec runs every statement in `sql` in turn and stops at the first failure; its own
  // message is preferred, otherwise the connection's latest error is used.
  std::optional<QString> exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
    QString error = QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return error;
  }
  QString failure(const char* what) const {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db_)));
  }
  // Runs a statement that returns no rows.
  std::optional<QString> done(Statement& s, const char* what) {
    // A statement that failed to prepare and one whose step gives anything but DONE, a row
    // included, both turn into an error headed by `what`.
    if (!s || s.step() != SQLITE_DONE) return failure(what);
    return std::nullopt;
  }

  QString path_;
  sqlite3* db_ = nullptr;
  bool inBatch_ = false;
  std::unique_ptr<Statement> insertPage_;
};

std::optional<QString> JournalFile::openFile(const QString& computer, bool& damaged) {
  damaged = false;
  const QByteArray file = QFile::encodeName(path_);
  // CREATE makes a missing file, and FULLMUTEX puts the connection in serialized mode, so it may
  // be used from more than one thread.
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK)
    return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
  // Waits up to two seconds for a lock held by another process; a lock still held after that fails
  // as busy, which is not counted as damage.
  sqlite3_busy_timeout(db_, 2000);
  // Only a file that is not a journal is damaged; a busy one (another
  // program printing) or an unreadable one is left where it is.
  auto failed = [&](int code) -> std::optional<QString> {
    // Only SQLITE_NOTADB and SQLITE_CORRUPT mark the file damaged; any other code leaves it in
    // place.
    damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    return QString::fromUtf8(sqlite3_errmsg(db_));
  };
  int version = 0;
  {
    // user_version is 0 in a new file. It is read before anything is written, so a file from a
    // newer program is refused untouched.
    Statement v(db_, "PRAGMA user_version");
    if (!v) return failed(sqlite3_errcode(db_));
    if (int rc = v.step(); rc != SQLITE_ROW) return failed(rc);
    version = int(v.integer(0));
  }
  // A newer schema counts as damaged, so the caller sets the file aside and starts a new journal
  // instead of writing rows it may not expect.
  if (version > kSchemaVersion) {
    damaged = true;
    return QStringLiteral("made by a newer program");
  }
  {
    Statement quick(db_, "PRAGMA quick_check");
    if (!quick) return failed(sqlite3_errcode(db_));
    if (int rc = quick.step(); rc != SQLITE_ROW) return failed(rc);
    // quick_check's first row is "ok" when the file passes; otherwise that row describes a problem
    // and becomes the error.
    if (quick.text(0) != QLatin1String("ok")) {
      damaged = true;
      return quick.text(0);
    }
  }
  // WAL: a commit is one append to the log, and what was committed
  // survives the process being killed; NORMAL does not sync every commit,
  // which costs a machine crash the last entries at worst, not the file.
  if (auto e = exec("PRAGMA synchronous=NORMAL")) return e;
  if (auto e = exec("PRAGMA foreign_keys=ON")) return e;
  // Runs only when the version differs from ours, that is 0 for a new file. WAL mode is stored in
  // the file itself, so it is set once. The || chain stops at the first statement that returns an
  // error.
  if (version != kSchemaVersion && (exec("PRAGMA journal_mode=WAL") || exec(kSchema) ||
                                    exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str())))
    return failed(sqlite3_errcode(db_));
  // The columns are added without a new version: an older program reads
  // and writes the journal as before, and leaves them empty.
  if (!Statement(db_, "SELECT process FROM jobs LIMIT 0") && exec(kProcessColumn)) {
    exec("ROLLBACK");
    return failed(sqlite3_errcode(db_));
  }
  // The column is added and every existing job is stamped with `computer` in one transaction;
  // either all of it commits or all of it is rolled back.
  if (!Statement(db_, "SELECT computer FROM jobs LIMIT 0")) {
    if (auto e = exec("BEGIN")) return e;
    std::optional<QString> e = exec("ALTER TABLE jobs ADD COLUMN computer TEXT NOT NULL DEFAULT ''");
    if (!e) {
      Statement fill(db_, "UPDATE jobs SET computer = ?");
      fill.bind(1, computer);
      e = done(fill, "cannot name the computer of the journal's jobs");
    }
    if (!e) e = exec("COMMIT");
    if (e) {
      exec("ROLLBACK");
      return e;
    }
  }
  return std::nullopt;
}

std::optional<QString> JournalFile::beginJob(const StoredJob& job, qint64& id) {
  Statement s(db_,
              "INSERT INTO jobs(began, window, template, destination, to_printer, process, computer)"
              " VALUES(?,?,?,?,?,?,?)");
  s.bind(1, job.began).bind(2, job.job.window).bind(3, job.job.templateNumber);
  s.bind(4, job.job.destination).bind(5, job.job.toPrinter ? 1 : 0).bind(6, job.process).bind(7, job.computer);
  if (auto e = done(s, "cannot begin a job in the print journal")) return e;
  // The new row's rowid, read at once on the same connection. result and pages_completed take
  // their defaults, 'pending' and -1.
  id = sqlite3_last_insert_rowid(db_);
  return std::nullopt;
}

std::optional<QString> JournalFile::addPage(const StoredPage& page) {
  // The first page of a batch opens a transaction, and every page after it is committed together
  // by commitPages, one write for the batch rather than one per sheet.
  if (!inBatch_) {
    if (auto e = exec("BEGIN")) return e;
    inBatch_ = true;
  }
  // Prepared once: a batch writes thousands of sheets a second.
  if (!insertPage_)
    insertPage_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO pages(job, page, drawn, table_name, row_key, row, name, mobile, waybill, address, recipient,"
        " sender) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement& s = *insertPage_;
  // Resets the statement after its previous step before new values are bound.
  s.reset();
  // page.row must not be null; it is dereferenced without a check.
  const JournalPage& row = *page.row;
  s.bind(1, page.job).bind(2, page.page).bind(3, page.drawn).bind(4, row.table);
  s.bind(5, qint64(row.rowKey)).bind(6, row.row).bind(7, row.name).bind(8, row.mobile).bind(9, row.waybillNo);
  s.bind(10, row.address).bind(11, page.recipient).bind(12, page.sender);
  // On failure the batch's transaction stays open until commitPages ends it.
  return done(s, "cannot write a page to the print journal");
}

std::optional<QString> JournalFile::commitPages() {
  if (!inBatch_) return std::nullopt;
  // The flag is cleared before COMMIT, so the next addPage begins a new transaction whether or not
  // the commit succeeded.
  inBatch_ = false;
  auto e = exec("COMMIT");
  if (e) exec("ROLLBACK");
  return e;
}

std::optional<QString> JournalFile::endJob(qint64 job, int queueJob, const QString& result) {
  // An empty process means the job is no longer being drawn, so openJobs lists it again only while
  // its result is 'pending'.
  Statement s(db_, "UPDATE jobs SET queue_job = ?, result = ?, process = '' WHERE id = ?");
  s.bind(1, queueJob).bind(2, result).bind(3, job);
  return done(s, "cannot end a job in the print journal");
}

std::optional<QString> JournalFile::updateResult(qint64 job, const QString& result, int pagesCompleted) {
  Statement s(db_, "UPDATE jobs SET result = ?, pages_completed = ? WHERE id = ?");
  s.bind(1, result).bind(2, pagesCompleted).bind(3, job);
  return done(s, "cannot record a job's result in the print journal");
}

std::optional<QString> JournalFile::openJobs(const QString&, std::vector<OpenJob>& out) {
  // The computer argument is not used: open jobs of every computer in the file are listed.
  Statement s(db_, "SELECT id, queue_job, process, result FROM jobs WHERE process != '' OR result = 'pending'");
  if (!s) return failure("cannot read the print journal");
  while (s.step() == SQLITE_ROW) out.push_back({s.integer(0), int(s.integer(1)), s.text(2), s.text(3)});
  return std::nullopt;
}

std::optional<PrintJournal::JobResult> JournalFile::jobResult(qint64 job) {
  Statement s(db_,
              "SELECT result, pages_completed, queue_job, (SELECT count(*) FROM pages WHERE pages.job = jobs.id)"
              " FROM jobs WHERE id = ?");
  s.bind(1, job);
  if (!s || s.step() != SQLITE_ROW) return std::nullopt;
  // Columns 3 and 2 are swapped into JobResult's order, which puts the count of written pages
  // before the queue job. Nothing is returned when the job is missing or the statement fails.
  return PrintJournal::JobResult{s.text(0), int(s.integer(1)), int(s.integer(3)), int(s.integer(2))};
}

std::optional<QString> JournalFile::entries(const JournalFilter& filter, int limit, bool values,
                                            std::vector<JournalEntry>& out) {
  // With `values` false, two empty literals keep recipient and sender in positions 15 and 16, so
  // the loop below reads the same columns either way.
  QString sql = QStringLiteral(
                    "SELECT pages.id, job, drawn, window, template, destination, to_printer, page, table_name, row_key,"
                    " row, name, mobile, waybill, address, %1, result, pages_completed, computer"
                    " FROM pages JOIN jobs ON jobs.id = job WHERE 1")
                    .arg(values ? QStringLiteral("recipient, sender") : QStringLiteral("'', ''"));
  // Numbered parameters give each filter a fixed slot whichever filters are present; ?6, the
  // LIMIT, is always bound.
  if (filter.day) sql += QStringLiteral(" AND drawn >= ?1 AND drawn < ?2");
  if (filter.templateNumber) sql += QStringLiteral(" AND template = ?3");
  if (!filter.name.isEmpty()) sql += QStringLiteral(" AND name LIKE ?4 ESCAPE '\\'");
  if (!filter.waybillNo.isEmpty()) sql += QStringLiteral(" AND waybill LIKE ?5 ESCAPE '\\'");
  if (!filter.computer.isEmpty()) sql += QStringLiteral(" AND computer = ?7");
  sql += QStringLiteral(" ORDER BY pages.id DESC LIMIT ?6");
  Statement s(db_, sql.toUtf8().constData());
  if (!s) return failure("cannot read the print journal");
  if (filter.day) {
    // A day runs from local midnight to the next local midnight, as milliseconds since the epoch,
    // matching how `drawn` is stored.
    s.bind(1, QDateTime(*filter.day, QTime(0, 0)).toMSecsSinceEpoch());
    s.bind(2, QDateTime(filter.day->addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
  }
  if (filter.templateNumber) s.bind(3, *filter.templateNumber);
  // LIKE folds Latin case only, as the program's own searches do.
  if (!filter.name.isEmpty()) s.bind(4, literalPattern(filter.name));
  if (!filter.waybillNo.isEmpty()) s.bind(5, literalPattern(filter.waybillNo));
  if (!filter.computer.isEmpty()) s.bind(7, filter.computer);
  s.bind(6, limit);
  // Window, printer, table, result and computer repeat from sheet to
  // sheet: one shared copy of each text rather than one per entry.
  QHash<QString, QString> texts;
  auto shared = [&texts](const QString& text) { return *texts.insert(text, text); };
  while (s.step() == SQLITE_ROW) {
    JournalEntry e;
    e.id = s.integer(0);
    e.job = s.integer(1);
    e.time = QDateTime::fromMSecsSinceEpoch(s.integer(2));
    e.where = {shared(s.text(3)), int(s.integer(4)), shared(s.text(5)), s.integer(6) != 0};
    e.page = int(s.integer(7));
    e.row.table = shared(s.text(8));
    e.row.rowKey = RowKey(s.integer(9));
    e.row.row = int(s.integer(10));
    e.row.name = s.text(11);
    e.row.mobile = s.text(12);
    e.row.waybillNo = s.text(13);
    e.row.address = s.text(14);
    if (values) {
      e.row.recipient = journalValuesFrom(s.text(15));
      e.row.sender = journalValuesFrom(s.text(16));
    }
    // A sheet's result is worked out by sheetResult from the job's result, the sheet's page and
    // the count of pages completed.
    e.result = shared(sheetResult(s.text(17), e.page, int(s.integer(18))));
    e.computer = shared(s.text(19));
    out.push_back(std::move(e));
  }
  return std::nullopt;
}

std::optional<QString> JournalFile::fillValues(std::vector<JournalEntry>& entries) {
  // One prepared statement is reused for every entry; an entry whose page row no longer exists is
  // left unchanged.
  Statement s(db_, "SELECT recipient, sender FROM pages WHERE id = ?");
  if (!s) return failure("cannot read the print journal");
  for (JournalEntry& e : entries) {
    s.reset();
    s.bind(1, e.id);
    if (s.step() != SQLITE_ROW) continue;
    e.row.recipient = journalValuesFrom(s.text(0));
    e.row.sender = journalValuesFrom(s.text(1));
  }
  return std::nullopt;
}

JournalValues JournalFile::senderOf(qint64 job, int page) {
  // Takes the nearest earlier page of the job with a sender. For example, for page 5 that is page
  // 4's sender if it is set, otherwise page 3's, and so on; empty values when there is none.
  Statement s(db_, "SELECT sender FROM pages WHERE job = ? AND page < ? AND sender != '' ORDER BY page DESC LIMIT 1");
  s.bind(1, job).bind(2, page);
  return s && s.step() == SQLITE_ROW ? journalValuesFrom(s.text(0)) : JournalValues{};
}

std::optional<QString> JournalFile::computersUsed(std::vector<QString>& out) {
  // Only jobs with at least one written page are counted.
  Statement s(db_, "SELECT DISTINCT computer FROM jobs WHERE id IN (SELECT DISTINCT job FROM pages) ORDER BY computer");
  if (!s) return failure("cannot read the print journal");
  while (s.step() == SQLITE_ROW) out.push_back(s.text(0));
  return std::nullopt;
}

std::optional<QString> JournalFile::templatesUsed(std::vector<std::pair<QString, int>>& out) {
  Statement s(db_, "SELECT DISTINCT window, template FROM jobs WHERE id IN (SELECT DISTINCT job FROM pages)");
  if (!s) return failure("cannot read the print journal");
  while (s.step() == SQLITE_ROW) out.emplace_back(s.text(0), int(s.integer(1)));
  return std::nullopt;
}

// A key that is missing leaves `value` unchanged and is not an error.
std::optional<QString> JournalFile::setting(const QString& key, QString& value) {
  Statement s(db_, "SELECT value FROM settings WHERE key = ?");
  s.bind(1, key);
  if (!s) return failure("cannot read the print journal");
  if (s.step() == SQLITE_ROW) value = s.text(0);
  return std::nullopt;
}

std::optional<QString> JournalFile::setSetting(const QString& key, const QString& value) {
  // key is the primary key, so setting a key again replaces its old value.
  Statement s(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  s.bind(1, key).bind(2, value);
  return done(s, "cannot keep the setting in the print journal");
}

std::optional<QString> JournalFile::prune(qint64 before, int& removed) {
  if (auto e = exec("BEGIN")) return e;
  // Pages are deleted on their own first, so sqlite3_changes then counts the pages removed. Both
  // deletes run in one transaction, and `removed` is 0 whenever it is rolled back.
  Statement pages(db_, "DELETE FROM pages WHERE job IN (SELECT id FROM jobs WHERE began < ?)");
  pages.bind(1, before);
  auto e = done(pages, "cannot prune the print journal");
  removed = e ? 0 : sqlite3_changes(db_);
  Statement jobs(db_, "DELETE FROM jobs WHERE began < ?");
  jobs.bind(1, before);
  if (!e) e = done(jobs, "cannot prune the print journal");
  if (!e) e = exec("COMMIT");
  if (e) {
    removed = 0;
    exec("ROLLBACK");
  }
  return e;
}

}  // namespace

std::unique_ptr<JournalStore> openJournalFile(const QString& path, const QString& computer, QString& error,
                                              std::optional<QString>& notice) {
  // Makes the journal's folder first, so that the open with SQLITE_OPEN_CREATE can make the file
  // inside it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto file = std::make_unique<JournalFile>(path);
  bool damaged = false;
  auto problem = file->openFile(computer, damaged);
  // A busy or unreadable file is reported and left where it is.
  if (problem && !damaged) {
    // Busy or unreadable, not damaged: nothing is moved.
    error = QStringLiteral("the print journal %1 cannot be opened: %2").arg(path, *problem);
    return nullptr;
  }
  if (problem) {
    // Not a journal we can use: set it aside whole, never lose it, and
    // begin again so that printing is not held up.
    file->close();
    // The copy set aside gets the current local date and time as a yyyyMMdd-HHmmss suffix.
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    bool moved = QFile::rename(path, aside);
    for (const char* tail : {"-wal", "-shm"})
      if (QFile::exists(path + tail)) QFile::rename(path + tail, aside + tail);
    // Only the main file's rename decides the outcome; a failed rename of -wal or -shm is not
    // checked.
    if (!moved) {
      error = QStringLiteral("the print journal %1 cannot be used (%2) nor set aside").arg(path, *problem);
      return nullptr;
    }
    // With the old file gone, opening the same path makes a new, empty journal.
    if (auto again = file->openFile(computer, damaged)) {
      error = QStringLiteral("no print journal can be made at %1: %2").arg(path, *again);
      return nullptr;
    }
    notice = QStringLiteral("打印记录文件已损坏，已改名为 %1 保存，并新建了打印记录。").arg(QFileInfo(aside).fileName());
  }
  return file;
}

}  // namespace waybill
