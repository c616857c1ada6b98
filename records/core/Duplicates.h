// Rows that are the same recipient, and orders of one recipient merged into
// one parcel.
//
// Two rows are the same recipient when their mobiles are the same number,
// or when their names and addresses are the same once written alike: blanks
// and punctuation dropped, full-width digits and letters made plain, Latin
// letters in one case, and the province and city at the front of an address
// read against the place table (records/recognize/Divisions.h), so that
// 浙江省杭州市西湖区文三路1号, 杭州市西湖区文三路1号 and 杭州西湖区文三路1号
// are one address.  The relation is taken transitively: A and B share a
// mobile, B and C a name and address, and all three are one group.
//
// A mobile is compared as its digits, "+86", "0086" or "86" before the
// eleven digits of a Chinese mobile dropped; a privacy number's extension
// belongs to it (13800138000-1234 and 13800138000转1234 are one person,
// 13800138000-1234 and 13800138000-5678 two).  A mobile of fewer than seven
// digits ("无", "0") names nobody, and neither does an empty name or
// address: blanks never match each other.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "records/core/Spreadsheet.h"

namespace waybill {

// What the comparison reads of a row.  `city` completes an address that
// does not name its city (城市 杭州, 地址 西湖区文三路1号).
struct RecipientFields {
  QString name, city, address, mobile;
};
// The fields of a row in excel's (and inr's) columns, recipientColumns().
RecipientFields recipientFields(const std::vector<QString>& row);

// The forms compared; empty when the value names nothing to compare.
QString mobileKey(const QString& mobile);
QString nameKey(const QString& name);
QString addressKey(const QString& address, const QString& city = {});

// Groups of two or more rows (indexes from 0) that are the same recipient:
// each group's rows ascending, the groups in the order of their first rows.
// Rows in no group are in none.  Hashed, so a list of 100,000 rows takes a
// fraction of a second; `progress` hears of it every thousand rows or so.
std::vector<std::vector<int>> sameRecipients(int count, const std::function<RecipientFields(int row)>& fields,
                                             const TransferProgress& progress = {});

// Which of a group's rows (index into `rows`, rows in excel's columns) to
// keep when the others go: the one with the most fields filled in, the
// first among equals.
int proposedKeep(const std::vector<std::vector<QString>>& rows);

// Orders of one recipient as one parcel, rows in excel's columns: 数量
// added (an empty count is one parcel's worth, 1; counts that are no number
// are kept after the sum, "3+一箱"), 内件品名 and 备注 joined without
// repeats in order (the order numbers a 备注 begins with joined into one
// "订单编号:A,B" at its front), every other field the first order's, or
// where that is blank the first other order's that has it.
std::vector<QString> mergeParcel(const std::vector<std::vector<QString>>& orders);

// How an import folds groups of orders into parcels as it feeds the rows
// in order: the first row of a group carries the parcel, the others are
// left out.
class ParcelMerge {
 public:
  ParcelMerge() = default;
  ParcelMerge(int count, const std::vector<std::vector<int>>& groups);
  // Whether row `row` is folded into an earlier row of its group.
  bool folded(int row) const { return row < int(lead_.size()) && lead_[size_t(row)] == -2; }
  // The group `row` leads, or null when it leads none.
  const std::vector<int>* groupLedBy(int row) const {
    return row < int(lead_.size()) && lead_[size_t(row)] >= 0 ? &groups_[size_t(lead_[size_t(row)])] : nullptr;
  }

 private:
  std::vector<std::vector<int>> groups_;
  std::vector<int> lead_;  // per row: the group it leads, -2 folded, -1 neither
};

}  // namespace waybill
