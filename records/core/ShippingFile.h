// The shipping file: after a day's batch is printed, the imported orders
// with their waybill numbers, in the layout the shop platforms take for
// shipping in bulk, so that nobody types the numbers in by hand.
//
// One row per order of the imported list that has both an order number
// (kept in 备注 by the import, records/core/OrderImport.h) and a waybill
// number: 订单编号, 物流公司, 运单号, and 收货人姓名 and 联系手机 to check
// by eye; a parcel of several orders merged at the import gives a row to
// each of them, with the parcel's one waybill number.  An .xlsx workbook or
// a CSV text, by the file's ending.
#pragma once

#include <QString>
#include <optional>

#include "records/core/Spreadsheet.h"

namespace waybill {

class RecordSet;

struct ShippingCount {
  int written = 0;
  int withoutNumber = 0;  // orders not printed yet: no waybill number
  int withoutOrder = 0;   // rows the import gave no order number
};

// Writes the shipping file of `imported` (the rows of excel) to `path`,
// naming `courier` on every row.  The error text when no file was written.
std::optional<QString> exportShipping(const RecordSet& imported, const QString& courier, const QString& path,
                                      ShippingCount& count, const TransferProgress& progress = {});

// What the user is told after it was written.
QString shippingMessage(const ShippingCount& count);

}  // namespace waybill
