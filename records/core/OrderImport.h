// Orders in as shops receive them: a platform's order export (.xlsx, a CSV
// in GBK or UTF-8) or any list whose columns carry other titles than the
// imported list's, read into excel through a mapping of its columns.
//
// A mapping says, for each of excel's eleven columns and for the order
// number, which of the file's columns fill it, by title: several are
// joined in order (省 + 市 + 区 + 详细地址 into 地址, without doubling a
// province or city the detail repeats).  The order number has no column of
// its own in excel, whose columns stay as they are: it is kept at the
// front of 备注 as "订单编号:N", where it prints on the label, survives a
// backup and is read back for the shipping file.
//
// Every value is cleaned of what platforms write to fool Excel: ="…"
// around a number, a leading ', blanks around titles, "+86" and blanks in a
// mobile (a privacy number's extension "-1234" is kept), and a postcode in
// brackets at the end of an address, which fills 邮编 when it is empty.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "platform/xls/sheet.h"
#include "platform/xls/workbook.h"
#include "records/core/Spreadsheet.h"

namespace waybill {

class RecordStorage;

// The order number's place in a mapping, beside excel's eleven columns.
inline constexpr const char* kOrderNumberTarget = "订单编号";
// A column that holds the whole recipient as text ("张三 138… 浙江省…"): the
// recognizer splits it into the columns the mapping leaves empty.
inline constexpr const char* kRecipientTextTarget = "收货信息";
// How 备注 begins when it keeps an order number.
inline constexpr const char* kOrderNumberTag = "订单编号:";

// The eleven columns of excel, then 订单编号 and 收货信息: what a mapping fills.
const QStringList& importTargets();

struct ImportMapping {
  // By target: the file's columns, by title, in the order they are joined.
  std::map<QString, QStringList> sources;

  bool empty() const;
  // "姓名=收货人姓名,地址=省+市+区+详细地址,…" in the order of importTargets().
  QString text() const;
  // The same text read back (as `waybill import --map` takes it); nothing,
  // and `error` says why, for a target that is not one or an empty part.
  static std::optional<ImportMapping> parse(const QString& text, QString& error);
  bool operator==(const ImportMapping& other) const { return sources == other.sources; }
};

// One sheet of a file as the import reads it: the row of titles and the
// rows of orders below it.
struct OrderSheet {
  xls::Sheet cells;
  int titleRow = 0;
  // The title row's texts, blanks around them dropped; a title over
  // several columns has each column's number after it: "姓名（第2列）".
  QStringList titles;

  // Finds the title row among the first rows: the one that carries the
  // most titles the program knows (a platform may put a caption above it).
  static OrderSheet of(xls::Sheet cells);
  int orderCount() const { return std::max(0, int(cells.rows()) - titleRow - 1); }
};

// A file of orders opened for the import: an .xls or .xlsx workbook, or a
// CSV or text file read as one sheet.
struct OrderFile {
  QString path;
  std::optional<xls::Workbook> book;
  QStringList sheetNames;

  // Opens `path`; the error text when it is no file of orders.
  static std::optional<QString> open(const QString& path, const xls::TextReading& text, OrderFile& out);
  // Reads sheet `index`; the error text when it cannot be read.
  std::optional<QString> read(int index, OrderSheet& out) const;
  // The sheet the file imports with no question, as the imported list
  // always did: Sheet1 of an .xls whose first row carries excel's eleven
  // titles (importSheet takes it).  Nothing for any other file.
  std::optional<xls::Sheet> standardSheet() const;
};

// The mapping the program proposes for these titles, from the names
// platforms and shops give their columns.
ImportMapping proposeMapping(const QStringList& titles);
// Whether the file's titles are excel's own eleven: such a file imports as
// it always did, with no question.
bool hasImportTitles(const QStringList& titles);

// The mappings a user chose, one for each set of titles, in a file of the
// user's data folder, so that tomorrow's export of the same platform
// imports with one click.
class RememberedMappings {
 public:
  // $XDG_DATA_HOME/waybill/import-mappings.txt
  static QString defaultPath();
  explicit RememberedMappings(QString path = defaultPath()) : path_(std::move(path)) {}
  std::optional<ImportMapping> find(const QStringList& titles) const;
  // The error text, empty when it was kept.
  QString remember(const QStringList& titles, const ImportMapping& mapping) const;

 private:
  QString path_;
};

// The mapping to use for a file with these titles: the one remembered for
// them, or else the one proposed.
ImportMapping mappingFor(const QStringList& titles, const RememberedMappings& remembered);

// The values of order `row` (from 0, below the titles) in excel's column
// order, joined and cleaned as they will import.
std::vector<QString> importedRow(const OrderSheet& sheet, const ImportMapping& mapping, int row);

// Why the mapping cannot import this sheet: a title it names that the sheet
// lacks, or nothing mapped to 姓名 or 地址 (nor to 收货信息, which holds
// both).  Empty when it can.
QString mappingProblem(const OrderSheet& sheet, const ImportMapping& mapping);

// What the user should know of numbers the file itself holds rounded (an
// 18-digit order number Excel kept as a number has lost its last digits):
// the rows and columns of the mapped ones, at most a few.  Empty when
// there are none.
QString roundedNumbersNote(const OrderSheet& sheet, const ImportMapping& mapping);

// Replaces the rows of excel by the sheet's orders, in one transaction: a
// failed import leaves the list as it was.  An order with nothing in any
// mapped column is a gap, not an order.  Each group of `parcels` (orders
// by index, as sameRecipientOrders gives them) is stored as one parcel
// (mergeParcel, Duplicates.h) where its first order stands.  The error
// text when nothing was imported.
std::optional<QString> importOrders(RecordStorage& storage, const OrderSheet& sheet, const ImportMapping& mapping,
                                    const TransferProgress& progress = {},
                                    const std::vector<std::vector<int>>& parcels = {});
// The orders of the sheet, as they will import, that go to the same
// recipient (sameRecipients, Duplicates.h): groups of order indexes.
std::vector<std::vector<int>> sameRecipientOrders(const OrderSheet& sheet, const ImportMapping& mapping,
                                                  const TransferProgress& progress = {});

// The order number kept in a 备注, or empty.  A parcel of several orders
// (mergeParcel, Duplicates.h) keeps them all there, "订单编号:A,B".
QString orderNumberOf(const QString& remark);
QStringList orderNumbersOf(const QString& remark);

// Joins address parts in order without doubling a province or city a
// later part repeats ("广东省" + "广州市" + "广州市越秀区人民路1号").
QString joinAddress(const QStringList& parts);
// The cleaned text of a value of `target` as a platform wrote it.
QString cleanValue(const QString& target, const QString& value);

}  // namespace waybill
