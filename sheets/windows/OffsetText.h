// The text of an offset box as a whole number of layout pixels.
//
// A signed 32-bit number: leading blanks are skipped, an optional sign
// follows, then decimal digits, or up to eight hexadecimal digits after
// "$", "x", "X", "0x" or "0X" taken as a 32-bit two's complement value;
// nothing may follow.  The print windows and the label windows share it,
// and the words for the shift the offsets add up to.
#pragma once

#include <QPoint>
#include <QString>
#include <optional>

namespace waybill {

std::optional<int> parseOffset(const QString& text);
// The message for a text parseOffset refuses.
QString invalidOffsetMessage(const QString& text);
// The total of a window's shifts (layout px) as it moves the fields on
// paper: "当前偏移：右 1.3 mm，下 2.6 mm", or "当前偏移：无".
QString shiftSummary(QPoint shift);

}  // namespace waybill
