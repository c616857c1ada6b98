// The print journal's SQLite file, the store of a computer with data.mdb.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "sheets/JournalStore.h"

namespace waybill {

// Opens the journal file at `path`, making it when missing.  A file that is
// not a sound journal is renamed "<path>.damaged-<yyyyMMdd-HHmmss>" (with
// its -wal and -shm) and a new one begun, and `notice` says so.  Null and
// `error` only when no journal can be made there.  Jobs of a file made
// before jobs named their computer are taken for `computer`'s: the file
// was never anyone else's.
std::unique_ptr<JournalStore> openJournalFile(const QString& path, const QString& computer, QString& error,
                                              std::optional<QString>& notice);

}  // namespace waybill
