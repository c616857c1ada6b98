/*
 * Turns each imported row into one shipping row per order number found in its 备注, counting the
 * rows and orders left out, then hands the collected orders to exportTable through a cell
 * function; shippingMessage words the counts afterwards.
 */
#include "records/core/ShippingFile.h"

#include <vector>

#include "records/core/OrderImport.h"
#include "records/core/RecordSet.h"

namespace waybill {

std::optional<QString> exportShipping(const RecordSet& imported, const QString& courier, const QString& path,
                                      ShippingCount& count, const TransferProgress& progress) {
  // The counts are reset first, so a caller's earlier counts never add to these.
  count = {};
  struct Order {
    QString number, waybillNo, name, mobile;
  };
  std::vector<Order> orders;
  for (int row = 0; row < imported.rowCount(); ++row) {
    // A parcel of several orders ships each of them under its waybill.
    const QStringList numbers = orderNumbersOf(imported.value(row, QStringLiteral("备注")));
    const QString waybillNo = imported.value(row, QStringLiteral("运单号")).trimmed();
    // A row with no order number counts once, whatever its waybill; a row with two orders and no
    // waybill adds 2 to withoutNumber, and with waybill SF1 it gives two orders that share SF1.
    if (numbers.isEmpty()) ++count.withoutOrder;
    else if (waybillNo.isEmpty()) count.withoutNumber += int(numbers.size());
    else
      for (const QString& number : numbers)
        orders.push_back({number, waybillNo, imported.value(row, QStringLiteral("姓名")),
                          imported.value(row, QStringLiteral("手机"))});
  }
  static const QStringList titles = {QStringLiteral("订单编号"), QStringLiteral("物流公司"), QStringLiteral("运单号"),
                                     QStringLiteral("收货人姓名"), QStringLiteral("联系手机")};
  auto error = exportTable(
      titles, int(orders.size()),
      [&](int row, int column) {
        const Order& o = orders[size_t(row)];
        switch (column) {
          case 0: return o.number;
          case 1: return courier;
          case 2: return o.waybillNo;
          case 3: return o.name;
          default: return o.mobile;
        }
      },
      path, progress);
  // written stays 0 when the export failed or was cancelled.
  if (!error) count.written = int(orders.size());
  return error;
}

QString shippingMessage(const ShippingCount& count) {
  QString text = QStringLiteral("发货单已导出 %1 条订单。").arg(count.written);
  if (count.withoutNumber) text += QStringLiteral("\n%1 条订单还没有运单号，未导出。").arg(count.withoutNumber);
  if (count.withoutOrder) text += QStringLiteral("\n%1 条记录没有订单编号，未导出。").arg(count.withoutOrder);
  return text;
}

}  // namespace waybill
