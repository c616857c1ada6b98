#include "records/server/RowRuns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace waybill::server {

namespace {

// Where row `row`'s values begin and end in the text.
std::size_t rowStart(const TableRows& rows, std::size_t columns, std::size_t row) {
  return row == 0 ? 0 : rows.ends[row * columns - 1];
}
std::size_t rowEnd(const TableRows& rows, std::size_t columns, std::size_t row) {
  return rows.ends[(row + 1) * columns - 1];
}

// The rows that stand in the keys' order among themselves, as many as
// possible (a longest ascending run, found by patience: rows that follow
// the best run so far cost one comparison, only the others a search).
std::vector<bool> rowsInOrder(const std::vector<RowKey>& keys) {
  const std::size_t n = keys.size();
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> tails;  // tails[k]: the last row of the best run of k + 1 rows
  std::vector<uint32_t> previous(n, kNone);
  for (uint32_t i = 0; i < n; ++i) {
    std::size_t at = tails.size();
    if (!tails.empty() && !(keys[tails.back()] < keys[i]))
      at = std::size_t(std::lower_bound(tails.begin(), tails.end(), keys[i],
                                        [&](uint32_t row, RowKey key) { return keys[row] < key; }) -
                       tails.begin());
    if (at == tails.size()) tails.push_back(i);
    else tails[at] = i;
    if (at > 0) previous[i] = tails[at - 1];
  }
  std::vector<bool> kept(n, false);
  for (uint32_t i = tails.empty() ? kNone : tails.back(); i != kNone; i = previous[i]) kept[i] = true;
  return kept;
}

}  // namespace

void appendRows(TableRows& to, const TableRows& from, std::size_t first, std::size_t count) {
  if (count == 0) return;
  const std::size_t n = std::size_t(from.columns.size());
  const std::size_t start = rowStart(from, n, first), end = rowEnd(from, n, first + count - 1);
  const uint32_t shift = uint32_t(to.text.size() - start);
  to.text.append(from.text, start, end - start);
  for (std::size_t k = first * n; k < (first + count) * n; ++k) to.ends.push_back(from.ends[k] + shift);
  to.keys.insert(to.keys.end(), from.keys.begin() + first, from.keys.begin() + first + count);
  if (first + count <= from.versions.size())
    to.versions.insert(to.versions.end(), from.versions.begin() + first, from.versions.begin() + first + count);
}

void putInKeyOrder(TableRows& rows) {
  if (std::is_sorted(rows.keys.begin(), rows.keys.end())) return;
  const std::size_t n = rows.keys.size(), columns = std::size_t(rows.columns.size());
  const bool versioned = rows.versions.size() == n;
  const std::vector<bool> kept = rowsInOrder(rows.keys);

  // The rows out of place, aside and sorted (few, and small).
  TableRows aside;
  aside.columns = rows.columns;
  for (std::size_t i = 0; i < n; ++i)
    if (!kept[i]) appendRows(aside, rows, i, 1);
  std::vector<uint32_t> byKey(aside.keys.size());
  for (uint32_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return aside.keys[a] < aside.keys[b]; });
  TableRows moved;
  moved.columns = rows.columns;
  for (uint32_t i : byKey) appendRows(moved, aside, i, 1);

  // The rows in order closed up towards the front, a run at a time.  A
  // row only ever moves towards the front here, so nothing is overwritten
  // before it is read.
  char* text = rows.text.data();
  std::size_t keptRows = 0, keptBytes = 0;
  for (std::size_t i = 0; i < n;) {
    if (!kept[i]) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && kept[j]) ++j;
    const std::size_t start = rowStart(rows, columns, i), end = rowEnd(rows, columns, j - 1);
    std::memmove(text + keptBytes, text + start, end - start);
    for (std::size_t k = i * columns; k < j * columns; ++k)
      rows.ends[k - (i - keptRows) * columns] = uint32_t(rows.ends[k] - start + keptBytes);
    std::copy(rows.keys.begin() + i, rows.keys.begin() + j, rows.keys.begin() + keptRows);
    if (versioned) std::copy(rows.versions.begin() + i, rows.versions.begin() + j, rows.versions.begin() + keptRows);
    keptBytes += end - start;
    keptRows += j - i;
    i = j;
  }

  // Then the two merged from the back, into the room the rows aside left:
  // a row only ever moves towards the end here, and the place it goes to
  // is past every row still to be read.
  std::size_t to = n, toByte = rows.text.size();  // rows and bytes written from the back
  std::size_t k = keptRows, m = moved.keys.size();
  while (m > 0) {
    // The rows in order whose keys follow the next row aside: one run.
    std::size_t first = k;
    while (first > 0 && moved.keys[m - 1] < rows.keys[first - 1]) --first;
    if (first < k) {
      const std::size_t count = k - first;
      const std::size_t start = rowStart(rows, columns, first), end = rowEnd(rows, columns, k - 1);
      const std::size_t dest = toByte - (end - start);
      std::memmove(text + dest, text + start, end - start);
      for (std::size_t e = k * columns; e-- > first * columns;)
        rows.ends[e + (to - k) * columns] = uint32_t(rows.ends[e] - start + dest);
      std::copy_backward(rows.keys.begin() + first, rows.keys.begin() + k, rows.keys.begin() + to);
      if (versioned) std::copy_backward(rows.versions.begin() + first, rows.versions.begin() + k, rows.versions.begin() + to);
      to -= count;
      toByte = dest;
      k = first;
    }
    // Then the row aside.
    --m;
    const std::size_t start = rowStart(moved, columns, m), end = rowEnd(moved, columns, m);
    const std::size_t dest = toByte - (end - start);
    std::memcpy(text + dest, moved.text.data() + start, end - start);
    --to;
    for (std::size_t c = 0; c < columns; ++c)
      rows.ends[to * columns + c] = uint32_t(moved.ends[m * columns + c] - start + dest);
    rows.keys[to] = moved.keys[m];
    if (versioned) rows.versions[to] = moved.versions[m];
    toByte = dest;
  }
  // What is left, rows 0 to k, already stands where it belongs.
}

}  // namespace waybill::server
