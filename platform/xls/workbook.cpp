#include "platform/xls/workbook.h"

#include "platform/xls/reader.h"

namespace xls {

Result<Workbook> Workbook::open(const std::string& path, const TextReading&) {
  auto names = xls::sheetNames(path);
  if (!names.ok()) return names.status();
  Workbook w;
  w.path_ = path;
  w.names_ = *names;
  return w;
}

Result<Sheet> Workbook::readSheet(std::size_t index) const {
  if (index >= names_.size()) return Status::NotFound("no such sheet");
  return xls::readSheet(path_, names_[index]);
}

Result<Sheet> Workbook::readSheet(const std::string& name) const { return xls::readSheet(path_, name); }

}  // namespace xls
