#include "platform/xls/text_reader.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace xls::text {

bool looksLikeText(std::string_view head) {
  for (unsigned char c : head)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) return false;
  return true;
}

bool validUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // ASCII, most of a list, eight bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// UTF-8 with every invalid sequence replaced, for text read as UTF-8 that
// is not.
void appendRepairedUtf8(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    // The longest valid stretch from i, found by trying growing lengths of
    // one sequence at a time.
    while (j < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[j]);
      std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (j + n > s.size() || !validUtf8(s.substr(j, n))) break;
      j += n;
    }
    out.append(s.substr(i, j - i));
    if (j < s.size()) {
      out += kReplacement;
      ++j;
    }
    i = j;
  }
}

// GB18030 through iconv, one sequence at a time: a four-byte one, which a
// list rarely holds, or a byte that starts no valid sequence (then U+FFFD).
// Appends to `out` and returns the bytes taken.
std::size_t oneGb18030(iconv_t cd, std::string_view s, std::string& out) {
  std::size_t n = 1;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() >= 4 && at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39 && at(2) >= 0x81 &&
      at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39)
    n = 4;
  else if (s.size() >= 2 && at(0) >= 0x81 && at(0) <= 0xFE)
    n = 2;
  char buf[8];
  char* in = const_cast<char*>(s.data());
  char* o = buf;
  std::size_t inLeft = n, outLeft = sizeof buf;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (::iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
    out.append(buf, static_cast<std::size_t>(o - buf));
    return n;
  }
  out += kReplacement;
  return 1;
}

// The two-byte codes of GB18030, which are GBK's and almost every Chinese
// character in a list, as UTF-8: asked of iconv once, then looked up.
// glibc's converter takes a call per run of text and is slow on the short
// runs of a list; the table gives the same text at the cost of a memory
// read.  Each entry holds up to three bytes and, in the top byte, their
// count; 0 where iconv knows no character.
class TwoByteCodes {
 public:
  static const TwoByteCodes& get() {
    static const TwoByteCodes table;
    return table;
  }
  uint32_t operator()(unsigned lead, unsigned trail) const { return codes_[(lead - 0x81) * 192 + (trail - 0x40)]; }

 private:
  TwoByteCodes() : codes_(126 * 192, 0) {
    iconv_t cd = ::iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char buf[8];
        char* in = code;
        char* o = buf;
        std::size_t inLeft = 2, outLeft = sizeof buf;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) continue;
        std::size_t len = static_cast<std::size_t>(o - buf);
        if (len == 0 || len > 3) continue;
        uint32_t v = static_cast<uint32_t>(len) << 24;
        for (std::size_t i = 0; i < len; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(buf[i])) << (8 * i);
        codes_[(lead - 0x81) * 192 + (trail - 0x40)] = v;
      }
    ::iconv_close(cd);
  }
  std::vector<uint32_t> codes_;
};

static_assert(std::endian::native == std::endian::little, "the table's bytes are stored low first");

void appendFromGb18030(std::string_view s, std::string& out) {
  const TwoByteCodes& codes = TwoByteCodes::get();
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  std::size_t w = out.size();
  out.resize(w + s.size() + s.size() / 2 + 16);  // two bytes become three at most, but for the odd byte
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (out.size() - w < 8) out.resize(out.size() * 2);
    // ASCII runs, eight bytes at a time.
    std::size_t from = i;
    while (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    if (i > from) {
      if (out.size() - w < i - from + 8) out.resize(std::max(out.size() * 2, w + (i - from) + 8));
      std::memcpy(out.data() + w, p + from, i - from);
      w += i - from;
      continue;
    }
    // A run of two-byte codes, as Chinese text is.
    bool any = false;
    while (i + 1 < n && p[i] >= 0x81 && p[i] <= 0xFE && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE) {
      uint32_t v = codes(p[i], p[i + 1]);
      if (!v) break;
      if (out.size() - w < 8) out.resize(out.size() * 2);
      std::memcpy(out.data() + w, &v, 4);  // the fourth byte is overwritten next
      w += v >> 24;
      i += 2;
      any = true;
    }
    if (any) continue;
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = ::iconv_open("UTF-8", "GB18030");
    std::string one;
    i += cd == reinterpret_cast<iconv_t>(-1) ? (one = kReplacement, 1) : oneGb18030(cd, s.substr(i), one);
    std::memcpy(out.data() + w, one.data(), one.size());
    w += one.size();
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  out.resize(w);
}

}  // namespace

void appendUtf8(std::string_view bytes, Encoding encoding, std::string& out) {
  if (encoding == Encoding::kGb18030)
    appendFromGb18030(bytes, out);
  else if (validUtf8(bytes))
    out.append(bytes);
  else
    appendRepairedUtf8(bytes, out);
}

std::size_t safeCut(std::string_view bytes) {
  for (std::size_t i = bytes.size(); i > 0; --i)
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x80) return i;
  return 0;
}

char guessSeparator(std::string_view s) {
  static const char kCandidates[] = {',', '\t', ';'};
  constexpr int kLines = 50;
  std::vector<int> counts[3];
  for (int k = 0; k < 3; ++k) counts[k].push_back(0);
  bool quoted = false;
  std::size_t i = 0;
  for (; i < s.size() && counts[0].size() <= kLines; ++i) {
    char c = s[i];
    if (c == '"') {
      quoted = !quoted;  // a doubled quote flips twice
    } else if (!quoted && (c == '\n' || c == '\r')) {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      for (auto& v : counts) v.push_back(0);
    } else if (!quoted) {
      for (int k = 0; k < 3; ++k)
        if (c == kCandidates[k]) ++counts[k].back();
    }
  }
  // A last line cut off by the sample, or an empty one after the last
  // line end, says nothing.
  if (counts[0].size() > 1 && (i < s.size() || counts[0].back() + counts[1].back() + counts[2].back() == 0))
    for (auto& v : counts) v.pop_back();
  int best = -1;
  long bestScore = 0;
  for (int k = 0; k < 3; ++k) {
    const auto& v = counts[k];
    int least = *std::min_element(v.begin(), v.end());
    int most = *std::max_element(v.begin(), v.end());
    // Consistent lines first, then the most fields.
    long score = least > 0 && least == most ? 1000000L + least : least > 0 ? 1000L + least : most > 0 ? most : 0;
    if (score > bestScore) {
      best = k;
      bestScore = score;
    }
  }
  return best < 0 ? ',' : kCandidates[best];
}

Sheet parse(std::string text, char separator) {
  // The fields are unquoted into the very buffer they are read from: what
  // is written never runs ahead of what is read, so a list of 500,000 rows
  // costs its text once, not twice.
  char* const base = text.data();
  const char* p = base;
  const char* const end = base + text.size();
  std::size_t w = 0;
  auto put = [&](const char* from, const char* to) {
    std::memmove(base + w, from, static_cast<std::size_t>(to - from));
    w += static_cast<std::size_t>(to - from);
  };
  std::vector<std::size_t> ends;     // every field's end in the text, row after row
  std::vector<std::size_t> rowEnds;  // where each row's fields end in ends
  {
    // Room for the fields, guessed from the start of the list, so that
    // the vector does not grow and copy itself over and over.
    std::size_t sample = std::min<std::size_t>(text.size(), 1 << 16), marks = 1;
    for (std::size_t i = 0; i < sample; ++i) marks += base[i] == separator || base[i] == '\n';
    ends.reserve(marks * (text.size() / std::max<std::size_t>(sample, 1)) + marks);
  }
  std::size_t width = 0, narrowest = SIZE_MAX;
  auto endRow = [&] {
    std::size_t fields = ends.size() - (rowEnds.empty() ? 0 : rowEnds.back());
    rowEnds.push_back(ends.size());
    width = std::max(width, fields);
    narrowest = std::min(narrowest, fields);
  };
  // The end of an unquoted field: the next separator or line end, looked
  // for eight bytes at a time.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const uint64_t seps = kOnes * static_cast<unsigned char>(separator), lfs = kOnes * '\n', crs = kOnes * '\r';
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  auto fieldEnd = [&](const char* q) {
    while (end - q >= 8) {
      uint64_t v;
      std::memcpy(&v, q, 8);
      if (hasZero(v ^ seps) | hasZero(v ^ lfs) | hasZero(v ^ crs)) break;
      q += 8;
    }
    while (q < end && *q != separator && *q != '\n' && *q != '\r') ++q;
    return q;
  };
  while (p < end) {
    // One field.
    if (*p == '"') {
      ++p;
      for (;;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (!q) {  // an unclosed quote runs to the end of the file
          put(p, end);
          p = end;
          break;
        }
        put(p, q);
        p = q + 1;
        if (p < end && *p == '"') {  // a doubled quote: one of them is text
          base[w++] = '"';
          ++p;
          continue;
        }
        break;
      }
      // Anything between the closing quote and the separator is kept, as
      // spreadsheet programs do.
      const char* q = fieldEnd(p);
      put(p, q);
      p = q;
    } else if (p - (base + w) >= 8) {
      // Most fields: found and moved eight bytes at a time in one go, which
      // is safe once what is written lies eight bytes behind what is read.
      char* d = base + w;
      const char* q = p;
      while (end - q >= 8) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        if (hasZero(v ^ seps) | hasZero(v ^ lfs) | hasZero(v ^ crs)) break;
        std::memcpy(d, &v, 8);
        d += 8;
        q += 8;
      }
      while (q < end && *q != separator && *q != '\n' && *q != '\r') *d++ = *q++;
      w = static_cast<std::size_t>(d - base);
      p = q;
    } else {
      const char* q = fieldEnd(p);
      put(p, q);
      p = q;
    }
    ends.push_back(w);
    if (p == end) {
      endRow();
      break;
    }
    if (*p == separator) {
      ++p;
      if (p == end) {  // a separator ending the file leaves an empty last field
        ends.push_back(w);
        endRow();
      }
      continue;
    }
    // A line end.
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    ++p;
    endRow();
  }
  text.resize(w);
  if (width == 0) return Sheet();
  if (narrowest != width) {
    // Pad the short rows to the widest: their missing fields end where
    // their last one does.
    std::vector<std::size_t> dense;
    dense.reserve(rowEnds.size() * width);
    std::size_t from = 0;
    for (std::size_t r : rowEnds) {
      dense.insert(dense.end(), ends.begin() + static_cast<std::ptrdiff_t>(from), ends.begin() + static_cast<std::ptrdiff_t>(r));
      dense.insert(dense.end(), width - (r - from), r > from ? ends[r - 1] : (dense.empty() ? 0 : dense.back()));
      from = r;
    }
    ends = std::move(dense);
  }
  SheetBuilder builder(width, std::move(text), std::move(ends));
  return builder.finish();
}

}  // namespace xls::text
