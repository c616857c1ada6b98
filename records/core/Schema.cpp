/*
 * Builds each column list and the table list once, on first call, and hands out references to them
 * that stay valid while the program runs.
 */
#include "records/core/Schema.h"

namespace waybill {

const std::vector<std::string>& senderColumns() {
  static const std::vector<std::string> columns = {"姓名", "城市", "寄件单位", "邮编", "地址", "手机",
                                                   "电话", "签名", "备注",     "年",   "月",   "日"};
  return columns;
}

const std::vector<std::string>& recipientColumns() {
  static const std::vector<std::string> columns = {"姓名", "城市",     "收件单位", "邮编",   "地址", "手机",
                                                   "电话", "内件品名", "数量",     "运单号", "备注"};
  return columns;
}

const std::vector<ProgramTable>& programTables() {
  static const std::vector<ProgramTable> tables = {
      {kSenderTable, senderColumns()}, {kRecipientTable, recipientColumns()}, {kImportTable, recipientColumns()}};
  return tables;
}

}  // namespace waybill
