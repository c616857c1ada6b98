// Saving what can still be read of a damaged data.mdb, when it no longer
// opens: the damaged file is kept beside it, the rows that read are written
// into a new file, and that file takes data.mdb's place.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace waybill {

// Whether the database at `path` fails to open because it is damaged, as
// opposed to missing, busy, of another password or not a database at all.
bool databaseIsDamaged(const QString& path);

struct RepairOutcome {
  QString keptAs;       // where the damaged file was kept
  QStringList saved;    // "inr: 382", one line a table
  QStringList lost;     // what could not be read
};

// Repairs the database at `path` in place.  The damaged file stays whole as
// "<path>.damaged" (or ".damaged-2" and so on); data.mdb is replaced under
// its writer lock by a file holding every row that could be read.  The
// error text when nothing was changed but a possible kept copy.
std::optional<QString> repairDatabase(const QString& path, RepairOutcome& outcome);

}  // namespace waybill
