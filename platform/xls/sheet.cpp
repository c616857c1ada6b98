/*
 * Holds a worksheet as one text buffer of every cell's text in row-major order, plus the running
 * end offset of each cell, so cell k spans ends_[k-1] to ends_[k]. Sheets come from fromRows, from
 * fromPacked after its parts are checked, or from SheetBuilder, whose finish() drops trailing
 * empty rows and columns. findColumns compares trimBlanks views of row 0 against the wanted titles
 * and builds its NotFound message with quotedList.
 */
#include "platform/xls/sheet.h"

#include <algorithm>

namespace xls {

// Each cell's view is copied into an owned string; a row past the end gives an empty vector.
std::vector<std::string> Sheet::row(std::size_t r) const {
  std::vector<std::string> out;
  if (r >= rows()) return out;
  out.reserve(columns_);
  for (std::size_t c = 0; c < columns_; ++c) out.emplace_back(cell(r, c));
  return out;
}

std::vector<std::vector<std::string>> Sheet::toRows() const {
  std::vector<std::vector<std::string>> out;
  out.reserve(rows());
  for (std::size_t r = 0; r < rows(); ++r) out.push_back(row(r));
  return out;
}

// A short row adds ends equal to the text size so far, which makes its missing cells empty: rows
// {"a","b"} and {"c"} give text "abc" and ends {1,2,3,3}.
Sheet Sheet::fromRows(const std::vector<std::vector<std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  Sheet s;
  // No rows, or only rows with no fields, leave width 0 and give the default empty sheet.
  if (width == 0) return s;
  s.columns_ = width;
  s.ends_.reserve(rows.size() * width);
  for (const auto& r : rows) {
    for (std::size_t c = 0; c < width; ++c) {
      if (c < r.size()) s.text_ += r[c];
      s.ends_.push_back(s.text_.size());
    }
  }
  return s;
}

Sheet Sheet::fromPacked(std::size_t columns, std::string text, std::vector<std::size_t> ends,
                        std::vector<std::pair<std::size_t, std::size_t>> roundedNumbers) {
  Sheet s;
  // Any failed check returns the default sheet, so the rounded cells are dropped along with
  // everything else.
  if (columns == 0 || ends.empty() || ends.size() % columns != 0) return s;
  std::size_t last = 0;
  for (std::size_t e : ends) {
    if (e < last || e > text.size()) return s;
    last = e;
  }
  // The last end must reach the text's end, so no unclaimed bytes trail the cells.
  if (last != text.size()) return s;
  for (const auto& [r, c] : roundedNumbers)
    if (c >= columns || r >= ends.size() / columns) return s;
  s.columns_ = columns;
  s.text_ = std::move(text);
  s.ends_ = std::move(ends);
  s.rounded_ = std::move(roundedNumbers);
  return s;
}

// Only reserves room; the cells arrive through append().
SheetBuilder::SheetBuilder(std::size_t rows, std::size_t columns, std::size_t textBytes) {
  sheet_.columns_ = columns;
  sheet_.ends_.reserve(rows * columns);
  sheet_.text_.reserve(textBytes);
}

SheetBuilder::SheetBuilder(std::size_t columns, std::string text, std::vector<std::size_t> ends) {
  sheet_.columns_ = columns;
  sheet_.text_ = std::move(text);
  sheet_.ends_ = std::move(ends);
}

Sheet SheetBuilder::finish() {
  Sheet& s = sheet_;
  std::size_t cols = s.columns_;
  if (cols == 0) return Sheet();
  // A trailing part row left by append() is not counted in rows.
  std::size_t rows = s.ends_.size() / cols;
  // A cell is empty when its end equals the end of the cell before it.
  auto cellEmpty = [&](std::size_t r, std::size_t c) {
    std::size_t k = r * cols + c;
    return (k == 0 ? 0 : s.ends_[k - 1]) == s.ends_[k];
  };
  // A sheet that was once formatted further down than its data reports the
  // formatted range; the rows and columns past the last text are noise.
  std::size_t usedRows = rows;
  while (usedRows > 0) {
    bool blank = true;
    for (std::size_t c = 0; c < cols && blank; ++c) blank = cellEmpty(usedRows - 1, c);
    if (!blank) break;
    --usedRows;
  }
  // Each row is scanned from the right only down to the widest column found so far. With 5
  // columns, if row 0 ends at column 2 then usedCols is 3, and row 1 checks only columns 4 and 3.
  std::size_t usedCols = 0;
  for (std::size_t r = 0; r < usedRows; ++r)
    for (std::size_t c = cols; c > usedCols; --c)
      if (!cellEmpty(r, c - 1)) {
        usedCols = c;
        break;
      }
  if (usedRows == 0 || usedCols == 0) return Sheet();
  if (usedCols == cols) {
    s.ends_.resize(usedRows * cols);
    s.text_.resize(s.ends_.empty() ? 0 : s.ends_.back());
    // Moves sheet_ out, so the builder is spent after finish().
    return std::move(s);
  }
  // Narrower: the ends of the kept cells, rebased.  The text of the dropped
  // cells is empty, so the text buffer stays as it is.
  std::vector<std::size_t> ends;
  ends.reserve(usedRows * usedCols);
  for (std::size_t r = 0; r < usedRows; ++r)
    for (std::size_t c = 0; c < usedCols; ++c) ends.push_back(s.ends_[r * cols + c]);
  Sheet out;
  out.columns_ = usedCols;
  out.text_ = std::move(s.text_);
  // Cuts the text at the end of the last kept cell, which drops the text of the trimmed rows.
  out.text_.resize(ends.back());
  out.ends_ = std::move(ends);
  out.rounded_ = std::move(s.rounded_);  // rounded cells hold text, so none was trimmed away
  return out;
}

// Strips blanks repeatedly from both ends, so "\xC2\xA0 a\t" gives "a". The result views `t`'s
// bytes and lives only as long as they do.
std::string_view trimBlanks(std::string_view t) {
  auto blankAtFront = [](std::string_view s) -> std::size_t {
    if (s.empty()) return 0;
    unsigned char c = s[0];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
    if (s.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(s[1]) == 0xA0) return 2;  // U+00A0
    if (s.size() >= 3 && c == 0xE3 && static_cast<unsigned char>(s[1]) == 0x80 &&
        static_cast<unsigned char>(s[2]) == 0x80)
      return 3;  // U+3000
    return 0;
  };
  auto blankAtBack = [](std::string_view s) -> std::size_t {
    if (s.empty()) return 0;
    std::size_t n = s.size();
    unsigned char c = s[n - 1];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
    if (n >= 2 && c == 0xA0 && static_cast<unsigned char>(s[n - 2]) == 0xC2) return 2;
    if (n >= 3 && c == 0x80 && static_cast<unsigned char>(s[n - 2]) == 0x80 &&
        static_cast<unsigned char>(s[n - 3]) == 0xE3)
      return 3;
    return 0;
  };
  while (std::size_t k = blankAtFront(t)) t.remove_prefix(k);
  while (std::size_t k = blankAtBack(t)) t.remove_suffix(k);
  return t;
}

namespace {

// Quotes at most `most` items and adds an ellipsis when any were left out.
std::string quotedList(const std::vector<std::string_view>& items, std::size_t most) {
  std::string s;
  for (std::size_t i = 0; i < items.size() && i < most; ++i) {
    if (i) s += ", ";
    s += "\"";
    s += items[i];
    s += "\"";
  }
  if (items.size() > most) s += ", …";
  return s;
}

}  // namespace

Result<std::vector<int>> findColumns(const Sheet& sheet, const std::vector<std::string>& titles) {
  std::vector<std::string_view> wanted;
  wanted.reserve(titles.size());
  // An empty title is refused before any lookup, since it would otherwise match blank title cells.
  for (const std::string& t : titles) {
    wanted.push_back(trimBlanks(t));
    if (wanted.back().empty()) return Status::InvalidArgument("a column cannot be looked up by an empty title");
  }
  std::vector<std::string_view> present;
  // A sheet with no columns leaves `present` empty, so every title counts as missing.
  for (std::size_t c = 0; c < sheet.columns(); ++c) present.push_back(trimBlanks(sheet.cell(0, c)));

  std::vector<int> found;
  std::vector<std::string_view> missing;
  for (std::string_view w : wanted) {
    // std::find returns the leftmost match, which picks the column when a title repeats.
    auto it = std::find(present.begin(), present.end(), w);
    if (it == present.end()) {
      missing.push_back(w);
      found.push_back(-1);
    } else {
      found.push_back(static_cast<int>(it - present.begin()));
    }
  }
  // `found` holds -1 for missing titles but is returned only when nothing is missing.
  if (missing.empty()) return found;

  std::string m = missing.size() == 1 ? "the sheet has no column titled " : "the sheet has no columns titled ";
  m += quotedList(missing, missing.size());
  std::vector<std::string_view> nonEmpty;
  for (std::string_view p : present)
    if (!p.empty()) nonEmpty.push_back(p);
  // The message names every missing title, then says why: the sheet is empty, its first row is
  // empty, or it lists up to 30 of the titles that are there.
  if (sheet.empty())
    m += ": the sheet is empty";
  else if (nonEmpty.empty())
    m += ": its first row, where the titles belong, is empty";
  else
    m += " in its first row; the titles there are " + quotedList(nonEmpty, 30);
  return Status::NotFound(m);
}

}  // namespace xls
