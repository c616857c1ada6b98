// Helpers shared by the engine's tests: temporary folders, fixture copies,
// and rows as plain text for comparing with a model.
#pragma once

#include <string>
#include <vector>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "tests/support/Files.h"

namespace jettest {

using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

std::string fixture(const std::string& name);
void copyFile(const std::string& from, const std::string& to);

// The program's three tables, in the order of its catalogue.
inline constexpr const char* kProgramTables[] = {waybill::kSenderTable, waybill::kRecipientTable,
                                                 waybill::kImportTable};

using TextRows = std::vector<std::vector<std::string>>;
// All rows of a table as text (null as "\x01null" so it differs from "").
TextRows textRows(jet::Database& db, const std::string& table);
// The same without judging: a damaged table may fail to read.
jet::Status readTextRows(jet::Database& db, const std::string& table, TextRows& rows);
std::vector<jet::Value> textValues(const std::vector<std::string>& row);

using testfiles::run;

}  // namespace jettest
