// A workbook of orders as the import reads it: its sheets, each a grid of
// cell texts.  (Only .xls for now; .xlsx and delimited text join it.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/xls/sheet.h"
#include "platform/xls/status.h"

namespace xls {

enum class WorkbookFormat { kXls, kXlsx, kText };
enum class TextEncoding { kUtf8, kGb18030 };

struct TextReading {
  std::optional<TextEncoding> encoding;
  std::optional<char> separator;
};

class Workbook {
 public:
  static Result<Workbook> open(const std::string& path, const TextReading& text = {});
  WorkbookFormat format() const { return format_; }
  const std::vector<std::string>& sheetNames() const { return names_; }
  Result<Sheet> readSheet(std::size_t index) const;
  Result<Sheet> readSheet(const std::string& name) const;
  TextEncoding encoding() const { return TextEncoding::kUtf8; }
  char separator() const { return ','; }

 private:
  std::string path_;
  WorkbookFormat format_ = WorkbookFormat::kXls;
  std::vector<std::string> names_;
};

}  // namespace xls
