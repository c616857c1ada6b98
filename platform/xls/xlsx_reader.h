// Reading the worksheets of an .xlsx workbook (Excel 2007 and later, WPS,
// LibreOffice, openpyxl): a zip archive (libzip) of XML parts (expat).
//
// A sheet's XML is parsed as it is inflated, a chunk at a time, and never
// held whole: a 60,000-row sheet is some 30 MB of XML for 5 MB of text.
// The shared string table, which every cell may point into, is held.
//
// The cells read as the .xls reader reads them (see reader.h): numbers as
// Excel's General format shows them, dates as "yyyy-mm-dd" …, TRUE and
// FALSE, errors as "#N/A" …; merged cells keep their value in the top-left
// cell.  Not for callers outside platform/xls: see workbook.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/xls/opening.h"
#include "platform/xls/sheet.h"
#include "platform/xls/status.h"

namespace xls::xlsx {

class Book {
 public:
  // Reads the list of sheets.  Fails with InvalidFormat for a damaged
  // archive, damaged XML, or an archive that holds no workbook.
  static Result<Book> open(FileHandle file, const std::string& path);
  Book(Book&&) noexcept;
  Book& operator=(Book&&) noexcept;
  ~Book();

  const std::vector<std::string>& names() const;
  Result<Sheet> read(std::size_t index) const;

 private:
  struct Parts;
  Book();
  std::unique_ptr<Parts> parts_;
};

// The limits of what is read, so that a hostile file (a zip bomb, a cell
// addressed at the far corner of the sheet) is refused rather than eating
// the memory.
inline constexpr std::size_t kMaxPartBytes = std::size_t{1} << 30;  // one uncompressed part
inline constexpr std::size_t kMaxCells = 50'000'000;                // rows × columns of the dense sheet
inline constexpr std::size_t kMaxTextBytes = (std::size_t{1} << 32) - 1;  // the text of all cells

}  // namespace xls::xlsx
