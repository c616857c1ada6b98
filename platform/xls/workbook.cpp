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
  std::optional<FileHandle> file;  // a text file, read again for its sheet
  bool validUtf8 = false;          // as checked on opening
  TextEncoding encoding = TextEncoding::kUtf8;
  char separator = ',';
};

Workbook::Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

namespace {

constexpr std::size_t kMaxTextFile = std::size_t{1} << 31;

// A text file a megabyte at a time, each piece cut where no character is
// split (text::safeCut), so that it is never held twice: once as it is and
// once converted.  The first piece keeps a byte order mark.  `each`
// returns whether to go on.
template <class Each>
Status readPieces(const FileHandle& file, const std::string& path, Each each) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string buf;
  std::size_t have = 0;  // bytes carried over from the piece before
  long long at = 0;
  for (;;) {
    if (buf.size() < have + kChunk) buf.resize(have + kChunk);
    long n = readAt(file, buf.data() + have, kChunk, at);
    if (n < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
    at += n;
    have += static_cast<std::size_t>(n);
    if (static_cast<unsigned long long>(at) > kMaxTextFile)
      return Status::InvalidFormat(quoted(path) + " is too large to read as a list");
    const bool last = n == 0;
    std::size_t cut = last ? have : text::safeCut(std::string_view(buf.data(), have));
    if (cut == 0 && have >= 4 * kChunk) cut = have;  // megabytes without an ASCII byte: no list
    if (cut > 0 && !each(std::string_view(buf.data(), cut))) return Status::Ok();
    std::memmove(buf.data(), buf.data() + cut, have - cut);
    have -= cut;
    if (last) return Status::Ok();
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

  // Anything else is read as a text list, unless its first bytes could
  // not be text: then it is none of what we read, and said so, rather
  // than read as a list of garbage in some encoding.
  {
    std::string probe(text::kTextProbeBytes, '\0');
    long got = readAt(file, probe.data(), probe.size(), 0);
    if (got < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
    probe.resize(static_cast<std::size_t>(got));
    if (!text::looksLikeText(probe))
      return Status::InvalidFormat(quoted(path) +
                                   " is neither a workbook (.xls, .xlsx) nor a text list (.csv, .txt) but other data");
  }
  w.format = WorkbookFormat::kText;
  // The whole file is looked at once: UTF-8 only when all of it is.
  bool first = true, bom = false;
  w.validUtf8 = true;
  XLS_RETURN_IF_ERROR(readPieces(file, path, [&](std::string_view piece) {
    if (first) {
      bom = piece.substr(0, 3) == kByteOrderMark;
      if (bom) piece.remove_prefix(3);
      w.separator = reading.separator ? *reading.separator : text::guessSeparator(piece);
      first = false;
    }
    w.validUtf8 = text::validUtf8(piece);
    return w.validUtf8;  // one piece that is not UTF-8 decides
  }));
  w.encoding = reading.encoding ? *reading.encoding
               : bom || w.validUtf8 ? TextEncoding::kUtf8
                                    : TextEncoding::kGb18030;
  w.file = std::move(file);
  w.names = {std::filesystem::path(path).stem().string()};
  return book;
}

// A text file's one sheet: read a piece at a time, converted as it comes,
// then split into cells in place.
Result<Sheet> readText(const FileHandle& file, const std::string& path, TextEncoding encoding, bool validUtf8,
                       char separator) {
  const auto as = encoding == TextEncoding::kUtf8 ? text::Encoding::kUtf8 : text::Encoding::kGb18030;
  const bool asItIs = encoding == TextEncoding::kUtf8 && validUtf8;
  std::string utf8;
  struct stat st;
  if (::fstat(file.fd(), &st) == 0 && st.st_size > 0 && static_cast<unsigned long long>(st.st_size) <= kMaxTextFile)
    // GB18030 takes two bytes where UTF-8 takes three, and each piece
    // converted wants room for half as much again, a megabyte at most.
    utf8.reserve(static_cast<std::size_t>(st.st_size) + (asItIs ? 0 : st.st_size / 2 + (std::size_t{2} << 20)));
  bool first = true;
  XLS_RETURN_IF_ERROR(readPieces(file, path, [&](std::string_view piece) {
    if (first && piece.substr(0, 3) == kByteOrderMark) piece.remove_prefix(3);
    first = false;
    if (asItIs)
      utf8.append(piece);
    else
      text::appendUtf8(piece, as, utf8);
    return true;
  }));
  return text::parse(std::move(utf8), separator);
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
      return readText(*w.file, w.path, w.encoding, w.validUtf8, w.separator);
  }
}

Result<Sheet> Workbook::readSheet(const std::string& name) const {
  int index = findSheet(impl_->names, name);
  if (index < 0) return noSuchSheet(impl_->path, name, impl_->names);
  return readSheet(static_cast<std::size_t>(index));
}

}  // namespace xls
