/*
 * parseOffset reads optional leading spaces and an optional sign, then either hex digits after
 * "$", "x", "X" or "0x", or ASCII decimal digits. Anything else yields nullopt, including trailing
 * spaces, a bare sign or prefix, and values beyond 32 bits. shiftSummary turns a pixel shift into
 * millimetres per axis.
 */
#include "sheets/windows/OffsetText.h"

#include <QStringList>
#include <cstdlib>

#include "platform/report/Units.h"

namespace waybill {

std::optional<int> parseOffset(const QString& text) {
  int i = 0;
  const int n = int(text.size());
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  auto hexStart = [&]() -> int {
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) return 1;
    if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) return 2;
    return 0;
  };
  if (int skip = hexStart()) {
    i += skip;
    // A prefix needs one to eight hex digits, so "$" alone or nine digits are rejected.
    if (i >= n || n - i > 8) return std::nullopt;
    quint32 v = 0;
    for (; i < n; ++i) {
      int d = QStringLiteral("0123456789abcdef").indexOf(text[i].toLower());
      if (d < 0) return std::nullopt;
      v = v * 16 + quint32(d);
    }
    // Two's complement both ways: $FFFFFFFF is -1, and a sign negates
    // within 32 bits.
    return int(qint32(negative ? quint32(0) - v : v));
  }
  if (i >= n) return std::nullopt;
  qint64 v = 0;
  for (; i < n; ++i) {
    // isDigit also accepts digits of other scripts, and all of them lie above '9', so only ASCII
    // digits pass.
    if (!text[i].isDigit() || text[i].unicode() > '9') return std::nullopt;
    v = v * 10 + (text[i].unicode() - '0');
    // Parsing stops once v exceeds 2^31, so v cannot overflow. 2^31 itself passes so "-2147483648"
    // parses, and "2147483648" is then rejected by the range check.
    if (v > qint64(1) << 31) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return int(v);
}

QString invalidOffsetMessage(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString shiftSummary(QPoint shift) {
  auto along = [](int px, const char* forward, const char* back) {
    return QStringLiteral("%1 %2 mm")
        .arg(QString::fromUtf8(px > 0 ? forward : back))
        .arg(report::pxToMm(std::abs(double(px))), 0, 'f', 1);
  };
  QStringList parts;
  // A zero axis is left out. Positive x reads "右" and negative "左", e.g. (5, 0) gives only the
  // right shift, and (0, 0) gives "无".
  if (shift.x() != 0) parts << along(shift.x(), "右", "左");
  if (shift.y() != 0) parts << along(shift.y(), "下", "上");
  return QStringLiteral("当前偏移：") + (parts.isEmpty() ? QStringLiteral("无") : parts.join(QStringLiteral("，")));
}

}  // namespace waybill
