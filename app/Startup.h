// Opening the program's database at start-up.
#pragma once

#include <QString>
#include <memory>

#include "app/DatabaseFile.h"
#include "platform/ui/Dialogs.h"
#include "records/core/RecordStore.h"

namespace waybill {

// Opens data.mdb at `path` with its three record sets, after
// clearStaleTemporaries.  A damaged file is offered for repair first
// (records/core/Repair.h).  When it cannot be opened (missing, locked, another
// password, damaged and not repaired) the reason is shown in the standard
// error box and nothing comes back: the program ends then, and no file is
// made.
std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path);

}  // namespace waybill
