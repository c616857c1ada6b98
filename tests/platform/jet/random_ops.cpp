/*
 * Builds random edits and plays them both on a model and on a database. makeOp seeds a fresh
 * generator from the operation's number, so a given number and table size always give the same
 * operation. applyModel makes the change on a vector of text rows, and applyDb makes it on the
 * database while keeping `ids` in step with the rows' storage order. A caller builds `ids` with
 * rowIds, then passes the same op to both, each made for the table's current size.
 */
#include "tests/platform/jet/random_ops.h"

#include <random>

namespace jettest {

using jet::Database;
using jet::RowId;
using jet::Status;

namespace {

// Each of the 11 values is, one time in seven, 3,000 to 11,999 characters long, and otherwise 0 to
// 23. Positions 0, 3, 6 and so on hold a random lowercase letter and the rest hold "收", so n=4
// gives something like "a收收b", which is longer in bytes than in characters.
std::vector<std::string> makeRow(std::mt19937& rng) {
  std::vector<std::string> r(11);
  for (size_t c = 0; c < r.size(); ++c) {
    size_t n = rng() % 7 == 0 ? 3000 + rng() % 9000 : rng() % 24;
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i % 3 ? "收" : std::string(1, char('a' + rng() % 26));
    r[c] = s;
  }
  return r;
}

}  // namespace

Op makeOp(uint64_t number, size_t size) {
  std::mt19937 rng(uint32_t(number * 2654435761u + 17));
  Op op;
  // With k from 0 to 11: 0–3 appends, 4–5 a batch, 6–8 an update, 9–10 a delete, and 11 a
  // replacement. An empty table always appends, because an update or a delete needs a row at pos.
  int k = int(rng() % 12);
  if (size == 0 || k < 4) op.kind = Op::kAppend;
  else if (k < 6) op.kind = Op::kBatch;
  else if (k < 9) op.kind = Op::kUpdate;
  else if (k < 11) op.kind = Op::kDelete;
  else op.kind = Op::kReplaceAll;
  // When size is 0, pos stays 0, and the append chosen then does not read it.
  if (size) op.pos = rng() % size;
  // A batch carries 20 rows and a replacement 40. An append or an update carries one row, and a
  // delete carries none.
  int rows = op.kind == Op::kBatch ? 20 : op.kind == Op::kReplaceAll ? 40 : 1;
  if (op.kind != Op::kDelete)
    for (int i = 0; i < rows; ++i) op.rows.push_back(makeRow(rng));
  return op;
}

void applyModel(TextRows& m, const Op& op) {
  switch (op.kind) {
    case Op::kAppend:
    case Op::kBatch: m.insert(m.end(), op.rows.begin(), op.rows.end()); break;
    // Indexes by pos, so the op must have been made for this model's size.
    case Op::kUpdate: m[op.pos] = op.rows[0]; break;
    case Op::kDelete: m.erase(m.begin() + long(op.pos)); break;
    case Op::kReplaceAll: m = op.rows; break;
  }
}

Status applyDb(Database& db, std::vector<RowId>& ids, const Op& op) {
  switch (op.kind) {
    case Op::kAppend: {
      auto id = db.append("inr", textValues(op.rows[0]));
      if (!id.ok()) return id.status();
      ids.push_back(*id);
      return Status::Ok();
    }
    case Op::kBatch:
    case Op::kReplaceAll: {
      JET_RETURN_IF_ERROR(db.begin());
      if (op.kind == Op::kReplaceAll) {
        JET_RETURN_IF_ERROR(db.clear("inr"));
        // After a replacement, ids start over so that they match the new rows' positions.
        ids.clear();
      }
      for (auto& r : op.rows) {
        auto id = db.append("inr", textValues(r));
        if (!id.ok()) return id.status();
        ids.push_back(*id);
      }
      return db.commit();
    }
    case Op::kUpdate: return db.update("inr", ids[op.pos], textValues(op.rows[0]));
    case Op::kDelete: {
      Status s = db.remove("inr", ids[op.pos]);
      // The id is dropped only when the delete succeeded, which keeps ids aligned with what the
      // table still holds.
      if (s.ok()) ids.erase(ids.begin() + long(op.pos));
      return s;
    }
  }
  return Status::Ok();
}

std::vector<RowId> rowIds(Database& db, const std::string& table) {
  std::vector<RowId> ids;
  // Collects every row's id in the scan's order, with the callback returning true for each row.
  db.scan(table, [&](const RowId& id, std::vector<jet::Value>&) {
    ids.push_back(id);
    return true;
  });
  return ids;
}

}  // namespace jettest
