/*
 * Parses one line holding a flat JSON object or array of scalars into a Record, and writes JSON
 * string literals and base64. parse drives a Parser that walks the line with a single forward
 * cursor `i`, and each helper returns false on failure so parse stops at the first false. Strings
 * are checked as UTF-8 and their escapes decoded, with surrogate pairs joined. Numbers keep their
 * written characters besides an integer or double value. base64 and unbase64 share one
 * 64-character alphabet.
 */
#include "tools/json.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jsonl {

namespace {

// Holds a reference to the text, so the line must outlive the Parser; `i` only moves forward,
// except where parse rewinds to a repeated key.
struct Parser {
  const std::string& t;
  size_t i = 0;
  // Only the first failure's message is kept: later fail calls leave it alone, so the report names
  // where parsing first went wrong.
  std::string error;

  void ws() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
  }
  bool fail(const std::string& m) {
    // The position is one-based: a failure at index 0 reads "at character 1".
    if (error.empty()) error = m + " at character " + std::to_string(i + 1);
    return false;
  }
  // Encodes one code point, e.g. U+20AC (below 0x10000) gives E2 82 AC; callers pass only hex4
  // values or joined pairs, so cp never exceeds 0x10FFFF.
  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  static std::string hexText(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
  }
  // Each character is consumed before it is checked, so on a bad digit `i` is already past it when
  // fail records the position.
  bool hex4(unsigned& v) {
    if (i + 4 > t.size()) return fail("short \\u escape");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t[i++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else return fail("bad \\u escape");
    }
    return true;
  }
  // The length of the well-formed UTF-8 sequence at t[at], or 0 where
  // there is none: a stray continuation byte, a cut sequence, an overlong
  // form, a surrogate, a code point past U+10FFFF (the Unicode standard's
  // table of well-formed byte sequences).
  size_t utf8Length(size_t at) const {
    const auto c = uint8_t(t[at]);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) low = 0xA0;   // overlong below U+0800
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) low = 0x90;   // overlong below U+10000
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return 0;  // a continuation byte, an overlong lead (C0, C1), F5 and up
    }
    // The length test comes first, so t[at + 1] is never read past the end; e.g. E0 80 80 is
    // refused because 0x80 is below low 0xA0.
    if (at + n > t.size() || uint8_t(t[at + 1]) < low || uint8_t(t[at + 1]) > high) return 0;
    // Bytes after the second need only the continuation form 10xxxxxx; the lead's range checks
    // were all on the second byte.
    for (size_t k = 2; k < n; ++k)
      if ((uint8_t(t[at + k]) & 0xC0) != 0x80) return 0;
    return n;
  }
  bool string(std::string& out) {
    if (i >= t.size() || t[i] != '"') return fail("expected a string");
    ++i;
    while (i < t.size() && t[i] != '"') {
      if (uint8_t(t[i]) >= 0x80) {
        // Text that is not UTF-8 is refused, not stored as U+FFFD: the
        // database would keep a value nobody wrote.
        size_t n = utf8Length(i);
        if (n == 0) return fail("text that is not valid UTF-8");
        out.append(t, i, n);
        i += n;
        continue;
      }
      char c = t[i++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= t.size()) return fail("unfinished escape");
      char e = t[i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned v;
          if (!hex4(v)) return false;
          // Half a surrogate pair is no character: refused, as text that
          // is not UTF-8 is, rather than stored as U+FFFD.
          if (v >= 0xDC00 && v <= 0xDFFF) return fail("a lone surrogate \\u" + hexText(v) + ", which is no character");
          if (v >= 0xD800 && v <= 0xDBFF) {
            unsigned lo = 0;
            if (i + 1 >= t.size() || t[i] != '\\' || t[i + 1] != 'u')
              return fail("a lone surrogate \\u" + hexText(v) + ", which is no character");
            i += 2;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("a lone surrogate \\u" + hexText(v) + ", which is no character");
            // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8(out, v);
          break;
        }
        default: return fail("unknown escape");
      }
    }
    // The loop ran out of text before a closing quote.
    if (i >= t.size()) return fail("unfinished string");
    ++i;
    return true;
  }
  // Keywords match by prefix only, so text after them such as "nullx" is left for the caller,
  // which then fails on its next expected character.
  bool scalar(Scalar& v) {
    ws();
    if (i >= t.size()) return fail("expected a value");
    char c = t[i];
    if (c == '"') {
      v.kind = Scalar::Kind::kString;
      return string(v.s);
    }
    if (t.compare(i, 4, "null") == 0) {
      i += 4;
      v.kind = Scalar::Kind::kNull;
      return true;
    }
    if (t.compare(i, 4, "true") == 0) {
      i += 4;
      v.kind = Scalar::Kind::kBool;
      v.b = true;
      return true;
    }
    if (t.compare(i, 5, "false") == 0) {
      i += 5;
      v.kind = Scalar::Kind::kBool;
      // `b` stays false from the Scalar default.
      return true;
    }
    if (c != '-' && !digit(c)) return fail("expected a value");
    return number(v);
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?.
  // Its characters are kept: a text column stores them as written, so an
  // order number of twenty digits loses none.
  bool number(Scalar& v) {
    // `start` is taken before the sign, so the kept characters include a leading '-'.
    const size_t start = i;
    auto digits = [&] {
      size_t from = i;
      while (i < t.size() && digit(t[i])) ++i;
      return i > from;
    };
    // t[i] exists here because scalar checked i < size before calling.
    if (t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
      ++i;
      if (i < t.size() && digit(t[i])) return fail("not a JSON number (a leading zero)");
    } else if (!digits()) {
      return fail("not a JSON number");
    }
    bool whole = true;
    if (i < t.size() && t[i] == '.') {
      ++i;
      whole = false;
      if (!digits()) return fail("not a JSON number (no digits after the point)");
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      whole = false;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digits()) return fail("not a JSON number (no digits in the exponent)");
    }
    // Refuses a number run straight into other text, e.g. "12abc" or "1.2.3".
    if (i < t.size() && (std::isalnum(uint8_t(t[i])) || t[i] == '.' || t[i] == '_'))
      return fail("not a JSON number");
    v.s = t.substr(start, i - start);
    // A number with no point or exponent goes through strtoll; on overflow, e.g.
    // "9223372036854775808", errno is set and it falls through to strtod as kReal.
    if (whole) {
      errno = 0;
      v.i = std::strtoll(v.s.c_str(), nullptr, 10);
      if (errno == 0) {
        v.kind = Scalar::Kind::kInt;
        return true;
      }
    }
    // strtod gives infinity for a huge exponent such as 1e400; the text in `s` still holds the
    // digits.
    v.d = std::strtod(v.s.c_str(), nullptr);
    v.kind = Scalar::Kind::kReal;
    return true;
  }
};

}  // namespace

// Returns true only when no error was recorded; on failure `out` keeps the members parsed before
// the error.
bool parse(const std::string& line, Record& out, std::string& error) {
  Parser p{line, 0, {}};
  out = Record{};
  p.ws();
  // This message is set directly, without a position.
  if (p.i >= line.size() || (line[p.i] != '{' && line[p.i] != '[')) {
    error = "expected a JSON object or array";
    return false;
  }
  out.isArray = line[p.i] == '[';
  char close = out.isArray ? ']' : '}';
  ++p.i;
  p.ws();
  // An empty `{}` or `[]` holds no members.
  if (p.i < line.size() && line[p.i] == close) {
    ++p.i;
  } else {
    for (;;) {
      std::string key;
      p.ws();
      // Array members have no key, so `key` stays empty for them.
      if (!out.isArray) {
        const size_t keyAt = p.i;
        if (!p.string(key)) break;
        // Kept twice, the first value would be lost without a word.
        bool again = false;
        // Each key is compared with every member so far, so the work grows with the square of the
        // member count.
        for (const auto& m : out.members) again |= m.first == key;
        if (again) {
          // Rewinding makes the message point at the repeated key's opening quote rather than its
          // end.
          p.i = keyAt;
          p.fail("the key \"" + key + "\" is given twice");
          break;
        }
        p.ws();
        if (p.i >= line.size() || line[p.i] != ':') {
          p.fail("expected ':'");
          break;
        }
        ++p.i;
      }
      Scalar v;
      if (!p.scalar(v)) break;
      out.members.emplace_back(std::move(key), std::move(v));
      p.ws();
      if (p.i < line.size() && line[p.i] == ',') {
        ++p.i;
        continue;
      }
      if (p.i < line.size() && line[p.i] == close) {
        ++p.i;
        break;
      }
      p.fail(std::string("expected ',' or '") + close + "'");
      break;
    }
  }
  p.ws();
  // After the closing bracket only whitespace may follow; this message is added only when nothing
  // failed earlier.
  if (p.error.empty() && p.i != line.size()) p.fail("unexpected text after the value");
  error = p.error;
  return error.empty();
}

void appendString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes makes four characters; a tail of one or two bytes is padded with
// "=="/"=", e.g. "M" (0x4D) gives "TQ==".
std::string base64(const std::string& in) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (unsigned(uint8_t(in[i])) << 16) | (unsigned(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  if (i + 1 == in.size()) {
    unsigned v = unsigned(uint8_t(in[i])) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned(uint8_t(in[i])) << 16) | (unsigned(uint8_t(in[i + 1])) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Gathers six bits per character and emits a byte each time eight are held; it stops at the first
// '=', and leftover bits under eight are dropped. `v` is unsigned, so old high bits wrap away
// harmlessly because only the low bits are read.
bool unbase64(const std::string& text, std::string& out) {
  out.clear();
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* p = std::strchr(kAlphabet, c);
    // strchr also finds the terminating NUL for c == 0, which would give index 64, so that case is
    // refused explicitly; any other character outside the alphabet, whitespace included, returns
    // false.
    if (!p || c == 0) return false;
    v = (v << 6) | unsigned(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((v >> bits) & 0xFF);
    }
  }
  return true;
}

}  // namespace jsonl
