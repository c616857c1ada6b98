#include "sheets/PrintJournal.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include "platform/report/PrintQueue.h"

namespace waybill {

namespace {

constexpr int kDefaultKeepDays = 180;

// Schema version in user_version: a file of a newer program is set aside
// rather than written with rows it would not expect.
constexpr int kSchemaVersion = 1;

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
  process TEXT NOT NULL DEFAULT ''  -- the process drawing it until it ends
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

// A process as a job names it: "boot/pid/start", the boot's id and when
// the process began (clock ticks after the boot, /proc's starttime), so
// that a pid the system has given to another process since, or after a
// restart, is not taken for it.  Empty for a process that is not running.
QString processName(qint64 pid) {
  static const QString boot = [] {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
  }();
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray stat = f.readAll();
  // The command's name, between brackets, may hold blanks and brackets;
  // the fields after it are plain, starttime the 20th of them.
  const qsizetype name = stat.lastIndexOf(')');
  if (name < 0) return {};
  const QList<QByteArray> fields = stat.mid(name + 2).split(' ');
  if (fields.size() < 20) return {};
  return QStringLiteral("%1/%2/%3").arg(boot).arg(pid).arg(QString::fromLatin1(fields[19]));
}

bool isRunning(const QString& process) {
  bool ok = false;
  const qint64 pid = process.section(QLatin1Char('/'), 1, 1).toLongLong(&ok);
  return ok && pid > 0 && processName(pid) == process;
}

// This process, as its jobs name it.
const QString& thisProcess() {
  static const QString self = processName(QCoreApplication::applicationPid());
  return self;
}

QString toText(const JournalValues& values) {
  QJsonArray a;
  for (const auto& [column, value] : values) a.append(QJsonArray{column, value});
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

JournalValues fromText(const QString& text) {
  JournalValues out;
  for (const QJsonValue& pair : QJsonDocument::fromJson(text.toUtf8()).array()) {
    const QJsonArray p = pair.toArray();
    if (p.size() == 2) out.emplace_back(p[0].toString(), p[1].toString());
  }
  return out;
}

}  // namespace

// A prepared statement that finalizes itself.
class Statement {
 public:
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
    sqlite3_bind_text(s_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  qint64 integer(int c) const { return sqlite3_column_int64(s_, c); }
  QString text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, c)) : QString();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

namespace {

// LIKE with the user's text taken literally: % _ and the escape itself
// escaped.
QString literalPattern(const QString& text) {
  QString escaped;
  for (QChar c : text) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return '%' + escaped + '%';
}

std::unique_ptr<PrintJournal>& sharedJournal() {
  static std::unique_ptr<PrintJournal> journal;
  return journal;
}
bool sharedTried = false;

}  // namespace

QString PrintJournal::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("waybill/print-journal.sqlite"));
}

PrintJournal* PrintJournal::shared() {
  if (!sharedTried) {
    sharedTried = true;
    QString error;
    sharedJournal() = open(defaultPath(), error, report::cupsQueue());
  }
  return sharedJournal().get();
}

void PrintJournal::resetShared() {
  sharedJournal().reset();
  sharedTried = false;
}

std::unique_ptr<PrintJournal> PrintJournal::open(const QString& path, QString& error, const report::JobQueue& queue) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  std::unique_ptr<PrintJournal> j(new PrintJournal(path, queue));
  auto problem = j->openFile();
  if (problem && !j->damaged_) {
    // Busy or unreadable, not damaged: nothing is moved.
    error = QStringLiteral("the print journal %1 cannot be opened: %2").arg(path, *problem);
    return nullptr;
  }
  if (problem) {
    // Not a journal we can use: set it aside whole, never lose it, and
    // begin again so that printing is not held up.
    if (j->db_) sqlite3_close(j->db_);
    j->db_ = nullptr;
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    bool moved = QFile::rename(path, aside);
    for (const char* tail : {"-wal", "-shm"})
      if (QFile::exists(path + tail)) QFile::rename(path + tail, aside + tail);
    if (!moved) {
      error = QStringLiteral("the print journal %1 cannot be used (%2) nor set aside").arg(path, *problem);
      return nullptr;
    }
    if (auto again = j->openFile()) {
      error = QStringLiteral("no print journal can be made at %1: %2").arg(path, *again);
      return nullptr;
    }
    j->notice_ = QStringLiteral("打印记录文件已损坏，已改名为 %1 保存，并新建了打印记录。").arg(QFileInfo(aside).fileName());
  }
  j->prune(j->keepDays());
  j->settleInterrupted();
  return j;
}

std::optional<QString> PrintJournal::openFile() {
  const QByteArray file = QFile::encodeName(path_);
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK)
    return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
  sqlite3_busy_timeout(db_, 2000);
  // Only a file that is not a journal is damaged; a busy one (another
  // program printing) or an unreadable one is left where it is.
  damaged_ = false;
  auto failed = [&](int code) -> std::optional<QString> {
    damaged_ = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    return QString::fromUtf8(sqlite3_errmsg(db_));
  };
  int version = 0;
  {
    Statement v(db_, "PRAGMA user_version");
    if (!v) return failed(sqlite3_errcode(db_));
    if (int rc = v.step(); rc != SQLITE_ROW) return failed(rc);
    version = int(v.integer(0));
  }
  if (version > kSchemaVersion) {
    damaged_ = true;
    return QStringLiteral("made by a newer program");
  }
  {
    Statement quick(db_, "PRAGMA quick_check");
    if (!quick) return failed(sqlite3_errcode(db_));
    if (int rc = quick.step(); rc != SQLITE_ROW) return failed(rc);
    if (quick.text(0) != QLatin1String("ok")) {
      damaged_ = true;
      return quick.text(0);
    }
  }
  // WAL: a commit is one append to the log, and what was committed
  // survives the process being killed; NORMAL does not sync every commit,
  // which costs a machine crash the last entries at worst, not the file.
  if (!exec("PRAGMA synchronous=NORMAL") || !exec("PRAGMA foreign_keys=ON")) return lastError_;
  if (version != kSchemaVersion && (!exec("PRAGMA journal_mode=WAL") || !exec(kSchema) ||
                                    !exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str())))
    return failed(sqlite3_errcode(db_));
  // The column is added without a new version: an older program reads
  // and writes the journal as before, and leaves the column empty.
  if (!Statement(db_, "SELECT process FROM jobs LIMIT 0") && !exec(kProcessColumn)) {
    exec("ROLLBACK");
    return failed(sqlite3_errcode(db_));
  }
  return std::nullopt;
}

PrintJournal::PrintJournal(QString path, const report::JobQueue& queue) : path_(std::move(path)), queue_(queue) {}

PrintJournal::~PrintJournal() {
  commitPages();
  insertPage_.reset();
  if (db_) sqlite3_close(db_);
}

bool PrintJournal::exec(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  lastError_ = QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
  sqlite3_free(message);
  return false;
}

void PrintJournal::fail(const char* what) const {
  lastError_ = QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db_)));
}

qint64 PrintJournal::beginJob(const JournalJob& job) {
  Statement s(db_, "INSERT INTO jobs(began, window, template, destination, to_printer, process) VALUES(?,?,?,?,?,?)");
  s.bind(1, QDateTime::currentMSecsSinceEpoch()).bind(2, job.window).bind(3, job.templateNumber);
  s.bind(4, job.destination).bind(5, job.toPrinter ? 1 : 0).bind(6, thisProcess());
  if (!s || s.step() != SQLITE_DONE) {
    fail("cannot begin a job in the print journal");
    return 0;
  }
  return sqlite3_last_insert_rowid(db_);
}

void PrintJournal::addPage(qint64 job, int page, const JournalPage& row) {
  if (job <= 0 || !db_) return;
  // A batch's sheets are committed together a quarter of a second at a
  // time: a commit for each of thousands of sheets a second would slow the
  // print, and sheets drawn since the last commit have not reached the
  // printer's queue yet either (a job goes to it whole, when it ends).
  if (!batch_.isValid()) {
    if (!exec("BEGIN")) return;
    batch_.start();
  }
  // Prepared once: a batch writes thousands of sheets a second.
  if (!insertPage_)
    insertPage_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO pages(job, page, drawn, table_name, row_key, row, name, mobile, waybill, address, recipient,"
        " sender) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement& s = *insertPage_;
  s.reset();
  // The sender is the same on every sheet of a job as a rule: kept once,
  // on the first sheet that has it, and empty after while unchanged.
  QString sender = toText(row.sender);
  if (lastSenderJob_ == job && sender == lastSender_) sender.clear();
  else lastSenderJob_ = job, lastSender_ = sender;
  s.bind(1, job).bind(2, page).bind(3, QDateTime::currentMSecsSinceEpoch()).bind(4, row.table);
  s.bind(5, qint64(row.rowKey)).bind(6, row.row).bind(7, row.name).bind(8, row.mobile).bind(9, row.waybillNo);
  s.bind(10, row.address).bind(11, toText(row.recipient)).bind(12, sender);
  if (!s || s.step() != SQLITE_DONE) fail("cannot write a page to the print journal");
  if (batch_.elapsed() >= 250) commitPages();
}

void PrintJournal::commitPages() {
  if (!batch_.isValid()) return;
  batch_.invalidate();
  if (!exec("COMMIT")) exec("ROLLBACK");
}

void PrintJournal::endJob(qint64 job, int queueJob, const QString& result) {
  commitPages();
  if (job <= 0) return;
  Statement s(db_, "UPDATE jobs SET queue_job = ?, result = ?, process = '' WHERE id = ?");
  s.bind(1, queueJob).bind(2, result).bind(3, job);
  if (!s || s.step() != SQLITE_DONE) fail("cannot end a job in the print journal");
}

void PrintJournal::updateResult(qint64 job, const QString& result, int pagesCompleted) {
  Statement s(db_, "UPDATE jobs SET result = ?, pages_completed = ? WHERE id = ?");
  s.bind(1, result).bind(2, pagesCompleted).bind(3, job);
  if (!s || s.step() != SQLITE_DONE) fail("cannot record a job's result in the print journal");
}

int PrintJournal::settleInterrupted() {
  std::vector<qint64> gone;
  {
    Statement s(db_, "SELECT id, process FROM jobs WHERE process != ''");
    while (s && s.step() == SQLITE_ROW)
      if (!isRunning(s.text(1))) gone.push_back(s.integer(0));
  }
  for (qint64 job : gone) {
    // Its sheets were drawn, but none reached a printer's queue: a job goes
    // to it whole, at its end.
    Statement s(db_, "UPDATE jobs SET result = ?, process = '' WHERE id = ?");
    s.bind(1, QString::fromLatin1(kJobInterrupted)).bind(2, job);
    if (!s || s.step() != SQLITE_DONE) fail("cannot mark an interrupted job in the print journal");
  }
  return int(gone.size());
}

PrintJournal::PendingJobs PrintJournal::refreshPending() {
  PendingJobs out;
  out.settled = settleInterrupted();
  std::vector<std::pair<qint64, int>> pending;
  {
    // A job another program is drawing now has no queue to ask yet.
    Statement s(db_, "SELECT id, queue_job, process != '' FROM jobs WHERE result = 'pending'");
    while (s && s.step() == SQLITE_ROW) {
      if (s.integer(2)) ++out.waiting;
      else pending.emplace_back(s.integer(0), int(s.integer(1)));
    }
  }
  for (auto [job, queueJob] : pending) {
    const report::QueueJobStatus status = queue_.status(queueJob);
    if (status.state == report::QueueJobState::kPending) {
      ++out.waiting;
      continue;
    }
    // A job the queue forgot (or never got a number) cannot be asked again.
    updateResult(job, report::queueJobStateName(status.state), status.pagesCompleted);
    ++out.settled;
  }
  return out;
}

std::optional<PrintJournal::JobResult> PrintJournal::jobResult(qint64 job) const {
  Statement s(db_,
              "SELECT result, pages_completed, queue_job, (SELECT count(*) FROM pages WHERE pages.job = jobs.id)"
              " FROM jobs WHERE id = ?");
  s.bind(1, job);
  if (!s || s.step() != SQLITE_ROW) return std::nullopt;
  return JobResult{s.text(0), int(s.integer(1)), int(s.integer(3)), int(s.integer(2))};
}

std::vector<JournalEntry> PrintJournal::entries(const JournalFilter& filter, int limit, Detail detail) const {
  const bool values = detail == Detail::kWithValues;
  QString sql = QStringLiteral(
                    "SELECT pages.id, job, drawn, window, template, destination, to_printer, page, table_name, row_key,"
                    " row, name, mobile, waybill, address, %1, result, pages_completed"
                    " FROM pages JOIN jobs ON jobs.id = job WHERE 1")
                    .arg(values ? QStringLiteral("recipient, sender") : QStringLiteral("'', ''"));
  if (filter.day) sql += QStringLiteral(" AND drawn >= ?1 AND drawn < ?2");
  if (filter.templateNumber) sql += QStringLiteral(" AND template = ?3");
  if (!filter.name.isEmpty()) sql += QStringLiteral(" AND name LIKE ?4 ESCAPE '\\'");
  if (!filter.waybillNo.isEmpty()) sql += QStringLiteral(" AND waybill LIKE ?5 ESCAPE '\\'");
  sql += QStringLiteral(" ORDER BY pages.id DESC LIMIT ?6");
  Statement s(db_, sql.toUtf8().constData());
  if (!s) {
    fail("cannot read the print journal");
    return {};
  }
  if (filter.day) {
    s.bind(1, QDateTime(*filter.day, QTime(0, 0)).toMSecsSinceEpoch());
    s.bind(2, QDateTime(filter.day->addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
  }
  if (filter.templateNumber) s.bind(3, *filter.templateNumber);
  // LIKE folds Latin case only, as the program's own searches do.
  if (!filter.name.isEmpty()) s.bind(4, literalPattern(filter.name));
  if (!filter.waybillNo.isEmpty()) s.bind(5, literalPattern(filter.waybillNo));
  s.bind(6, limit);
  std::vector<JournalEntry> out;
  // Window, printer, table and result repeat from sheet to sheet: one
  // shared copy of each text rather than one per entry.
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
      e.row.recipient = fromText(s.text(15));
      e.row.sender = fromText(s.text(16));
      if (e.row.sender.empty()) e.row.sender = senderOf(e.job, e.page);
    }
    e.result = shared(s.text(17));
    const int completed = int(s.integer(18));
    if ((e.result == kJobCancelled || e.result == kJobAborted) && e.page <= completed) e.result = kJobCompleted;
    out.push_back(std::move(e));
  }
  return out;
}

void PrintJournal::fillValues(std::vector<JournalEntry>& entries) const {
  Statement s(db_, "SELECT recipient, sender FROM pages WHERE id = ?");
  if (!s) return fail("cannot read the print journal");
  for (JournalEntry& e : entries) {
    s.reset();
    s.bind(1, e.id);
    if (s.step() != SQLITE_ROW) continue;
    e.row.recipient = fromText(s.text(0));
    e.row.sender = fromText(s.text(1));
    if (e.row.sender.empty()) e.row.sender = senderOf(e.job, e.page);
  }
}

std::vector<std::pair<QString, int>> PrintJournal::templatesUsed() const {
  Statement s(db_, "SELECT DISTINCT window, template FROM jobs WHERE id IN (SELECT DISTINCT job FROM pages)");
  std::vector<std::pair<QString, int>> out;
  if (!s) {
    fail("cannot read the print journal");
    return out;
  }
  while (s.step() == SQLITE_ROW) out.emplace_back(s.text(0), int(s.integer(1)));
  return out;
}

JournalValues PrintJournal::senderOf(qint64 job, int page) const {
  Statement s(db_, "SELECT sender FROM pages WHERE job = ? AND page < ? AND sender != '' ORDER BY page DESC LIMIT 1");
  s.bind(1, job).bind(2, page);
  return s && s.step() == SQLITE_ROW ? fromText(s.text(0)) : JournalValues{};
}

int PrintJournal::keepDays() const {
  Statement s(db_, "SELECT value FROM settings WHERE key = 'keep_days'");
  if (s && s.step() == SQLITE_ROW) {
    bool ok = false;
    const int days = s.text(0).toInt(&ok);
    if (ok && days >= 1) return days;
  }
  return kDefaultKeepDays;
}

void PrintJournal::setKeepDays(int days) {
  Statement s(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES('keep_days', ?)");
  s.bind(1, QString::number(std::max(1, days)));
  if (!s || s.step() != SQLITE_DONE) fail("cannot keep the setting in the print journal");
}

int PrintJournal::prune(int days, const QDateTime& now) {
  const qint64 before = now.addDays(-std::max(1, days)).toMSecsSinceEpoch();
  if (!exec("BEGIN")) return 0;
  Statement pages(db_, "DELETE FROM pages WHERE job IN (SELECT id FROM jobs WHERE began < ?)");
  pages.bind(1, before);
  const bool ok = pages && pages.step() == SQLITE_DONE;
  const int removed = ok ? sqlite3_changes(db_) : 0;
  Statement jobs(db_, "DELETE FROM jobs WHERE began < ?");
  jobs.bind(1, before);
  if (!ok || !jobs || jobs.step() != SQLITE_DONE) {
    fail("cannot prune the print journal");
    exec("ROLLBACK");
    return 0;
  }
  exec("COMMIT");
  return removed;
}

}  // namespace waybill
