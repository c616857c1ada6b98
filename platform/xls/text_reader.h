// Reading a delimited text file (.csv, .txt) as one sheet: the lists shops
// export from their web back ends, in UTF-8 (with or without a byte order
// mark) or, from older Chinese software and Excel's "CSV" on a Chinese
// Windows, in GBK/GB18030.  Not for callers outside platform/xls: see
// workbook.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xls/sheet.h"

namespace xls::text {

enum class Encoding { kUtf8, kGb18030 };

// Whether `bytes` are valid UTF-8 (no overlong forms, no surrogates).
bool validUtf8(std::string_view bytes);

// Appends `bytes` (a UTF-8 byte order mark already taken off) to `out` as
// UTF-8.  GB18030 goes through iconv; a sequence that is not valid in the
// encoding becomes U+FFFD, so a wrong guess shows as a visibly wrong text,
// never as an error.  A long text may come in pieces cut by safeCut().
void appendUtf8(std::string_view bytes, Encoding encoding, std::string& out);

// Whether the first bytes of a file can be those of a text list: no
// control character but tab, line ends, form feed and Ctrl-Z, which no text
// in UTF-8 or GB18030 holds and any other data (a picture, an archive,
// random bytes) holds within its first hundred bytes or so.
constexpr std::size_t kTextProbeBytes = 4096;
bool looksLikeText(std::string_view head);

// Where a piece of a longer text may end with no character cut, in UTF-8
// and GB18030 alike: after its last ASCII byte (0 when it has none).
std::size_t safeCut(std::string_view bytes);

// The separator, of ',', '\t' and ';', that splits the first lines (up to
// 50) of `bytes` most consistently (in UTF-8 or GB18030 alike: neither
// uses these bytes, quotes or line ends inside a character): the same number of times on every line,
// and most often; a comma when nothing tells.
char guessSeparator(std::string_view bytes);

// The rows of `utf8`, fields split at `separator` as RFC 4180 has it:
// a field in double quotes may hold the separator, line breaks and doubled
// quotes; records end at CR LF, LF or CR; the last one needs no line end.
// Short rows are padded to the widest; trailing empty rows and columns
// are dropped, as from a workbook's sheet.
Sheet parse(std::string utf8, char separator);

}  // namespace xls::text
