// Recognising a recipient pasted as text: a chat message, a platform's
// "复制收货信息".  Finds the name, the mobile and landline numbers, the
// postcode and the address, and says of each whether it is sure, so that the
// window can ask the shop about the rest.  Offline: the places come from the
// table compiled in (Divisions.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace waybill {

struct RecognizedField {
  QString value;
  bool sure = true;
};

struct RecognizedRecipient {
  // keyed by the column names of the recipient table inr: 姓名 手机 电话 城市 地址 邮编 (only those found)
  std::map<QString, RecognizedField> fields;
};

// `senderCity` (may be empty) decides a district name several cities share when the text names no city.
RecognizedRecipient recognizeRecipient(const QString& text, const QString& senderCity = {});
// One line of JSON keyed by the columns found, with "unsure": [columns] naming those the shop
// should look at, when there are any: what `waybill recognize` prints for each recipient.
QByteArray recipientJson(const RecognizedRecipient& recipient);
// Splits a paste of several recipients at empty lines.
QStringList recipientBlocks(const QString& paste);

}  // namespace waybill
