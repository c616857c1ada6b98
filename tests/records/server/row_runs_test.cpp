// Putting a table's rows in their keys' order in place: every value must
// stay with its row, whatever the pattern of rows out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "records/server/RowRuns.h"

using namespace waybill;
using server::putInKeyOrder;

namespace {

// Rows in the order of `keys`, each with a version and two values of
// lengths that vary (empty ones too) and name the row.
TableRows rowsOf(const std::vector<RowKey>& keys) {
  TableRows rows;
  rows.columns = {QStringLiteral("a"), QStringLiteral("b")};
  for (RowKey k : keys) {
    rows.keys.push_back(k);
    rows.versions.push_back(k * 10 + 1);
    rows.text += std::string(k % 3, 'x') + std::to_string(k);
    rows.ends.push_back(uint32_t(rows.text.size()));
    rows.text += k % 4 == 0 ? std::string() : "值" + std::to_string(k * 7);
    rows.ends.push_back(uint32_t(rows.text.size()));
  }
  return rows;
}

void expectInOrder(const std::vector<RowKey>& keys) {
  TableRows rows = rowsOf(keys);
  const std::size_t bytes = rows.text.size();
  putInKeyOrder(rows);
  std::vector<RowKey> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  const TableRows want = rowsOf(sorted);
  ASSERT_EQ(rows.keys, want.keys);
  EXPECT_EQ(rows.versions, want.versions);
  EXPECT_EQ(rows.text.size(), bytes);
  for (std::size_t r = 0; r < want.rowCount(); ++r)
    for (std::size_t c = 0; c < 2; ++c) ASSERT_EQ(rows.value(r, c), want.value(r, c)) << "row " << r << " column " << c;
}

}  // namespace

TEST(RowRuns, PutsRowsInKeyOrderInPlace) {
  const std::vector<std::vector<RowKey>> cases = {
      {},
      {7},
      {1, 2, 3, 4},
      {2, 1},
      {4, 3, 2, 1},
      {1, 2, 9, 3, 4, 5},           // a new row stored where one was removed
      {1, 2, 4, 5, 6, 3},           // a changed row moved to the end
      {9, 1, 2, 3, 4, 5, 6, 7, 8},  // the largest key first
      {2, 3, 4, 5, 6, 7, 8, 9, 1},  // the smallest key last
      {1, 10, 2, 3, 11, 4, 5, 12, 6},
      {5, 6, 7, 1, 2, 3, 4},        // two runs
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    expectInOrder(keys);
  }
}

TEST(RowRuns, RandomDisorder) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + random() % 200;
    std::vector<RowKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = i * 3 + 1;
    // A few rows moved (the common case), or a shuffle (the worst).
    if (round % 5 == 0) {
      std::shuffle(keys.begin(), keys.end(), random);
    } else {
      for (int moves = int(random() % 6); moves-- > 0;) {
        const std::size_t from = random() % n, to = random() % n;
        const RowKey k = keys[from];
        keys.erase(keys.begin() + from);
        keys.insert(keys.begin() + to, k);
      }
    }
    SCOPED_TRACE(::testing::PrintToString(keys));
    expectInOrder(keys);
    if (HasFatalFailure()) return;
  }
}
