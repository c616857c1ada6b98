/*
 * Implements the server store: opening goes to PgStorage, watching to PgChangeWatch, and both
 * restore and copyToServer move a Jet backup's rows into the server through fillFrom. Each opens
 * the file with openBackupFile, connects, makes sure of the schema, then runs fillFrom between
 * BEGIN and COMMIT, rolling back when a step fails. A restore empties each table first, while a
 * copy refuses unless every table is already empty.
 */
#include "records/server/PgBackend.h"

#include "platform/jet/database.h"
#include "records/core/Schema.h"
#include "records/jetfile/JetBackend.h"
#include "records/server/PgChangeWatch.h"
#include "records/server/PgStorage.h"

namespace waybill::server {

namespace {

using Code = StorageError::Code;

// Replaces (or, into empty tables, fills) the server's three tables by the
// rows of the Jet file `db`, inside the caller's transaction.
std::optional<StorageError> fillFrom(jet::Database& file, PgConnection& db, bool replace, std::vector<CopyCount>& counts) {
  // Tables are taken in programTables' order, each emptied (when replacing) just before it is
  // filled.
  for (const ProgramTable& t : programTables()) {
    if (replace)
      if (auto e = db.exec("DELETE FROM " + identifier(t.name))) return e;
    qint64 copied = 0;
    // The file is read a piece at a time and each piece sent as COPY data.
    std::optional<StorageError> sent;
    // Each piece the file hands over is sent as a COPY statement of its own.
    jet::Status s = file.selectAllTextInPieces(t.name, 20000, [&](jet::TextSnapshot& piece) {
      const std::size_t n = t.columns.size();
      std::size_t row = 0;
      const std::size_t rows = piece.ids.size();
      sent = db.copyIn(copyInStatement(t.name), [&](std::string& line) {
        if (row == rows) return false;
        for (std::size_t c = 0; c < n; ++c) {
          const std::size_t k = row * n + c;
          // The piece's values lie end to end in one text, row by row, and ends[k] is where value
          // k stops; with three columns, row 1's first value (k = 3) starts at ends[2].
          const std::size_t begin = k == 0 ? 0 : piece.ends[k - 1];
          if (c) line += '\t';
          appendCopyValue(line, std::string_view(piece.text).substr(begin, piece.ends[k] - begin));
        }
        line += '\n';
        ++row;
        return true;
      });
      copied += qint64(rows);
      // A failed piece stops the reading, and the server's own error in `sent` is then returned in
      // place of this status.
      return sent ? jet::Status::InvalidArgument("the server refused the rows") : jet::Status::Ok();
    });
    if (sent) return sent;
    if (!s.ok()) return storageError(s);
    counts.push_back({QString::fromStdString(t.name), copied});
  }
  return std::nullopt;
}

}  // namespace

QString PgBackend::location() const { return describeTarget(target_); }

std::unique_ptr<RecordStorage> PgBackend::open(StorageAccess access, StorageError& error) {
  return PgStorage::open(target_, access, error);
}

// Opens the backup only to learn whether it would be refused; the opened file is dropped.
std::optional<StorageError> PgBackend::restoreRefusal(const QString& file) {
  std::unique_ptr<jet::Database> db;
  return openBackupFile(file, db);
}

std::optional<StorageError> PgBackend::restore(const QString& file) {
  std::unique_ptr<jet::Database> backup;
  if (auto refused = openBackupFile(file, backup)) return refused;
  StorageError error;
  auto db = PgConnection::open(target_, error);
  if (!db) return error;
  // The schema is made before BEGIN.
  if (auto e = ensureSchema(*db, true)) return e;
  if (auto e = db->exec("BEGIN")) return e;
  std::vector<CopyCount> counts;
  if (auto e = fillFrom(*backup, *db, true, counts)) {
    // The rollback's own outcome is ignored: the fill's error is what the caller needs.
    db->exec("ROLLBACK");
    return e;
  }
  if (auto e = db->exec("COMMIT")) return e;
  return std::nullopt;
}

std::unique_ptr<ChangeWatch> PgBackend::watchChanges() { return std::make_unique<PgChangeWatch>(target_); }

std::optional<StorageError> PgBackend::repair(RepairOutcome&) {
  return StorageError{Code::kFailed, QStringLiteral("a database on a server is repaired on the server")};
}

std::optional<StorageError> copyToServer(const QString& file, const QString& target, std::vector<CopyCount>& counts) {
  // Cleared first so a refused or failed copy reports no rows.
  counts.clear();
  std::unique_ptr<jet::Database> source;
  if (auto refused = openBackupFile(file, source)) return refused;
  StorageError error;
  auto db = PgConnection::open(target, error);
  if (!db) return error;
  if (auto e = ensureSchema(*db, true)) return e;
  if (auto e = db->exec("BEGIN")) return e;
  auto fail = [&](StorageError e) {
    db->exec("ROLLBACK");
    counts.clear();
    return e;
  };
  // Into empty tables only: a copy never mixes two shops' lists.
  for (const ProgramTable& t : programTables()) {
    // EXISTS asks only whether any row is there, without counting the table.
    auto r = db->run("SELECT EXISTS (SELECT 1 FROM " + identifier(t.name) + ")", {}, error);
    if (!r) return fail(error);
    // libpq gives a boolean as the text "t" or "f".
    if (std::string(PQgetvalue(r->get(), 0, 0)) == "t")
      return fail({Code::kNotOurs, QStringLiteral("the table %1 on the server is not empty").arg(QString::fromStdString(t.name))});
  }
  // Nothing is deleted here, since every table was found empty inside this same transaction.
  if (auto e = fillFrom(*source, *db, false, counts)) return fail(*e);
  if (auto e = db->exec("COMMIT")) return fail(*e);
  return std::nullopt;
}

}  // namespace waybill::server
