#include "templates/LayoutFont.h"

#include "platform/report/Fonts.h"

namespace waybill {

QFont slotFont(const FieldSlot& s, const WaybillLayout& layout) {
  if (layout.slotFont && !s.largeCity()) return *layout.slotFont;
  return report::pixelFont(QStringLiteral("宋体"), s.fontPixels, s.bold);
}

QFont memoFont(const FieldSlot& s, const WaybillLayout& layout) {
  QFont f = slotFont(s, layout);
  if (!layout.slotFont || s.largeCity()) f.setBold(true);
  return f;
}

QFont brandingFont() { return report::pixelFont(QStringLiteral("华文新魏"), kBrandingFontPixels, true); }

}  // namespace waybill
