// Opening the program's database at start-up.
#pragma once

#include <QString>
#include <memory>

#include "platform/ui/Dialogs.h"
#include "records/RecordStore.h"

namespace waybill {

// Opens data.mdb at `path` with its three record sets, after
// clearStaleTemporaries.  A damaged file is offered for repair first
// (records/Repair.h).  When it cannot be opened (missing, locked, another
// password, damaged and not repaired) the reason is shown in the standard
// error box and nothing comes back: the program ends then, and no file is
// made.
std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path);

// The data.mdb the program works on (see platform/ui/Locations.h).  For an
// installed program, the first start puts a copy of the shipped empty
// database into the user's data folder.
QString defaultDatabasePath();

// Copies `shipped` to `user` when no file is at `user` yet, making its
// folder; never over an existing file.  False when it could not.
bool provideUserDatabase(const QString& shipped, const QString& user);

// Removes from the database's folder the temporary files that a run of the
// program left there when it died in the middle of writing a file (see
// platform/fs), and only those.  Every start does this, with or without a
// window.
void clearStaleTemporaries(const QString& databasePath);

}  // namespace waybill
