// Where the program's files are: those it ships (the help, the pictures of
// the blank forms, the empty database) and the user's data.mdb.
//
// An unpacked build runs from a folder its user may write: everything it
// ships lies beside it, and data.mdb is the one in the current folder, as
// the desktop entry starts the program in its own folder.  An installed
// program (in /usr/lib/waybill) may not write its own folder: what it ships
// lies in /usr/share/waybill and each user's data.mdb in the user's data
// folder, $XDG_DATA_HOME/waybill (~/.local/share/waybill by default).
#pragma once

#include <QString>

namespace ui::locations {

// Whether this is an installed program rather than an unpacked build.
bool installed();

// The folder of the help, forms/ and the empty data.mdb.
QString shippedFilesFolder();

// The folder of the user's data.mdb (not made here).
QString dataFolder();

}  // namespace ui::locations
