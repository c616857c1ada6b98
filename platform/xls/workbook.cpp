#include "platform/xls/workbook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/xls/opening.h"
#include "platform/xls/reader.h"
#include "platform/xls/text_reader.h"
#include "platform/xls/xlsx_reader.h"

namespace xls {

struct Workbook::Impl {
  WorkbookFormat format = WorkbookFormat::kText;
  std::string path;
  std::vector<std::string> names;
  std::optional<xlsx::Book> xlsx;
  std::string bytes;  // a text file's content, without a byte order mark
  bool validUtf8 = false;  // as checked on opening
  TextEncoding encoding = TextEncoding::kUtf8;
  char separator = ',';
};

Workbook::Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

namespace {

constexpr std::size_t kMaxTextFile = std::size_t{1} << 31;

Result<std::string> readAll(const FileHandle& file, const std::string& path) {
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
  if (static_cast<unsigned long long>(st.st_size) > kMaxTextFile)
    return Status::InvalidFormat(quoted(path) + " is too large to read as a list");
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    long n = readAt(file, bytes.data() + got, bytes.size() - got, static_cast<long long>(got));
    if (n < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
    if (n == 0) break;  // shorter now than a moment ago
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

Result<Workbook> Workbook::open(const std::string& path, const TextReading& reading) {
  auto opened = openRegularFile(path, "a workbook or a text file");
  if (!opened.ok()) return opened.status();
  FileHandle file = std::move(opened).value();
  unsigned char head[8] = {};
  long n = readAt(file, head, sizeof head, 0);
  if (n < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));

  Workbook book;
  book.impl_ = std::make_unique<Impl>();
  Impl& w = *book.impl_;
  w.path = path;
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (n == 8 && std::memcmp(head, kCompound, 8) == 0) {
    w.format = WorkbookFormat::kXls;
    auto names = xls::sheetNames(path);
    if (!names.ok()) return names.status();
    w.names = std::move(names).value();
    return book;
  }
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) {
    // A zip archive: an .xlsx, or (a .docx, a zip of photos) no list at all.
    auto xlsx = xlsx::Book::open(std::move(file), path);
    if (!xlsx.ok()) return xlsx.status();
    w.format = WorkbookFormat::kXlsx;
    w.names = xlsx->names();
    w.xlsx = std::move(xlsx).value();
    return book;
  }

  w.format = WorkbookFormat::kText;
  auto bytes = readAll(file, path);
  if (!bytes.ok()) return bytes.status();
  std::string_view b = *bytes;
  const bool bom = b.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) bytes->erase(0, 3);
  w.validUtf8 = text::validUtf8(*bytes);
  w.encoding = reading.encoding ? *reading.encoding
               : bom || w.validUtf8 ? TextEncoding::kUtf8
                                    : TextEncoding::kGb18030;
  w.separator = reading.separator ? *reading.separator : text::guessSeparator(*bytes);
  w.bytes = std::move(bytes).value();
  w.names = {std::filesystem::path(path).stem().string()};
  return book;
}

WorkbookFormat Workbook::format() const { return impl_->format; }
const std::vector<std::string>& Workbook::sheetNames() const { return impl_->names; }
TextEncoding Workbook::encoding() const { return impl_->encoding; }
char Workbook::separator() const { return impl_->separator; }

Result<Sheet> Workbook::readSheet(std::size_t index) const {
  const Impl& w = *impl_;
  if (index >= w.names.size())
    return Status::NotFound(quoted(w.path) + " has no worksheet number " + std::to_string(index + 1));
  switch (w.format) {
    case WorkbookFormat::kXls:
      return xls::readSheet(w.path, w.names[index]);
    case WorkbookFormat::kXlsx:
      return w.xlsx->read(index);
    case WorkbookFormat::kText:
    default:
      if (w.encoding == TextEncoding::kUtf8 && w.validUtf8) return text::parse(w.bytes, w.separator);
      return text::parse(text::toUtf8(w.bytes, w.encoding == TextEncoding::kUtf8 ? text::Encoding::kUtf8
                                                                                : text::Encoding::kGb18030),
                         w.separator);
  }
}

Result<Sheet> Workbook::readSheet(const std::string& name) const {
  int index = findSheet(impl_->names, name);
  if (index < 0) return noSuchSheet(impl_->path, name, impl_->names);
  return readSheet(static_cast<std::size_t>(index));
}

}  // namespace xls
