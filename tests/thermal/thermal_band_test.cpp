// The thermal label printed through a band, which draws a data text's or a
// barcode's white ground only where it covers an earlier item's ink (the
// waybill number's figures over the barcodes), against every item drawn
// alone with its ground and its clip: the same ink, label for label, for
// long and short data, an empty number and a remark with a tab in it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/report/Report.h"
#include "tests/support/AloneReference.h"
#include "tests/support/Ink.h"
#include "sheets/ThermalLabel.h"

using namespace waybill;

namespace {

class Bands : public report::RecordSource {
 public:
  bool isOpen() const override { return true; }
  int rowCount() const override { return 4; }
  void moveTo(int row) override { band = row; }
  int band = 0;
};

QString value(int band, Role role, const QString& column) {
  const bool sender = role == Role::kSender;
  if (column == "运单号") return QStringList{"SF1234567890123", "1234567890", "", "YT2026121199A"}[band];
  if (column == "城市") return QStringList{"石家庄", "北京", "乌鲁木齐", "Åpgy"}[band];
  if (column == "地址")
    return band % 2 ? QStringLiteral("北京市人民路1号")
                    : (sender ? QStringLiteral("广东省深圳市南山区科技园南区高新南一道飞亚达大厦十八楼")
                              : QStringLiteral("浙江省杭州市西湖区文三路华星时代广场A座一五零一室前台代收件"));
  if (column == "备注" && band == 2) return QStringLiteral("易碎\t轻放");
  if (band == 3) return QStringLiteral("Ågjy|") + column;
  return column + (sender ? QStringLiteral("王晓明") : QStringLiteral("欧阳娜娜"));
}

}  // namespace

TEST(ThermalBand, EveryLabelInksAsItsItemsDrawnAlone) {
  Bands bands;
  LabelContent content;
  content.field = [&](Role role, const QString& column) { return value(bands.band, role, column); };
  content.date = labelDate(QDate(2026, 12, 28));
  content.addressLines = [&](int index) {
    const LabelItem* slot = findLabelItem(QStringLiteral("DBMemo%1").arg(index));
    return ThermalReport::addressLines(value(bands.band, slot->role, QString::fromUtf8(slot->content)));
  };
  for (QPoint shift : {QPoint(0, 0), QPoint(5, -2)}) {
    SCOPED_TRACE("shifted " + std::to_string(shift.x()) + "," + std::to_string(shift.y()));
    ThermalReport label(shift, content);
    label.report().source = &bands;
    QTemporaryDir dir;
    const QString band = dir.filePath("band.pdf"), alone = dir.filePath("alone.pdf");
    ASSERT_EQ(report::writePdf(label.report(), band), QString());
    ASSERT_TRUE(reference::printEveryItemAlone(label.report(), alone));
    const ink::Pdf a(band), b(alone);
    const QSizeF pagePx = label.report().paperMm() * 96 / 25.4;
    for (int page = 0; page < 4; ++page) EXPECT_EQ(reference::inkDifference(a, b, page, pagePx), 0) << "label " << page;
  }
}
