#include "platform/xls/reader.h"

#include <fcntl.h>
#include <freexl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/xls/cell_text.h"
#include "platform/xls/isolated.h"
#include "platform/xls/opening.h"
#include "platform/xls/text_reader.h"
#include "platform/xls/workbook_scan.h"

namespace xls {
namespace {

// FreeXL opens files by name.  Through /proc it opens the very file we
// checked, whatever has taken its name since; without /proc, by its name.
std::string nameForFreeXL(const FileHandle& file, const std::string& path) {
  std::string proc = "/proc/self/fd/" + std::to_string(file.fd());
  return ::access(proc.c_str(), R_OK) == 0 ? proc : path;
}

// FreeXL answers every problem with a number.  Before it sees the file we
// look at it ourselves, so the common mistakes (no such file, a folder, a
// pipe, an .xlsx or a CSV renamed to .xls) get a message that says what to
// do.  The file stays open for the reading that follows.
Result<FileHandle> checkFile(const std::string& path) {
  auto opened = openRegularFile(path);
  if (!opened.ok()) return opened.status();
  FileHandle file = std::move(opened).value();
  unsigned char head[8] = {};
  long n = readAt(file, head, sizeof head, 0);
  if (n < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
  if (n == 0) return Status::InvalidFormat("the file " + quoted(path) + " is empty");
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (n == 8 && std::memcmp(head, kCompound, 8) == 0) return file;
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4)
    return Status::InvalidFormat(quoted(path) +
                                 " is an .xlsx workbook (Excel 2007 or later), which this program cannot read; "
                                 "open it in Excel and save it as \"Excel 97-2003 Workbook (*.xls)\"");
  // Eight bytes say little: nine in ten random files start with eight
  // that could be text.  The first pages say more.
  std::string probe(text::kTextProbeBytes, '\0');
  long got = readAt(file, probe.data(), probe.size(), 0);
  if (got < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
  probe.resize(static_cast<std::size_t>(got));
  if (text::looksLikeText(probe))
    return Status::InvalidFormat(quoted(path) +
                                 " is a text file (perhaps CSV or a web page saved under an .xls name), not an Excel "
                                 "workbook; open it in Excel and save it as \"Excel 97-2003 Workbook (*.xls)\"");
  return Status::InvalidFormat(quoted(path) + " is not an Excel 97-2003 workbook (.xls)");
}

std::string damaged(const std::string& path) {
  return quoted(path) + " is damaged and cannot be read as an .xls workbook";
}

Status freexlError(int rc, const std::string& path) {
  std::string code = " (FreeXL error " + std::to_string(rc) + ")";
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
      return Status::IOError("cannot open " + quoted(path) + code);
    case FREEXL_INSUFFICIENT_MEMORY:
      return Status::IOError("not enough memory to read " + quoted(path) + code);
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_BIFF_INVALID_BOF:
      return Status::InvalidFormat(quoted(path) +
                                   " holds no Excel workbook (it may be another Office document, such as Word's)" +
                                   code);
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return Status::InvalidFormat(quoted(path) + " holds text in a character set that cannot be read" + code);
    default:
      return Status::InvalidFormat(damaged(path) + code);
  }
}

// Whether the workbook is encrypted, as a password to open it makes it.
// FreeXL does not say so: it fails, or succeeds without a handle.  BIFF
// puts a FILEPASS record right after the globals' BOF, and the globals
// start a stream, which starts a sector; so look at the start of every
// 512 bytes (sectors of 4096 bytes start there too) for a globals BOF
// followed by FILEPASS.
bool looksEncrypted(const FileHandle& file) {
  std::string chunk(1 << 16, '\0');
  bool found = false;
  for (off_t at = 512; !found; at += static_cast<off_t>(chunk.size())) {
    ssize_t n = ::pread(file.fd(), chunk.data(), chunk.size(), at);
    if (n <= 0) break;
    const auto* b = reinterpret_cast<const unsigned char*>(chunk.data());
    auto u16 = [&](ssize_t i) { return static_cast<unsigned>(b[i] | (b[i + 1] << 8)); };
    for (ssize_t s = 0; s + 26 <= n && !found; s += 512) {
      unsigned length = u16(s + 2);
      if (u16(s) != 0x0809 || length < 8 || length > 20 || u16(s + 6) != 0x0005) continue;
      if (s + 4 + static_cast<ssize_t>(length) + 2 <= n && u16(s + 4 + length) == 0x002F) found = true;
    }
  }
  return found;
}

std::string readWholeFile(const FileHandle& file) {
  std::string bytes;
  struct stat st;
  if (::fstat(file.fd(), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(file.fd(), buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

// An open FreeXL handle, closed on every path out.
class FreeXLBook {
 public:
  ~FreeXLBook() {
    if (handle_) freexl_close(handle_);
  }
  Status open(const FileHandle& file, const std::string& path) {
    // FreeXL frees its handle itself when opening fails, except when it
    // cannot open the file at all; closing a handle it left is always right.
    int rc = freexl_open(nameForFreeXL(file, path).c_str(), &handle_);
    unsigned int info = 0;
    bool encrypted = rc != FREEXL_OK || handle_ == nullptr
                         ? looksEncrypted(file)
                         : freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
                               info == FREEXL_BIFF_OBFUSCATED;
    if (encrypted)
      return Status::PermissionDenied(quoted(path) +
                                      " is protected by a password; open it in Excel, remove the password and save "
                                      "it again");
    if (rc != FREEXL_OK) return freexlError(rc, path);
    if (handle_ == nullptr) return Status::InvalidFormat(damaged(path));
    return Status::Ok();
  }
  Result<std::vector<std::string>> names(const std::string& path) {
    unsigned int count = 0;
    int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return freexlError(rc, path);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < count && i < 0x10000; ++i) {
      const char* name = nullptr;
      rc = freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name);
      if (rc != FREEXL_OK) return freexlError(rc, path);
      out.emplace_back(name ? name : "");
    }
    return out;
  }
  const void* handle() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

// The sheet of FreeXL's cells (`rows` × `columns` of the active sheet of
// `h`; none when `h` is null) with `fixes` over them.  Of two texts for one
// cell the later in the file counts, as in Excel; fixes may lie past the
// range FreeXL reports (it leaves formula cells out of it).
Result<Sheet> assemble(const std::string& path, const void* h, std::size_t rows, std::size_t columns,
                       std::vector<scan::CellText> fixes) {
  std::stable_sort(fixes.begin(), fixes.end(), [](const scan::CellText& a, const scan::CellText& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  std::size_t allRows = rows, allColumns = columns;
  for (const scan::CellText& f : fixes) {
    if (f.row < 65536) allRows = std::max<std::size_t>(allRows, f.row + 1u);
    if (f.column < 256) allColumns = std::max<std::size_t>(allColumns, f.column + 1u);
  }
  SheetBuilder builder(allRows, allColumns);
  std::string number;
  std::size_t next = 0;
  for (std::size_t r = 0; r < allRows; ++r) {
    for (std::size_t c = 0; c < allColumns; ++c) {
      while (next < fixes.size() && (fixes[next].row < r || (fixes[next].row == r && fixes[next].column < c))) ++next;
      if (next < fixes.size() && fixes[next].row == r && fixes[next].column == c) {
        while (next + 1 < fixes.size() && fixes[next + 1].row == r && fixes[next + 1].column == c) ++next;
        builder.append(fixes[next].text);
        if (fixes[next].rounded) builder.markRounded();
        continue;
      }
      if (!h || r >= rows || c >= columns) {
        builder.append({});
        continue;
      }
      FreeXL_CellValue v;
      int rc = freexl_get_cell_value(h, static_cast<unsigned int>(r), static_cast<unsigned short>(c), &v);
      if (rc != FREEXL_OK) return freexlError(rc, path);
      switch (v.type) {
        case FREEXL_CELL_INT:
          number.clear();
          appendNumberText(number, v.value.int_value);
          builder.append(number);
          break;
        case FREEXL_CELL_DOUBLE:
          number.clear();
          appendNumberText(number, v.value.double_value);
          builder.append(number);
          if (pastFifteenDigits(v.value.double_value)) builder.markRounded();
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          builder.append(v.value.text_value ? std::string_view(v.value.text_value) : std::string_view());
          break;
        default:  // FREEXL_CELL_NULL
          builder.append({});
          break;
      }
    }
  }
  return builder.finish();
}

// One reading of an .xls, always in this order:
//   1. the scan (workbook_scan.h) reads the workbook's globals: the sheets,
//      the formats, the shared strings, and whether FreeXL can read those;
//   2. the names of the worksheets come from FreeXL, or from the scan when
//      FreeXL cannot read the file's texts;
//   3. the sheet asked for, if any, is found among them by name;
//   4. its cells: FreeXL's with the scan's over them (what FreeXL misses),
//      or, when FreeXL cannot read the texts, the scan's alone.
// A file the scan cannot make out is read by FreeXL alone.
struct XlsReading {
  std::vector<std::string> names;
  Sheet sheet;
};

Result<XlsReading> readXls(const FileHandle& file, const std::string& path, const std::string* wanted) {
  std::optional<scan::WorkbookScan> scan;
  if (auto stream = scan::workbookStream(readWholeFile(file)); stream.ok())
    if (auto w = scan::WorkbookScan::read(std::move(stream).value()); w.ok()) scan = std::move(w).value();
  // FreeXL would read garbage from the first long text on, or fail, as it
  // pleases its uninitialised memory: then it is not asked at all.
  const bool scanAlone = scan && scan->longTexts();

  XlsReading out;
  FreeXLBook book;
  if (scanAlone) {
    out.names = scan->worksheetNames();
  } else {
    XLS_RETURN_IF_ERROR(book.open(file, path));
    auto names = book.names(path);
    if (!names.ok()) return names.status();
    out.names = std::move(names).value();
  }
  if (!wanted) return out;

  int index = findSheet(out.names, *wanted);
  if (index < 0) return noSuchSheet(path, *wanted, out.names);
  const std::string& name = out.names[static_cast<std::size_t>(index)];

  if (scanAlone) {
    auto cells = scan->sheet(name, scan::Scope::kAll);
    if (!cells.ok()) return Status::InvalidFormat(damaged(path));
    auto sheet = assemble(path, nullptr, 0, 0, std::move(cells).value());
    if (!sheet.ok()) return sheet.status();
    out.sheet = std::move(sheet).value();
    return out;
  }
  const void* h = book.handle();
  int rc = freexl_select_active_worksheet(h, static_cast<unsigned short>(index));
  if (rc != FREEXL_OK) return freexlError(rc, path);
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(h, &rows, &columns);
  if (rc != FREEXL_OK) return freexlError(rc, path);
  std::vector<scan::CellText> fixes;
  if (scan)
    if (auto f = scan->sheet(name, scan::Scope::kMissedByFreeXL); f.ok()) fixes = std::move(f).value();
  auto sheet = assemble(path, h, rows, columns, std::move(fixes));
  if (!sheet.ok()) return sheet.status();
  out.sheet = std::move(sheet).value();
  return out;
}

Result<std::vector<std::string>> sheetNamesHere(const FileHandle& file, const std::string& path) {
  auto r = readXls(file, path, nullptr);
  if (!r.ok()) return r.status();
  return std::move(r->names);
}

Result<Sheet> readSheetHere(const FileHandle& file, const std::string& path, const std::string& sheetName) {
  auto r = readXls(file, path, &sheetName);
  if (!r.ok()) return r.status();
  return std::move(r->sheet);
}

// The child's answer over the pipe: a mark, what it is (a sheet, names or
// an error), its parts with their lengths, and a closing mark, so that an
// answer cut short by a crash is told from a whole one.
constexpr char kOpen[] = "XLS1", kClose[] = "END1";

void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
void putText(std::string& out, const std::string& s) {
  put64(out, s.size());
  out += s;
}

std::string encodeStatus(const Status& st) {
  std::string out = kOpen;
  out += 'E';
  put64(out, static_cast<uint64_t>(st.code()));
  putText(out, st.message());
  return out + kClose;
}

std::string encode(const Result<Sheet>& r) {
  if (!r.ok()) return encodeStatus(r.status());
  std::string out = kOpen;
  out += 'S';
  put64(out, r->columns());
  put64(out, r->packedEnds().size());
  for (std::size_t e : r->packedEnds()) put64(out, e);
  putText(out, r->packedText());
  put64(out, r->roundedNumbers().size());
  for (const auto& [row, column] : r->roundedNumbers()) {
    put64(out, row);
    put64(out, column);
  }
  return out + kClose;
}

std::string encode(const Result<std::vector<std::string>>& r) {
  if (!r.ok()) return encodeStatus(r.status());
  std::string out = kOpen;
  out += 'N';
  put64(out, r->size());
  for (const std::string& n : *r) putText(out, n);
  return out + kClose;
}

class Decoder {
 public:
  explicit Decoder(const std::string& s) : s_(s) {}
  bool open(char* kind) {
    if (s_.size() < 9 || s_.compare(0, 4, kOpen) != 0 || s_.compare(s_.size() - 4, 4, kClose) != 0) return false;
    end_ = s_.size() - 4;
    at_ = 5;
    *kind = s_[4];
    return true;
  }
  bool get64(uint64_t* v) {
    if (end_ - at_ < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= uint64_t{static_cast<unsigned char>(s_[at_ + i])} << (8 * i);
    at_ += 8;
    return true;
  }
  bool getText(std::string* t) {
    uint64_t n;
    if (!get64(&n) || end_ - at_ < n) return false;
    t->assign(s_, at_, n);
    at_ += n;
    return true;
  }
  bool done() const { return at_ == end_; }
  std::size_t left() const { return end_ - at_; }

 private:
  const std::string& s_;
  std::size_t at_ = 0, end_ = 0;
};

bool decodeStatus(Decoder& d, Status* st) {
  uint64_t code;
  std::string message;
  if (!d.get64(&code) || !d.getText(&message) || !d.done()) return false;
  switch (static_cast<Status::Code>(code)) {
    case Status::Code::kNotFound: *st = Status::NotFound(message); return true;
    case Status::Code::kInvalidFormat: *st = Status::InvalidFormat(message); return true;
    case Status::Code::kPermissionDenied: *st = Status::PermissionDenied(message); return true;
    case Status::Code::kIOError: *st = Status::IOError(message); return true;
    case Status::Code::kInvalidArgument: *st = Status::InvalidArgument(message); return true;
    case Status::Code::kCancelled: *st = Status::Cancelled(message); return true;
    default: return false;
  }
}

Result<Sheet> decodeSheet(const std::string& bytes, const std::string& path) {
  Decoder d(bytes);
  char kind = 0;
  Status st;
  if (!d.open(&kind)) return Status::InvalidFormat(damaged(path));
  if (kind == 'E' && decodeStatus(d, &st)) return st;
  uint64_t columns, count;
  if (kind != 'S' || !d.get64(&columns) || !d.get64(&count) || count > d.left() / 8)
    return Status::InvalidFormat(damaged(path));
  std::vector<std::size_t> ends(count);
  for (auto& e : ends) {
    uint64_t v = 0;
    d.get64(&v);
    e = static_cast<std::size_t>(v);
  }
  std::string text;
  uint64_t roundedCount;
  if (!d.getText(&text) || !d.get64(&roundedCount) || roundedCount > d.left() / 16)
    return Status::InvalidFormat(damaged(path));
  std::vector<std::pair<std::size_t, std::size_t>> rounded(roundedCount);
  for (auto& [row, column] : rounded) {
    uint64_t a = 0, b = 0;
    d.get64(&a);
    d.get64(&b);
    row = static_cast<std::size_t>(a);
    column = static_cast<std::size_t>(b);
  }
  if (!d.done()) return Status::InvalidFormat(damaged(path));
  if (count == 0) return Sheet();
  Sheet sheet = Sheet::fromPacked(columns, std::move(text), std::move(ends), std::move(rounded));
  if (sheet.empty()) return Status::InvalidFormat(damaged(path));
  return sheet;
}

Result<std::vector<std::string>> decodeNames(const std::string& bytes, const std::string& path) {
  Decoder d(bytes);
  char kind = 0;
  Status st;
  if (!d.open(&kind)) return Status::InvalidFormat(damaged(path));
  if (kind == 'E' && decodeStatus(d, &st)) return st;
  uint64_t count;
  if (kind != 'N' || !d.get64(&count) || count > d.left() / 8) return Status::InvalidFormat(damaged(path));
  std::vector<std::string> names(count);
  for (auto& n : names)
    if (!d.getText(&n)) return Status::InvalidFormat(damaged(path));
  if (!d.done()) return Status::InvalidFormat(damaged(path));
  return names;
}

}  // namespace

// The child reads the file the parent opened and checked: it inherits the
// descriptor, and never opens the name again.
Result<std::vector<std::string>> sheetNames(const std::string& path) {
  auto file = checkFile(path);
  if (!file.ok()) return file.status();
  auto bytes = runIsolated([&] { return encode(sheetNamesHere(*file, path)); }, damaged(path));
  if (!bytes.ok()) return bytes.status();
  return decodeNames(*bytes, path);
}

Result<Sheet> readSheet(const std::string& path, const std::string& sheetName) {
  auto file = checkFile(path);
  if (!file.ok()) return file.status();
  auto bytes = runIsolated([&] { return encode(readSheetHere(*file, path, sheetName)); }, damaged(path));
  if (!bytes.ok()) return bytes.status();
  return decodeSheet(*bytes, path);
}

}  // namespace xls
