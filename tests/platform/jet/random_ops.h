// Random changes to the recipients' table, made alike on a database and on
// a model of its rows (the rows as text, in storage order), for the tests
// that interrupt writers: the operation of a given number is always the
// same for a table of a given size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/jet/database.h"
#include "tests/platform/jet/test_util.h"

namespace jettest {

struct Op {
  enum Kind { kAppend, kBatch, kUpdate, kDelete, kReplaceAll } kind;
  size_t pos = 0;  // the row changed or deleted
  TextRows rows;   // the rows appended, or the row's new values
};

// Operation `number` on a table of `size` rows.  Rows hold short text and,
// one value in seven, a long one (3,000 to 12,000 characters) that moves
// out to long-value pages, and may move its row when it grows.
Op makeOp(uint64_t number, size_t size);
void applyModel(TextRows& model, const Op& op);
// The same on the database; `ids` are the table's rows in storage order,
// kept up to date.  A batch and a replacement are one transaction each.
jet::Status applyDb(jet::Database& db, std::vector<jet::RowId>& ids, const Op& op);
// The RowIds of the table's rows, in storage order.
std::vector<jet::RowId> rowIds(jet::Database& db, const std::string& table);

}  // namespace jettest
