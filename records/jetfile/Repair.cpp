/*
 * Detects and repairs a damaged data.mdb. A file is damaged when the engine reports corruption on
 * opening it or on reading any of the three tables. A repair first has the engine write every
 * readable row into a new ".repaired" file. It then keeps the damaged file whole under a free
 * ".damaged" name, and only after that replaces data.mdb with the repaired file under its writer
 * lock. The temporary file is removed on every path once it exists.
 */
#include "records/jetfile/JetBackend.h"

#include <QFile>
#include <filesystem>

#include "platform/jet/database.h"
#include "records/jetfile/Conversion.h"
#include "records/jetfile/JetSchema.h"

namespace waybill {

namespace {

QString freeName(const QString& base) { return QString::fromStdString(firstFreeName(base.toStdString())); }

}  // namespace

bool JetBackend::isDamaged() {
  auto db = jet::Database::open(path_.toStdString(), kDatabasePassword, {.readOnly = true});
  // Only corruption counts; a file that is missing, busy or denied is not called damaged.
  if (!db.ok()) return db.status().code() == jet::Status::Code::kCorruption;
  // It opens, but a table may not read.
  for (const char* table : {kSenderTable, kRecipientTable, kImportTable}) {
    auto rows = (*db)->selectAllText(table);
    if (!rows.ok() && rows.status().code() == jet::Status::Code::kCorruption) return true;
  }
  return false;
}

std::optional<StorageError> JetBackend::repair(RepairOutcome& outcome) {
  const QString& path = path_;
  // A free name means a leftover of an earlier repair is never overwritten.
  const QString repaired = freeName(path + QStringLiteral(".repaired"));
  auto report = jet::Database::repair(path.toStdString(), kDatabasePassword, repaired.toStdString());
  if (!report.ok()) return storageError(report.status());
  auto removeRepaired = [&] { QFile::remove(repaired); };

  // The damaged file is kept whole under another name before anything
  // else: a hard link costs no space and no time; a copy where links fail.
  outcome.keptAs = freeName(path + QStringLiteral(".damaged"));
  std::error_code e;
  std::filesystem::create_hard_link(path.toStdString(), outcome.keptAs.toStdString(), e);
  if (e) {
    e.clear();
    std::filesystem::copy_file(path.toStdString(), outcome.keptAs.toStdString(), e);
  }
  if (e) {
    // When the original cannot be kept, data.mdb is left untouched and the repaired file is
    // discarded.
    removeRepaired();
    return StorageError{StorageError::Code::kFailed, QStringLiteral("the damaged file could not be kept as %1: %2")
                                                         .arg(outcome.keptAs, QString::fromStdString(e.message()))};
  }

  jet::Status s;
  {
    auto fresh = jet::Database::open(repaired.toStdString(), kDatabasePassword, {.readOnly = true});
    s = fresh.ok() ? (*fresh)->replaceFileAt(path.toStdString()) : fresh.status();
  }
  removeRepaired();
  if (!s.ok()) return storageError(s);

  // The outcome is filled only after data.mdb was replaced, listing rows saved per table and
  // losses prefixed by table name.
  for (const std::string& p : report->problems) outcome.lost << QString::fromStdString(p);
  for (const auto& t : report->tables) {
    outcome.saved << QStringLiteral("%1: %2").arg(QString::fromStdString(t.name)).arg(t.saved);
    for (const std::string& l : t.lost) outcome.lost << QString::fromStdString(t.name + ": " + l);
  }
  return std::nullopt;
}

}  // namespace waybill
