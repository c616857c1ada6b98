#include "platform/xls/xlsx_reader.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/xls/cell_text.h"
#include "platform/xls/workbook_scan.h"

namespace xls::xlsx {
namespace {

std::string damaged(const std::string& path) {
  return quoted(path) + " is damaged and cannot be read as an .xlsx workbook";
}

// The archive, discarded on every path out (nothing is ever written back).
struct Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

Status openArchive(const FileHandle& file, const std::string& path, Archive* a) {
  // libzip takes the descriptor over and closes it: give it its own.
  int fd = ::dup(file.fd());
  if (fd < 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
  int error = 0;
  a->zip = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (a->zip) return Status::Ok();
  ::close(fd);
  switch (error) {
    case ZIP_ER_MEMORY:
      return Status::IOError("not enough memory to read " + quoted(path));
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_OPEN:
      return Status::IOError("cannot read " + quoted(path));
    default:  // ZIP_ER_NOZIP, ZIP_ER_INCONS and the like: a cut or damaged archive
      return Status::InvalidFormat(damaged(path));
  }
}

// The same file as a second archive, so that a part can be read on another
// thread beside one read through the first (libzip reads an archive from
// one thread at a time).  Reopened through /proc rather than dup()ed: a
// duplicate would share the file offset both archives move.  False when
// it cannot be had; the parts are then read one after the other.
bool openSecondArchive(const FileHandle& file, Archive* a) {
  int fd = ::open(("/proc/self/fd/" + std::to_string(file.fd())).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int error = 0;
  a->zip = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (a->zip) return true;
  ::close(fd);
  return false;
}

// Names of parts as the relationships give them ("worksheets/sheet1.xml"
// beside xl/workbook.xml, or "/xl/worksheets/sheet1.xml") as archive names.
std::string resolve(const std::string& base, const std::string& target) {
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= joined.size()) {
    std::size_t slash = joined.find('/', at);
    if (slash == std::string::npos) slash = joined.size();
    std::string part = joined.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// ---- Streaming XML through expat, element names without their prefix.
//
// Namespaces are not resolved: expat is markedly faster without, and the
// parts of a workbook use one namespace for the elements we read, bound to
// no prefix or (as some writers do) to "x:".

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(const char* name, const char** attributes) = 0;
  virtual void end(const char* name) = 0;
  virtual void characters(std::string_view) {}
  // Set by a handler that refuses to go on (a sheet too large); the parse
  // stops with it.
  Status refusal;
};

// Names are a few letters: compared inline, not through the library's
// string functions, which cost more in calls than in comparing.
inline const char* localName(const char* name) {
  for (const char* p = name; *p; ++p)
    if (*p == ':') return p + 1;
  return name;
}

inline bool is(const char* name, const char* wanted) {
  while (*name && *name == *wanted) ++name, ++wanted;
  return *name == *wanted;
}

const char* attribute(const char** attributes, const char* name) {
  for (; attributes && attributes[0]; attributes += 2)
    if (is(localName(attributes[0]), name)) return attributes[1];
  return nullptr;
}

struct Parse {
  XML_Parser parser;
  XmlHandler* handler;
  bool doctype = false;
};

// Expat's callbacks, made for each kind of handler so that its functions
// are called directly (a sheet makes millions of calls).
template <class Handler>
void XMLCALL onStart(void* data, const char* name, const char** attributes) {
  auto* p = static_cast<Parse*>(data);
  static_cast<Handler*>(p->handler)->Handler::start(localName(name), attributes);
  if (!p->handler->refusal.ok()) XML_StopParser(p->parser, XML_FALSE);
}
template <class Handler>
void XMLCALL onEnd(void* data, const char* name) {
  auto* p = static_cast<Parse*>(data);
  static_cast<Handler*>(p->handler)->Handler::end(localName(name));
  if (!p->handler->refusal.ok()) XML_StopParser(p->parser, XML_FALSE);
}
template <class Handler>
void XMLCALL onText(void* data, const char* s, int n) {
  static_cast<Handler*>(static_cast<Parse*>(data)->handler)
      ->Handler::characters(std::string_view(s, static_cast<std::size_t>(n)));
}
// No part of a workbook declares a document type; one that does may be
// defining entities to blow up in memory, so it is refused outright.
void XMLCALL onDoctype(void* data, const char*, const char*, const char*, int) {
  auto* p = static_cast<Parse*>(data);
  p->doctype = true;
  XML_StopParser(p->parser, XML_FALSE);
}

// Inflating a part on a second thread while expat parses what came
// before: for a sheet's XML the two take a fair share each of the reading.
// Chunks go through a short queue, their buffers coming back to be filled
// again.  A small part is inflated on the spot.
class Inflater {
 public:
  // A quarter of a MiB: the queue and expat's copy of a chunk then hold a
  // few MB of XML at most, and handing a chunk over costs nothing beside
  // parsing it.
  static constexpr std::size_t kChunk = std::size_t{1} << 18;
  // Parts smaller than this are inflated on the spot: a thread would cost
  // more than it saves.
  static constexpr std::size_t kThreadedFrom = std::size_t{4} << 20;

  Inflater(zip_file_t* file, bool threaded) : file_(file) {
    if (threaded) thread_ = std::thread([this] { produce(); });
  }
  ~Inflater() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The next chunk into `chunk` (the buffer handed out before comes back
  // with it); an empty chunk at the end.  Fails for a damaged stream, or
  // one inflating past kMaxPartBytes.
  enum class Outcome { kChunk, kDamaged, kTooLarge };
  Outcome next(std::string* chunk) {
    if (!thread_.joinable()) {
      chunk->resize(kChunk);
      Outcome o = inflate(chunk);
      return o;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (chunk->capacity() > 0) free_.push_back(std::move(*chunk));
    changed_.notify_all();
    changed_.wait(lock, [&] { return !full_.empty() || outcome_ != Outcome::kChunk; });
    if (full_.empty()) return outcome_;
    *chunk = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return Outcome::kChunk;
  }

 private:
  Outcome inflate(std::string* buf) {
    buf->resize(kChunk);
    zip_int64_t n = zip_fread(file_, buf->data(), kChunk);
    if (n < 0) return Outcome::kDamaged;
    buf->resize(static_cast<std::size_t>(n));
    total_ += static_cast<std::size_t>(n);
    // The size in the directory may lie; what is inflated is counted.
    return total_ > kMaxPartBytes ? Outcome::kTooLarge : Outcome::kChunk;
  }

  void produce() {
    for (;;) {
      std::string buf;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || full_.size() < 3; });
        if (stop_) return;
        if (!free_.empty()) {
          buf = std::move(free_.back());
          free_.pop_back();
        }
      }
      Outcome o = inflate(&buf);
      bool last = o != Outcome::kChunk || buf.empty();
      std::lock_guard<std::mutex> lock(mutex_);
      if (o == Outcome::kChunk) full_.push_back(std::move(buf));
      else outcome_ = o;
      changed_.notify_all();
      if (last) return;
    }
  }

  zip_file_t* file_;
  std::size_t total_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;
  std::vector<std::string> free_;
  Outcome outcome_ = Outcome::kChunk;
  bool stop_ = false;
};

// Parses the part `name` of the archive into `handler`, inflating and
// parsing a chunk at a time.  `*present` (when given) tells a missing part,
// which is then no error.  A large part is inflated on a thread of its own
// unless `inflateBeside` is false: a part parsed while another is read
// beside it would only take turns on the cores with that one.
template <class Handler>
Status parsePart(zip_t* zip, const std::string& name, Handler& handler, const std::string& path,
                 bool* present = nullptr, bool inflateBeside = true) {
  zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
  if (present) *present = index >= 0;
  if (index < 0) return present ? Status::Ok() : Status::InvalidFormat(damaged(path) + ": it lacks " + name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) return Status::InvalidFormat(damaged(path));
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes)
    return Status::InvalidFormat(quoted(path) + " holds a part (" + name + ") too large to read");
  zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (!f) return Status::InvalidFormat(damaged(path));
  struct Closer {
    zip_file_t* f;
    XML_Parser x;
    ~Closer() {
      zip_fclose(f);
      if (x) XML_ParserFree(x);
    }
  } closer{f, XML_ParserCreate(nullptr)};
  if (!closer.x) return Status::IOError("not enough memory to read " + quoted(path));
  Parse p{closer.x, &handler};
  XML_SetUserData(closer.x, &p);
  XML_SetElementHandler(closer.x, onStart<Handler>, onEnd<Handler>);
  XML_SetCharacterDataHandler(closer.x, onText<Handler>);
  XML_SetStartDoctypeDeclHandler(closer.x, onDoctype);

  {
    Inflater inflater(f, inflateBeside && (st.valid & ZIP_STAT_SIZE) && st.size >= Inflater::kThreadedFrom);
    std::string chunk;
    for (;;) {
      switch (inflater.next(&chunk)) {
        case Inflater::Outcome::kDamaged:
          return Status::InvalidFormat(damaged(path) + " (" + zip_file_strerror(f) + ")");
        case Inflater::Outcome::kTooLarge:
          return Status::InvalidFormat(quoted(path) + " holds a part (" + name + ") too large to read");
        case Inflater::Outcome::kChunk:
          break;
      }
      if (XML_Parse(closer.x, chunk.data(), static_cast<int>(chunk.size()), chunk.empty()) != XML_STATUS_OK) {
        if (!handler.refusal.ok()) return handler.refusal;
        if (p.doctype) return Status::InvalidFormat(damaged(path) + ": " + name + " declares a document type");
        return Status::InvalidFormat(damaged(path) + ": " + name + " line " +
                                     std::to_string(XML_GetCurrentLineNumber(closer.x)) + ": " +
                                     XML_ErrorString(XML_GetErrorCode(closer.x)));
      }
      if (chunk.empty()) break;
    }
  }
  return handler.refusal;
}

bool trueFlag(const char* v) { return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0); }

// ---- The workbook's own parts.

struct SheetEntry {
  std::string name, relation, part;
};

class WorkbookXml final : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  bool system1904 = false;
  void start(const char* name, const char** a) override {
    if (is(name, "workbookPr")) {
      system1904 = trueFlag(attribute(a, "date1904"));
    } else if (is(name, "sheet")) {
      const char* n = attribute(a, "name");
      const char* id = attribute(a, "id");
      sheets.push_back({n ? n : "", id ? id : "", ""});
    }
  }
  void end(const char*) override {}
};

class Relationships final : public XmlHandler {
 public:
  struct Relation {
    std::string id, target, type;
  };
  std::vector<Relation> relations;
  void start(const char* name, const char** a) override {
    if (!is(name, "Relationship")) return;
    const char* id = attribute(a, "Id");
    const char* target = attribute(a, "Target");
    const char* type = attribute(a, "Type");
    relations.push_back({id ? id : "", target ? target : "", type ? type : ""});
  }
  void end(const char*) override {}
};

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// What each cell style's number format shows: -1 a number, else the
// DateKind of a date or time.
class Styles final : public XmlHandler {
 public:
  std::vector<int> xfKinds;
  void start(const char* name, const char** a) override {
    if (is(name, "numFmt")) {
      const char* id = attribute(a, "numFmtId");
      const char* code = attribute(a, "formatCode");
      if (id && code) custom_[std::strtoul(id, nullptr, 10)] = code;
    } else if (is(name, "cellXfs")) {
      inCellXfs_ = true;
    } else if (is(name, "xf") && inCellXfs_) {
      const char* id = attribute(a, "numFmtId");
      xfIds_.push_back(id ? std::strtoul(id, nullptr, 10) : 0);
    }
  }
  void end(const char* name) override {
    if (is(name, "cellXfs")) inCellXfs_ = false;
  }
  void finish() {
    for (unsigned long id : xfIds_) {
      scan::DateKind kind;
      bool date = scan::builtinDateKind(static_cast<unsigned>(std::min(id, 0xFFFFUL)), &kind);
      if (!date)
        if (auto it = custom_.find(id); it != custom_.end()) date = scan::formatDateKind(it->second, &kind);
      xfKinds.push_back(date ? static_cast<int>(kind) : -1);
    }
  }

 private:
  std::unordered_map<unsigned long, std::string> custom_;
  std::vector<unsigned long> xfIds_;
  bool inCellXfs_ = false;
};

// The texts of <si>, <is>: every <t> of the string, of plain text or of
// rich-text runs, but not the phonetic guide (<rPh>) a Japanese Excel adds.
class RichText {
 public:
  void start(const char* name) {
    if (is(name, "rPh")) ++phonetic_;
    else if (is(name, "t") && phonetic_ == 0) inT_ = true;
  }
  void end(const char* name) {
    if (is(name, "rPh")) --phonetic_;
    else if (is(name, "t")) inT_ = false;
  }
  bool collecting() const { return inT_; }
  void reset() { inT_ = false, phonetic_ = 0; }

 private:
  bool inT_ = false;
  int phonetic_ = 0;
};

class SharedStrings final : public XmlHandler {
 public:
  // The text of every string, one after the other: below a GiB, as the
  // part is.
  std::string text;
  std::vector<uint32_t> ends;
  std::string_view at(std::size_t i) const {
    if (i >= ends.size()) return {};
    std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
  void start(const char* name, const char** a) override {
    if (is(name, "si")) {
      rich_.reset();
    } else if (is(name, "sst")) {
      // Room for the strings the table says it holds, so that the list is
      // not copied as it grows; a string takes 12 bytes of XML and more,
      // which bounds what a lying count can reserve.
      const char* count = attribute(a, "uniqueCount");
      if (count && partBytes > 0) ends.reserve(std::min<std::size_t>(std::strtoul(count, nullptr, 10), partBytes / 12));
    } else {
      rich_.start(name);
    }
  }
  void end(const char* name) override {
    if (is(name, "si")) ends.push_back(static_cast<uint32_t>(text.size()));
    else rich_.end(name);
  }
  void characters(std::string_view s) override {
    if (rich_.collecting()) text.append(s);
  }
  // The size of the part's XML, when known, which its text cannot pass.
  std::size_t partBytes = 0;

 private:
  RichText rich_;
};

// ---- The cells of a sheet.

bool parseReference(const char* r, uint32_t* row, uint32_t* column) {
  uint32_t c = 0, n = 0;
  const char* p = r;
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
    c = c * 26 + static_cast<uint32_t>((*p | 0x20) - 'a' + 1);
    if (c > 16384) return false;
  }
  if (p == r) return false;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<uint32_t>(*p - '0');
    if (n > 1048576) return false;
  }
  if (p == digits || *p || n == 0) return false;
  *row = n - 1;
  *column = c - 1;
  return true;
}

// "2024-03-05T08:30:00Z" of a t="d" cell as the .xls reader writes dates.
std::string isoDateText(std::string_view v) {
  std::string_view date = v.substr(0, std::min<std::size_t>(v.size(), 10));
  std::size_t t = v.find('T');
  if (t == std::string_view::npos) return std::string(v);
  std::string_view time = v.substr(t + 1, std::min<std::size_t>(8, v.size() - t - 1));
  if (t == 0) return std::string(time);
  if (time == "00:00:00") return std::string(date);
  return std::string(date) + " " + std::string(time);
}

class SheetXml final : public XmlHandler {
 public:
  SheetXml(const Styles& styles, bool system1904, const std::string& path)
      : styles_(styles), system1904_(system1904), path_(path) {}

  // Sixteen bytes a cell: a sheet of 660,000 cells costs 10 MB besides its
  // text while it is read.  A cell of the shared string table keeps the
  // string's index (in `begin`) until the table is read, which is done
  // beside the sheet; resolve() then points it into the table's text.
  struct Cell {
    uint32_t row;
    uint16_t column;  // below 16,384
    bool rounded;
    bool shared;      // begin and length are in the shared strings' text
    uint32_t begin;   // the text is held below kMaxTextBytes
    uint32_t length;
  };
  static constexpr uint32_t kNoString = UINT32_MAX;
  struct Range {
    uint32_t row1, column1, row2, column2;
  };
  std::string text;
  std::vector<Cell> cells;
  std::vector<Range> merges;

  void start(const char* name, const char** a) override {
    if (is(name, "row")) {
      const char* r = attribute(a, "r");
      unsigned long n = r ? std::strtoul(r, nullptr, 10) : 0;
      row_ = n >= 1 && n <= 1048576 ? static_cast<uint32_t>(n - 1) : row_ + (started_ ? 1 : 0);
      started_ = true;
      column_ = UINT32_MAX;  // the first cell without r is in column A
    } else if (is(name, "c")) {
      // The attributes of every cell: one pass over them.
      const char *r = nullptr, *t = nullptr, *s = nullptr;
      for (const char** at = a; at[0]; at += 2) {
        const char* n = localName(at[0]);
        if (n[0] && !n[1]) {
          if (n[0] == 'r') r = at[1];
          else if (n[0] == 't') t = at[1];
          else if (n[0] == 's') s = at[1];
        }
      }
      uint32_t row = row_, column = column_ + 1;
      if (r && !parseReference(r, &row, &column)) {
        refusal = Status::InvalidFormat(damaged(path_) + ": a cell is addressed as \"" + std::string(r) + "\"");
        return;
      }
      if (column >= 16384) column = 16383;
      row_ = row;
      column_ = column;
      started_ = true;
      type_ = !t || is(t, "n") ? Type::kNumber
              : is(t, "s")     ? Type::kShared
              : is(t, "b")     ? Type::kBoolean
              : is(t, "d")     ? Type::kDate
                               : Type::kText;  // inlineStr, str (a formula's text), e (an error)
      style_ = s ? std::strtoul(s, nullptr, 10) : 0;
      value_.clear();
      inCell_ = true;
    } else if (inCell_ && is(name, "v")) {
      inValue_ = true;
    } else if (inCell_ && is(name, "is")) {
      inInline_ = true;
      rich_.reset();
    } else if (inInline_) {
      rich_.start(name);
    } else if (is(name, "mergeCell")) {
      const char* ref = attribute(a, "ref");
      std::string_view v = ref ? ref : "";
      std::size_t colon = v.find(':');
      Range m;
      if (colon != std::string_view::npos && parseReference(std::string(v.substr(0, colon)).c_str(), &m.row1, &m.column1) &&
          parseReference(std::string(v.substr(colon + 1)).c_str(), &m.row2, &m.column2) && m.row1 <= m.row2 &&
          m.column1 <= m.column2)
        merges.push_back(m);
    }
  }

  void end(const char* name) override {
    if (is(name, "v")) {
      inValue_ = false;
    } else if (is(name, "is")) {
      inInline_ = false;
    } else if (inInline_) {
      rich_.end(name);
    } else if (is(name, "c") && inCell_) {
      inCell_ = false;
      addCell();
    }
  }

  void characters(std::string_view s) override {
    if (inValue_ || (inInline_ && rich_.collecting())) value_.append(s);
  }

 private:
  void addCell() {
    const std::size_t begin = text.size();
    bool rounded = false;
    if (type_ == Type::kShared) {
      // A table has far fewer than 2^32 strings: a larger index, or none,
      // points at no string, and so makes no cell.
      uint64_t i = 0;
      auto r = std::from_chars(value_.data(), value_.data() + value_.size(), i);
      const uint32_t index = r.ec == std::errc() && i < kNoString ? static_cast<uint32_t>(i) : kNoString;
      cells.push_back({row_, static_cast<uint16_t>(column_), false, true, index, 0});
      return;
    } else if (type_ == Type::kText) {
      text.append(value_);
    } else if (type_ == Type::kBoolean) {
      if (!value_.empty()) text.append(value_ == "1" || value_ == "true" ? "TRUE" : "FALSE");
    } else if (type_ == Type::kDate) {
      text.append(isoDateText(value_));
    } else {
      appendNumber(&rounded);
    }
    if (text.size() == begin) return;  // an empty cell is no cell
    if (text.size() > kMaxTextBytes) {
      refusal = Status::InvalidFormat(quoted(path_) + " holds more text than can be read");
      return;
    }
    cells.push_back({row_, static_cast<uint16_t>(column_), rounded, false, static_cast<uint32_t>(begin),
                     static_cast<uint32_t>(text.size() - begin)});
  }

  // A number as the General format shows it, or as a date when its style
  // says so.  Its literal tells whether digits were lost before us: an
  // integer of 16 to 20 digits written out whole (openpyxl writes Python's
  // ints so) keeps them all, while one in exponent form ("5.4797135891936102E+17",
  // as Excel writes every double) holds only what a double holds.
  void appendNumber(bool* rounded) {
    std::string_view v = trimBlanks(value_);
    if (v.empty()) return;
    double d = 0;
    const char* first = v.data() + (v[0] == '+' ? 1 : 0);
    auto r = std::from_chars(first, v.data() + v.size(), d);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
      text.append(v);  // not a number after all: shown as it stands
      return;
    }
    if (style_ < styles_.xfKinds.size() && styles_.xfKinds[style_] >= 0) {
      text.append(scan::dateText(d, static_cast<scan::DateKind>(styles_.xfKinds[style_]), system1904_));
      return;
    }
    if (!pastFifteenDigits(d)) {
      appendNumberText(text, d);
      return;
    }
    if (v.find_first_of("eE") != std::string_view::npos) {
      *rounded = true;
      appendNumberText(text, d);
      return;
    }
    // Written out whole: its own digits, without leading zeros and the
    // zeros that end a fraction.
    std::string_view digits(first, static_cast<std::size_t>(v.data() + v.size() - first));
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    while (digits.size() > 1 && digits[0] == '0' && digits[1] != '.') digits.remove_prefix(1);
    if (digits.find('.') != std::string_view::npos) {
      while (digits.back() == '0') digits.remove_suffix(1);
      if (digits.back() == '.') digits.remove_suffix(1);
    }
    if (negative) text += '-';
    text.append(digits);
  }

  const Styles& styles_;
  const bool system1904_;
  const std::string& path_;
  uint32_t row_ = 0, column_ = UINT32_MAX;
  bool started_ = false;
  enum class Type { kNumber, kShared, kText, kBoolean, kDate } type_ = Type::kNumber;
  unsigned long style_ = 0;
  std::string value_;
  bool inCell_ = false, inValue_ = false, inInline_ = false;
  RichText rich_;
};

}  // namespace

struct Book::Parts {
  FileHandle file;
  std::string path;
  Archive archive;
  bool system1904 = false;
  std::vector<std::string> names;
  std::vector<std::string> sheetParts;
  std::string sharedStrings, styles;
};

Book::Book() = default;
Book::Book(Book&&) noexcept = default;
Book& Book::operator=(Book&&) noexcept = default;
Book::~Book() = default;

Result<Book> Book::open(FileHandle file, const std::string& path) {
  Book book;
  book.parts_ = std::make_unique<Parts>();
  Parts& p = *book.parts_;
  p.path = path;
  XLS_RETURN_IF_ERROR(openArchive(file, path, &p.archive));
  p.file = std::move(file);
  if (zip_name_locate(p.archive.zip, "xl/workbook.xml", ZIP_FL_NOCASE) < 0)
    return Status::InvalidFormat(quoted(path) + " is a zip archive but not an Excel workbook");

  WorkbookXml workbook;
  XLS_RETURN_IF_ERROR(parsePart(p.archive.zip, "xl/workbook.xml", workbook, path));
  Relationships rels;
  bool present = false;
  XLS_RETURN_IF_ERROR(parsePart(p.archive.zip, "xl/_rels/workbook.xml.rels", rels, path, &present));
  p.system1904 = workbook.system1904;
  p.sharedStrings = "xl/sharedStrings.xml";
  p.styles = "xl/styles.xml";
  for (const auto& r : rels.relations) {
    if (endsWith(r.type, "/sharedStrings")) p.sharedStrings = resolve("xl/", r.target);
    if (endsWith(r.type, "/styles")) p.styles = resolve("xl/", r.target);
  }
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const SheetEntry& s = workbook.sheets[i];
    std::string part;
    bool worksheet = true;
    for (const auto& r : rels.relations)
      if (r.id == s.relation) {
        part = resolve("xl/", r.target);
        worksheet = r.type.empty() || endsWith(r.type, "/worksheet");
      }
    // Without relationships the parts have their customary names.
    if (part.empty() && !present) part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    if (!worksheet) continue;  // a chart sheet holds no cells
    p.names.push_back(s.name);
    p.sheetParts.push_back(part);
  }
  return book;
}

const std::vector<std::string>& Book::names() const { return parts_->names; }

Result<Sheet> Book::read(std::size_t index) const {
  const Parts& p = *parts_;
  if (index >= p.names.size())
    return Status::NotFound(quoted(p.path) + " has no worksheet number " + std::to_string(index + 1));
  if (p.sheetParts[index].empty()) return Status::InvalidFormat(damaged(p.path) + ": its sheet " + quoted(p.names[index]) + " has no part");
  zip_t* zip = p.archive.zip;
  Styles styles;
  bool present;
  XLS_RETURN_IF_ERROR(parsePart(zip, p.styles, styles, p.path, &present));
  styles.finish();

  // The shared string table and the sheet are independent until a cell's
  // string is looked up, which waits until both are read: the table is
  // read on a thread of its own, through an archive of its own, while the
  // sheet is, so that the reading takes the time of the sheet alone.  Its
  // failure is told before the sheet's, as when they were read in turn.
  SharedStrings strings;
  {
    // The text is smaller than the XML that holds it: room for that much
    // costs address space only, and spares copying the text as it grows.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, p.sharedStrings.c_str(), ZIP_FL_NOCASE, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size <= kMaxPartBytes) {
      strings.partBytes = static_cast<std::size_t>(st.size);
      strings.text.reserve(strings.partBytes);
    }
  }
  Status stringsStatus;
  Archive second;
  std::thread stringsThread;
  if (zip_name_locate(zip, p.sharedStrings.c_str(), ZIP_FL_NOCASE) >= 0 && openSecondArchive(p.file, &second))
    stringsThread = std::thread([&] {
      // Running out of memory on this thread would end the program: it
      // is told as a reading that failed instead.
      bool here;
      try {
        stringsStatus = parsePart(second.zip, p.sharedStrings, strings, p.path, &here, false);
      } catch (const std::bad_alloc&) {
        stringsStatus = Status::IOError("not enough memory to read " + quoted(p.path));
      }
    });
  else
    XLS_RETURN_IF_ERROR(parsePart(zip, p.sharedStrings, strings, p.path, &present));
  struct Joiner {
    std::thread& t;
    ~Joiner() {
      if (t.joinable()) t.join();
    }
  } joiner{stringsThread};

  SheetXml sheet(styles, p.system1904, p.path);
  {
    // Room for the cells and their text, guessed from the size of the XML
    // (a cell takes 30 bytes of it and more): so much address space costs
    // nothing until it is written, and saves copying as they grow.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, p.sheetParts[index].c_str(), ZIP_FL_NOCASE, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size <= kMaxPartBytes) {
      sheet.cells.reserve(static_cast<std::size_t>(st.size) / 30);
      sheet.text.reserve(static_cast<std::size_t>(st.size) / 4);
    }
  }
  Status sheetStatus = parsePart(zip, p.sheetParts[index], sheet, p.path);
  if (stringsThread.joinable()) stringsThread.join();
  XLS_RETURN_IF_ERROR(stringsStatus);
  XLS_RETURN_IF_ERROR(sheetStatus);

  // Shared cells pointed into the table; one whose string is empty or not
  // there is no cell, as an empty cell of the sheet is none.
  auto& cells = sheet.cells;
  std::size_t resolved = 0;
  for (SheetXml::Cell c : cells) {
    if (c.shared) {
      std::string_view s = c.begin == SheetXml::kNoString ? std::string_view() : strings.at(c.begin);
      if (s.empty()) continue;
      c.begin = static_cast<uint32_t>(s.data() - strings.text.data());
      c.length = static_cast<uint32_t>(s.size());
    }
    cells[resolved++] = c;
  }
  cells.resize(resolved);
  auto before = [](const SheetXml::Cell& a, const SheetXml::Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);
  // Of two cells at one place the later counts.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].column == cells[i].column)
      cells[kept - 1] = cells[i];
    else
      cells[kept++] = cells[i];
  }
  cells.resize(kept);

  // A merged range shows its top-left cell only; a writer may have left
  // values in the others, which nobody sees.
  std::size_t work = 0;
  for (const auto& m : sheet.merges) {
    SheetXml::Cell from{m.row1, 0, false, false, 0, 0};
    for (auto it = std::lower_bound(cells.begin(), cells.end(), from, before);
         it != cells.end() && it->row <= m.row2 && work < 100'000'000; ++it, ++work)
      if (it->column >= m.column1 && it->column <= m.column2 && (it->row != m.row1 || it->column != m.column1))
        it->length = 0;
  }

  std::size_t rows = 0, columns = 0;
  for (const auto& c : cells)
    if (c.length) {
      rows = std::max<std::size_t>(rows, c.row + 1u);
      columns = std::max<std::size_t>(columns, c.column + 1u);
    }
  if (rows == 0) return Sheet();
  if (rows * columns > kMaxCells)
    return Status::InvalidFormat(quoted(p.path) + ": the sheet " + quoted(p.names[index]) + " spans " +
                                 std::to_string(rows) + " rows and " + std::to_string(columns) +
                                 " columns, too large to read");
  std::size_t textBytes = 0;
  for (const auto& c : cells) textBytes += c.length;
  // A string of the table may fill any number of cells.
  if (textBytes > kMaxTextBytes) return Status::InvalidFormat(quoted(p.path) + " holds more text than can be read");
  SheetBuilder builder(rows, columns, textBytes);
  auto next = cells.begin();
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < columns; ++c) {
      if (next != cells.end() && next->row == r && next->column == c) {
        builder.append(std::string_view(next->shared ? strings.text : sheet.text).substr(next->begin, next->length));
        if (next->rounded && next->length) builder.markRounded();
        ++next;
      } else {
        builder.append({});
      }
    }
  return builder.finish();
}

}  // namespace xls::xlsx
