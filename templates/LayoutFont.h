// The fonts a waybill template's fields print in, and the layout a print
// window lays over a template (the user's shifts and font).  Kept with the
// templates so that everything that draws a template, the print windows,
// the reports, the designer and its test sheet, takes them from one place.
#pragma once

#include <QFont>
#include <QPoint>
#include <optional>

#include "templates/WaybillTemplate.h"

namespace waybill {

struct WaybillLayout {
  QPoint shift;                   // the window's offsets, px
  std::optional<QFont> slotFont;  // the user's font for the slots but the large city ones
};

// The font a slot prints in, and the font of its on-screen memo (always
// bold, where template 12 prints plain from TEddForm).
QFont slotFont(const FieldSlot& s, const WaybillLayout& layout);
QFont memoFont(const FieldSlot& s, const WaybillLayout& layout);
// Whether the first line of a slot has room in its box's height at the
// font it prints in: a line without room is not printed at all
// (report::TextBox::lineFits), so a font too large for a box empties it.
bool firstLineFits(const FieldSlot& s, const WaybillLayout& layout);
// The branding label's font: 华文新魏, 19 px, bold, whatever the user sets.
QFont brandingFont();

}  // namespace waybill
