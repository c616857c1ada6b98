#include "records/jetfile/JetSchema.h"

namespace waybill {

std::vector<jet::TableSpec> databaseSchema() {
  std::vector<jet::TableSpec> tables;
  for (const ProgramTable& p : programTables()) {
    jet::TableSpec t{p.name, {}};
    for (const std::string& c : p.columns) t.columns.push_back({c, jet::ColumnType::kMemo});
    tables.push_back(std::move(t));
  }
  return tables;
}

std::string schemaMismatch(jet::Database& db) {
  for (const jet::TableSpec& want : databaseSchema()) {
    auto have = db.table(want.name);
    if (!have.ok()) return "it has no table " + want.name;
    std::vector<std::string> names;
    for (const auto& c : have->columns) names.push_back(c.name);
    std::vector<std::string> wanted;
    for (const auto& c : want.columns) wanted.push_back(c.name);
    if (names != wanted) return "the columns of table " + want.name + " are not the program's, in its order";
    // The program writes every table; the engine writes none with indexes.
    if (have->realIndexCount > 0) return "the table " + want.name + " has indexes";
    // Names alone are not enough: a column of another type or size, or
    // counts that do not match, would refuse or garble every later write.
    const size_t n = want.columns.size();
    if (have->maxColumns != n || have->varColumns != n)
      return "the table " + want.name + " counts its columns wrongly";
    for (size_t i = 0; i < n; ++i) {
      const jet::Column& c = have->columns[i];
      if (c.type != want.columns[i].type || c.fixed() || c.length != 0 || c.number != i || c.varIndex != i)
        return "the column " + c.name + " of table " + want.name + " is not the program's";
    }
  }
  return {};
}

}  // namespace waybill
