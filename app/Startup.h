// Opening the program's database at start-up.
#pragma once

#include <QString>
#include <memory>

#include "app/DatabaseFile.h"
#include "platform/ui/Dialogs.h"
#include "records/core/RecordStore.h"

namespace waybill {

// Opens the store of `backend` with its three record sets.  A damaged store
// is offered for repair first.  When it cannot be opened (missing, locked,
// another password, damaged and not repaired, a server that does not
// answer) the reason is shown in the standard error box and nothing comes
// back: the program ends then, and no file is made.
std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, std::shared_ptr<StorageBackend> backend);
// The store of the data.mdb at `path`, after clearStaleTemporaries.  A
// file of another program (the three tables in a form the engine does not
// write) is first offered for conversion: on yes it is converted, the
// original kept beside it, and the new one opened; on no it opens for
// reading only (StorageBackend::readOnlyReason says so).
std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path);

}  // namespace waybill
