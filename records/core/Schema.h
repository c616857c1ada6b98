// The program's three tables and their columns, in order: what every
// storage of the program keeps, whatever it keeps them in.  Every value is
// text of any length; how a storage holds the tables (a Jet file's memo
// columns, a server's text columns and keys of its own) is the storage's
// business (records/jetfile/JetSchema.h, records/server).
#pragma once

#include <string>
#include <vector>

namespace waybill {

inline constexpr const char* kSenderTable = "outr";
inline constexpr const char* kRecipientTable = "inr";
inline constexpr const char* kImportTable = "excel";
// The column of the recipients and of the imported rows that holds the waybill number.
inline constexpr const char* kWaybillNoColumn = "运单号";

const std::vector<std::string>& senderColumns();     // 12 columns of outr
const std::vector<std::string>& recipientColumns();  // 11 columns of inr and excel

struct ProgramTable {
  std::string name;
  std::vector<std::string> columns;
};
// The three tables, senders first.
const std::vector<ProgramTable>& programTables();

}  // namespace waybill
