#include "sheets/PrintJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QSysInfo>

#include "platform/report/PrintQueue.h"
#include "sheets/JournalFile.h"
#include "sheets/JournalStore.h"

namespace waybill {

namespace {

constexpr int kDefaultKeepDays = 180;
const char* const kKeepDays = "keep_days";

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

std::unique_ptr<PrintJournal>& sharedJournal() {
  static std::unique_ptr<PrintJournal> journal;
  return journal;
}
PrintJournal::Opener& sharedOpener() {
  static PrintJournal::Opener opener;
  return opener;
}
bool sharedTried = false;
// When the opener last failed: a server out of reach is tried again a
// minute later, not at every sheet (each try may wait for its timeout).
QElapsedTimer sharedFailed;
constexpr qint64 kRetryMs = 60000;

}  // namespace

QString journalValuesText(const JournalValues& values) {
  QJsonArray a;
  for (const auto& [column, value] : values) a.append(QJsonArray{column, value});
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

JournalValues journalValuesFrom(const QString& text) {
  JournalValues out;
  for (const QJsonValue& pair : QJsonDocument::fromJson(text.toUtf8()).array()) {
    const QJsonArray p = pair.toArray();
    if (p.size() == 2) out.emplace_back(p[0].toString(), p[1].toString());
  }
  return out;
}

QString sheetResult(const QString& jobResult, int page, int pagesCompleted) {
  if ((jobResult == kJobCancelled || jobResult == kJobAborted) && page <= pagesCompleted) return kJobCompleted;
  return jobResult;
}

QString literalPattern(const QString& text) {
  QString escaped;
  for (QChar c : text) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return '%' + escaped + '%';
}

QString PrintJournal::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("waybill/print-journal.sqlite"));
}

QString PrintJournal::thisComputer() { return QSysInfo::machineHostName(); }

PrintJournal* PrintJournal::shared() {
  if (sharedTried && !sharedJournal() && sharedOpener() && sharedFailed.isValid() && sharedFailed.elapsed() >= kRetryMs)
    sharedTried = false;
  if (!sharedTried) {
    sharedTried = true;
    QString error;
    sharedJournal() = sharedOpener() ? sharedOpener()() : open(defaultPath(), error, report::cupsQueue());
    if (sharedJournal()) sharedFailed.invalidate();
    else sharedFailed.start();
  }
  return sharedJournal().get();
}

void PrintJournal::useShared(Opener opener) {
  resetShared();
  sharedOpener() = std::move(opener);
}

void PrintJournal::resetShared() {
  sharedJournal().reset();
  sharedTried = false;
}

std::unique_ptr<PrintJournal> PrintJournal::open(const QString& path, QString& error, const report::JobQueue& queue) {
  std::optional<QString> notice;
  auto file = openJournalFile(path, thisComputer(), error, notice);
  if (!file) return nullptr;
  auto j = over(std::move(file), queue, thisComputer());
  j->notice_ = notice;
  return j;
}

std::unique_ptr<PrintJournal> PrintJournal::over(std::unique_ptr<JournalStore> store, const report::JobQueue& queue,
                                                 const QString& computer) {
  std::unique_ptr<PrintJournal> j(new PrintJournal(std::move(store), queue, computer));
  j->prune(j->keepDays());
  j->settleInterrupted();
  return j;
}

PrintJournal::PrintJournal(std::unique_ptr<JournalStore> store, const report::JobQueue& queue, QString computer)
    : store_(std::move(store)), queue_(queue), computer_(std::move(computer)) {}

PrintJournal::~PrintJournal() { commitPages(); }

QString PrintJournal::path() const { return store_->location(); }

bool PrintJournal::done(const std::optional<QString>& failure) const {
  if (failure) lastError_ = failure;
  return !failure;
}

qint64 PrintJournal::beginJob(const JournalJob& job) {
  qint64 id = 0;
  return done(store_->beginJob({job, QDateTime::currentMSecsSinceEpoch(), computer_, thisProcess()}, id)) ? id : 0;
}

void PrintJournal::addPage(qint64 job, int page, const JournalPage& row) {
  if (job <= 0) return;
  // A batch's sheets are committed together a quarter of a second at a
  // time: a commit for each of thousands of sheets a second would slow the
  // print, and sheets drawn since the last commit have not reached the
  // printer's queue yet either (a job goes to it whole, when it ends).
  if (!batch_.isValid()) batch_.start();
  // The sender is the same on every sheet of a job as a rule: kept once,
  // on the first sheet that has it, and empty after while unchanged.
  QString sender = journalValuesText(row.sender);
  if (lastSenderJob_ == job && sender == lastSender_) sender.clear();
  else lastSenderJob_ = job, lastSender_ = sender;
  done(store_->addPage({job, page, QDateTime::currentMSecsSinceEpoch(), &row, journalValuesText(row.recipient), sender}));
  if (batch_.elapsed() >= 250) commitPages();
}

void PrintJournal::commitPages() {
  if (!batch_.isValid()) return;
  batch_.invalidate();
  done(store_->commitPages());
}

void PrintJournal::endJob(qint64 job, int queueJob, const QString& result) {
  commitPages();
  if (job <= 0) return;
  done(store_->endJob(job, queueJob, result));
}

void PrintJournal::updateResult(qint64 job, const QString& result, int pagesCompleted) {
  done(store_->updateResult(job, result, pagesCompleted));
}

int PrintJournal::settleInterrupted() {
  std::vector<OpenJob> jobs;
  if (!done(store_->openJobs(computer_, jobs))) return 0;
  int settled = 0;
  for (const OpenJob& job : jobs) {
    // Its sheets were drawn, but none reached a printer's queue: a job goes
    // to it whole, at its end.
    if (job.process.isEmpty() || isRunning(job.process)) continue;
    if (done(store_->endJob(job.id, job.queueJob, kJobInterrupted))) ++settled;
  }
  return settled;
}

PrintJournal::PendingJobs PrintJournal::refreshPending() {
  PendingJobs out;
  out.settled = settleInterrupted();
  std::vector<OpenJob> jobs;
  if (!done(store_->openJobs(computer_, jobs))) return out;
  for (const OpenJob& job : jobs) {
    if (job.result != kJobPending) continue;
    // A job another program is drawing now has no queue to ask yet.
    if (!job.process.isEmpty()) {
      ++out.waiting;
      continue;
    }
    const report::QueueJobStatus status = queue_.status(job.queueJob);
    if (status.state == report::QueueJobState::kPending) {
      ++out.waiting;
      continue;
    }
    // A job the queue forgot (or never got a number) cannot be asked again.
    updateResult(job.id, report::queueJobStateName(status.state), status.pagesCompleted);
    ++out.settled;
  }
  return out;
}

std::optional<PrintJournal::JobResult> PrintJournal::jobResult(qint64 job) const { return store_->jobResult(job); }

void PrintJournal::fillSenders(std::vector<JournalEntry>& entries) const {
  for (JournalEntry& e : entries)
    if (e.row.sender.empty()) e.row.sender = store_->senderOf(e.job, e.page);
}

std::vector<JournalEntry> PrintJournal::entries(const JournalFilter& filter, int limit, Detail detail) const {
  std::vector<JournalEntry> out;
  const bool values = detail == Detail::kWithValues;
  if (!done(store_->entries(filter, limit, values, out))) return {};
  if (values) fillSenders(out);
  return out;
}

void PrintJournal::fillValues(std::vector<JournalEntry>& entries) const {
  if (done(store_->fillValues(entries))) fillSenders(entries);
}

std::vector<std::pair<QString, int>> PrintJournal::templatesUsed() const {
  std::vector<std::pair<QString, int>> out;
  done(store_->templatesUsed(out));
  return out;
}

std::vector<QString> PrintJournal::computersUsed() const {
  std::vector<QString> out;
  done(store_->computersUsed(out));
  return out;
}

int PrintJournal::keepDays() const {
  QString value;
  if (done(store_->setting(kKeepDays, value))) {
    bool ok = false;
    const int days = value.toInt(&ok);
    if (ok && days >= 1) return days;
  }
  return kDefaultKeepDays;
}

void PrintJournal::setKeepDays(int days) { done(store_->setSetting(kKeepDays, QString::number(std::max(1, days)))); }

int PrintJournal::prune(int days, const QDateTime& now) {
  int removed = 0;
  done(store_->prune(now.addDays(-std::max(1, days)).toMSecsSinceEpoch(), removed));
  return removed;
}

}  // namespace waybill
