// The print journal's tables on the server, beside the program's three:
// jobs (with the computer that printed each), their sheets, and the
// journal's settings.  Made with the program's tables on an empty database,
// so that the shop's role (tools/server-role.sql) can be granted them, and
// by the journal itself in a database of ours made before it had them.
#pragma once

#include <optional>
#include <string>

#include "records/core/StorageBackend.h"
#include "records/server/PgConnection.h"

namespace waybill::server {

// The statements that make whichever of the journal's tables are missing.
std::string journalSchemaStatements();

// The journal's tables in the database of `db`, made when missing and the
// role may; refused with the reason when they are missing and it may not.
std::optional<StorageError> ensureJournalTables(PgConnection& db);

}  // namespace waybill::server
