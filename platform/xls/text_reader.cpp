#include "platform/xls/text_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace xls::text {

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
std::string repairedUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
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
  return out;
}

std::string fromGb18030(std::string_view s) {
  std::string out;
  iconv_t cd = ::iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return repairedUtf8(s);
  // Chinese text takes two bytes in GB18030 and three in UTF-8.
  out.resize(s.size() + s.size() / 2 + 16);
  char* in = const_cast<char*>(s.data());
  std::size_t inLeft = s.size();
  std::size_t written = 0;
  while (inLeft > 0) {
    char* o = out.data() + written;
    std::size_t outLeft = out.size() - written;
    std::size_t rc = ::iconv(cd, &in, &inLeft, &o, &outLeft);
    written = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ, or EINVAL for a sequence cut at the end
      if (out.size() - written < 3) out.resize(out.size() * 2);
      std::memcpy(out.data() + written, kReplacement, 3);
      written += 3;
      ++in;
      --inLeft;
    }
  }
  ::iconv_close(cd);
  out.resize(written);
  return out;
}

}  // namespace

std::string toUtf8(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::kGb18030) return fromGb18030(bytes);
  return validUtf8(bytes) ? std::string(bytes) : repairedUtf8(bytes);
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

Sheet parse(std::string_view s, char separator) {
  std::string text;
  text.reserve(s.size());
  std::vector<std::size_t> ends;              // every field's end in text, row after row
  std::vector<std::size_t> rowEnds;           // where each row's fields end in ends
  std::size_t width = 0;
  const char* p = s.data();
  const char* const end = p + s.size();
  auto endRow = [&] {
    rowEnds.push_back(ends.size());
    std::size_t fields = ends.size() - (rowEnds.size() > 1 ? rowEnds[rowEnds.size() - 2] : 0);
    width = std::max(width, fields);
  };
  while (p < end) {
    // One field.
    if (*p == '"') {
      ++p;
      for (;;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (!q) {  // an unclosed quote runs to the end of the file
          text.append(p, end);
          p = end;
          break;
        }
        text.append(p, q);
        p = q + 1;
        if (p < end && *p == '"') {
          text += '"';
          ++p;
          continue;
        }
        break;
      }
      // Anything between the closing quote and the separator is kept, as
      // spreadsheet programs do.
      while (p < end && *p != separator && *p != '\n' && *p != '\r') text += *p++;
    } else {
      const char* q = p;
      while (q < end && *q != separator && *q != '\n' && *q != '\r') ++q;
      text.append(p, q);
      p = q;
    }
    ends.push_back(text.size());
    if (p == end) {
      endRow();
      break;
    }
    if (*p == separator) {
      ++p;
      if (p == end) {  // a separator ending the file leaves an empty last field
        ends.push_back(text.size());
        endRow();
      }
      continue;
    }
    // A line end.
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    ++p;
    endRow();
  }
  if (width == 0) return Sheet();
  // Pad the short rows to the widest: their missing fields end where they do.
  std::vector<std::size_t> dense;
  dense.reserve(rowEnds.size() * width);
  std::size_t from = 0;
  for (std::size_t r : rowEnds) {
    for (std::size_t k = from; k < r; ++k) dense.push_back(ends[k]);
    std::size_t last = r > from ? ends[r - 1] : (dense.empty() ? 0 : dense.back());
    for (std::size_t k = r - from; k < width; ++k) dense.push_back(last);
    from = r;
  }
  std::vector<std::size_t>().swap(ends);
  SheetBuilder builder(width, std::move(text), std::move(dense));
  return builder.finish();
}

}  // namespace xls::text
