// Every waybill template printed through a band, which keeps the painter's
// state, draws a print box's ground only where it covers something and
// clips only a line that leaves its box: the same ink, page for page, as
// every print box and the branding label drawn alone with its ground and
// its clip.  Read back from the PDFs by poppler at 300 dpi.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/report/Report.h"
#include "sheets/WaybillReport.h"
#include "tests/support/AloneReference.h"
#include "tests/support/Ink.h"

using namespace waybill;

namespace {

// Three recipients' data: the longest ordinary values, short ones, and
// Latin letters with descenders and capitals that reach the box edges.
QString value(int band, Role role, const QString& column) {
  if (column == "地址")
    return band == 0   ? QStringLiteral("浙江省杭州市西湖区文三路华星时代广场A座一五零一室前台代收件请勿放快递柜")
           : band == 1 ? QStringLiteral("北京市人民路1号")
                       : QStringLiteral("Jalan Raya (gy) 12 Åpq|jy 号 Qj");
  if (band == 2) return QStringLiteral("Ågjy|") + column;
  if (band == 1) return role == Role::kSender ? QStringLiteral("王芳") : QStringLiteral("12");
  return column + QStringLiteral("深圳市晨帆网络科技有限公司");
}

class Bands : public report::RecordSource {
 public:
  bool isOpen() const override { return true; }
  int rowCount() const override { return 3; }
  void moveTo(int row) override { band = row; }
  int band = 0;
};

void checkTemplate(const WaybillTemplate& t, const WaybillLayout& layout, const QTemporaryDir& dir) {
  Bands bands;
  WaybillReport r(t, layout, [&](const FieldSlot& s) {
    return WaybillReport::memoLines(s, layout, value(bands.band, s.role, s.column));
  });
  r.report().source = &bands;
  const QString band = dir.filePath("band.pdf"), alone = dir.filePath("alone.pdf");
  ASSERT_EQ(report::writePdf(r.report(), band), QString());
  ASSERT_TRUE(reference::printEveryItemAlone(r.report(), alone));
  const ink::Pdf a(band), b(alone);
  const QSizeF pagePx = r.report().paperMm() * 96 / 25.4;
  for (int page = 0; page < 3; ++page) EXPECT_EQ(reference::inkDifference(a, b, page, pagePx), 0) << "page " << page;
}

}  // namespace

TEST(WaybillBand, EveryTemplateInksAsItsItemsDrawnAlone) {
  QTemporaryDir dir;
  for (int n = 1; n <= 36; ++n) {
    SCOPED_TRACE("template " + std::to_string(n));
    checkTemplate(Catalogue::builtIn().get(PrintWindowKind::TPdForm, n), {}, dir);
  }
  // A font the user set, with metrics of its own, shifted by the offsets.
  WaybillLayout layout;
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(12);
  layout.slotFont = f;
  layout.shift = QPoint(7, -3);
  checkTemplate(Catalogue::builtIn().get(PrintWindowKind::TDdForm, 9), layout, dir);
}
