// One way to read every list a shop hands us: an .xls workbook (Excel
// 97–2003, read as reader.h does), an .xlsx workbook (Excel 2007 and
// later, see xlsx_reader.h), or a delimited text file (.csv, .txt).
//
// What a file is is told by its bytes, not by its name, since lists
// arrive renamed: an OLE2 compound file is an .xls, a zip archive holding
// xl/workbook.xml is an .xlsx, and anything else is read as text.
//
//   auto book = xls::Workbook::open(path);
//   if (!book.ok()) showError(book.status().message());
//   auto sheet = book->readSheet("Sheet1");
//
// Every sheet reads as the same xls::Sheet of cell texts (see reader.h for
// how numbers, dates, truth values and errors read).  Failures come back
// as a Status: NotFound (no such file, no such sheet: the message lists
// the sheets there are), PermissionDenied (a file we may not read, a
// password), InvalidFormat (a damaged workbook, or a zip archive that is
// not one), InvalidArgument (a folder, a pipe or a device), IOError.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xls/sheet.h"
#include "platform/xls/status.h"

namespace xls {

enum class WorkbookFormat { kXls, kXlsx, kText };
enum class TextEncoding { kUtf8, kGb18030 };

// How a .csv or .txt is read; what is unset is decided from the bytes: the
// encoding is UTF-8 when the whole file is valid UTF-8 and GB18030 (which
// includes GBK) otherwise; the separator is the one of ',', '\t' and ';'
// that splits the first lines most consistently.  Set, they win, so a
// person who sees garbled text can choose another encoding.
struct TextReading {
  std::optional<TextEncoding> encoding;
  std::optional<char> separator;  // ',', '\t' or ';'
};

class Workbook {
 public:
  static Result<Workbook> open(const std::string& path, const TextReading& text = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  WorkbookFormat format() const;

  // The worksheets in the order of their tabs; a text file has one sheet,
  // named after the file without its folder and last extension.
  const std::vector<std::string>& sheetNames() const;

  Result<Sheet> readSheet(std::size_t index) const;
  // The name matches exactly, or failing that without regard to the case
  // of Latin letters, as Excel treats sheet names.
  Result<Sheet> readSheet(const std::string& name) const;

  // For a text file, the encoding and the separator it was read with
  // (chosen or decided); for a workbook, UTF-8 and ','.
  TextEncoding encoding() const;
  char separator() const;

 private:
  struct Impl;
  Workbook();
  std::unique_ptr<Impl> impl_;
};

}  // namespace xls
