/*
 * Picks the fonts that template slots and the branding label print in. memoFont and firstLineFits
 * both go through slotFont, so a user font set in the layout reaches all three.
 */
#include "templates/LayoutFont.h"

#include "platform/report/Fonts.h"
#include "platform/report/Report.h"

namespace waybill {

QFont slotFont(const FieldSlot& s, const WaybillLayout& layout) {
  // Large city slots ignore the user's font and keep their own pixel size and weight.
  if (layout.slotFont && !s.largeCity()) return *layout.slotFont;
  return report::pixelFont(QStringLiteral("宋体"), s.fontPixels, s.bold);
}

QFont memoFont(const FieldSlot& s, const WaybillLayout& layout) {
  QFont f = slotFont(s, layout);
  if (!layout.slotFont || s.largeCity()) f.setBold(true);
  return f;
}

bool firstLineFits(const FieldSlot& s, const WaybillLayout& layout) {
  const QRectF box(s.box);
  return report::TextBox::lineFits(slotFont(s, layout), box.top(), box.bottom());
}

QFont brandingFont() { return report::pixelFont(QStringLiteral("华文新魏"), kBrandingFontPixels, true); }

}  // namespace waybill
