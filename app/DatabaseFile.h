// Where the program's data.mdb is, and what every start does to its folder,
// with or without a window.
#pragma once

#include <QString>

namespace waybill {

// The data.mdb the program works on (see platform/ui/Locations.h).  For an
// installed program, the first start puts a copy of the shipped empty
// database into the user's data folder.
QString defaultDatabasePath();

// Copies `shipped` to `user` when no file is at `user` yet, making its
// folder; never over an existing file.  False when it could not.
bool provideUserDatabase(const QString& shipped, const QString& user);

// Removes from the database's folder the temporary files that a run of the
// program left there when it died in the middle of writing a file (see
// platform/fs), and only those.
void clearStaleTemporaries(const QString& databasePath);

}  // namespace waybill
