// The program's tables as a Jet file (data.mdb) holds them, shared by the
// program and the jet tool (no Qt).
//
// Every column is a memo (long text): the program treats every value as
// text of unlimited length.  The tables carry no key and no index.
#pragma once

#include <string>
#include <vector>

#include "platform/jet/database.h"
#include "records/core/Schema.h"

namespace waybill {

inline constexpr const char* kDatabasePassword = "531864297305";
inline constexpr const char* kDatabaseFileName = "data.mdb";

// The three tables as `jet create` makes them.
std::vector<jet::TableSpec> databaseSchema();

// Why an open database is not one of the program's: a table of the three
// missing, or its columns not the program's, in order.  Empty when it is.
std::string schemaMismatch(jet::Database& db);

}  // namespace waybill
