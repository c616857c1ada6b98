// Writing one worksheet of text as an Office Open XML workbook (.xlsx),
// through libxlsxwriter, for those who want the format Excel and WPS save
// by default.
//
// As with the .xls writer, every value is a text cell (postcodes keep their
// leading zeros, an 18-digit order number all its digits), an empty value
// leaves its cell blank, and the file is written beside the target, synced
// and renamed over it (platform/fs): a failed write leaves an existing file
// as it was.  libxlsxwriter's constant-memory mode writes each row as it
// comes, so a long list costs no more memory than a short one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/xls/status.h"

namespace xls {

// An .xlsx sheet has 1,048,576 rows and 16,384 columns.
inline constexpr std::size_t kMaxXlsxRows = 1048576;

class XlsxWriter {
 public:
  // Begins the workbook at `path` with one sheet named `sheetName`.
  static Result<XlsxWriter> create(const std::string& path, const std::string& sheetName);
  XlsxWriter(XlsxWriter&&) noexcept;
  XlsxWriter& operator=(XlsxWriter&&) noexcept;
  ~XlsxWriter();

  Status addRow(const std::vector<std::string>& cells);
  // Finishes the workbook and puts it in place of the target.
  Status save();

 private:
  struct State;
  explicit XlsxWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace xls
