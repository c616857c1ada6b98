// Backing data.mdb up to a file of the user's choice, and restoring it from
// one.  Both copy the whole database as one committed state into a file
// that is replaced whole or not at all; a restore first makes sure that the
// chosen file is a database of this program, so a wrong choice can never
// leave a data.mdb the program cannot open.  A backup goes through the
// record storage; a restore works on Jet files as such (their checks, and
// the writer lock under which one replaces data.mdb).
#pragma once

#include <QString>
#include <optional>

namespace waybill {

// The backup file for a chosen name: ".bak" appended, unless the name ends
// in it already (in any case).
QString backupFileName(const QString& chosen);

// Copies the database at `databasePath` to `target`.  The error text when
// no copy was made.
std::optional<QString> backUpDatabase(const QString& databasePath, const QString& target);

// Why `file` cannot replace the program's database: not there, not an
// Access database, another password, not the program's three tables, or
// damaged inside.
std::optional<QString> restoreRefusal(const QString& file);

// Replaces the database at `databasePath` by a copy of `file`, which must
// pass restoreRefusal.  Refused while another program is writing the
// database or a change of a program that died waits to be finished there,
// and when data.mdb is write-protected.  Connections of this process should
// be closed; any left open, here or in another program, fail from then on.
std::optional<QString> restoreDatabase(const QString& file, const QString& databasePath);

}  // namespace waybill
