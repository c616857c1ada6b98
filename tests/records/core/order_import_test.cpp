// Orders in as shops receive them, and the shipping file out: platform
// exports written by other programs (xlwt, openpyxl, Python's csv in GBK)
// imported into a real data.mdb through a mapping, read back by mdbtools;
// the shipping and .xlsx files read back by openpyxl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/jet/database.h"
#include "records/jetfile/JetBackend.h"
#include "records/jetfile/JetStorage.h"
#include "records/core/OrderImport.h"
#include "records/core/RecordSet.h"
#include "records/core/ShippingFile.h"
#include "records/jetfile/JetSchema.h"

using namespace waybill;

namespace {

// Starts the program and waits up to 60 seconds for it, then returns its standard output followed
// by its standard error, both read as UTF-8. Any text on standard error therefore lands after the
// JSON that readBack parses, and the parse then yields no rows.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The rows of an .xlsx or .csv as openpyxl or Python's csv reads them.
QList<QStringList> readBack(const QString& path) {
  // For a .csv file, the utf-8-sig encoding drops a leading byte order mark, so the first title
  // compares equal. For an .xlsx file, empty cells become "" and strings stay as they are. Any
  // other value becomes "!" plus its repr: a cell stored as the integer 10 reads back as "!10", so
  // a value not written as text can never match an expected string.
  const QString script = QStringLiteral(
      "import sys, json, csv\n"
      "p = sys.argv[1]\n"
      "if p.endswith('.csv'):\n"
      "    rows = list(csv.reader(open(p, encoding='utf-8-sig', newline='')))\n"
      "else:\n"
      "    import openpyxl\n"
      "    ws = openpyxl.load_workbook(p).active\n"
      "    rows = [[('' if v is None else v if isinstance(v, str) else '!' + repr(v)) for v in r]"
      " for r in ws.iter_rows(values_only=True)]\n"
      "print(json.dumps(rows, ensure_ascii=False))\n");
  // The script goes in through -c, and the file path becomes sys.argv[1].
  const QString out = run("/usr/bin/python3", {"-c", script, path});
  QList<QStringList> rows;
  // If the output is not a JSON array, array() is empty and no rows come back.
  for (const QJsonValue& r : QJsonDocument::fromJson(out.toUtf8()).array()) {
    QStringList row;
    for (const QJsonValue& v : r.toArray()) row << v.toString();
    rows << row;
  }
  return rows;
}

// Each test gets a fresh folder holding a newly created data.mdb with the program's schema, plus
// the platform order files that make_platform_orders.py writes beside it. The storage is opened
// read-write on that file only after the database exists.
class OrderImport : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.filePath("data.mdb");
    ASSERT_TRUE(jet::Database::create(db.toStdString(), kDatabasePassword, databaseSchema()).ok());
    // The script's output is ignored here. A file it failed to write shows up later as a failed
    // open in sheetOf.
    run("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_platform_orders.py", dir.path()});
    QString error;
    storage = openRecordStorage(db, StorageAccess::kReadWrite, error);
    ASSERT_TRUE(storage) << error.toStdString();
  }
  // excel as mdb-export reads it, without its title line.
  QStringList excel() {
    // -H leaves out the title line, -d "|" separates fields with a bar, and -q "" sets an empty
    // quote character. Each row is therefore the plain values joined by bars, with empty fields as
    // "||".
    QStringList lines = run("mdb-export", {"-H", "-d", "|", "-q", "", db, "excel"}).split('\n', Qt::SkipEmptyParts);
    return lines;
  }
  // The file is opened with default options, and sheet number index is read. If the open fails,
  // the failure is recorded and a default OrderSheet is returned, so the test goes on and fails on
  // its own checks.
  OrderSheet sheetOf(const QString& name, int index = 0) {
    OrderFile file;
    auto e = OrderFile::open(dir.filePath(name), {}, file);
    EXPECT_FALSE(e) << e->toStdString();
    OrderSheet sheet;
    if (!e) EXPECT_FALSE(file.read(index, sheet));
    return sheet;
  }
  QTemporaryDir dir;
  QString db;
  std::unique_ptr<RecordStorage> storage;
};

}  // namespace

TEST(OrderCleaning, WhatPlatformsWriteToFoolExcelComesOff) {
  struct Case {
    const char* target;
    const char* in;
    const char* out;
  } cases[] = {
      {"备注", "=\"547971358919361808\"", "547971358919361808"},
      {"手机", "'13800138000", "13800138000"},
      {"手机", "+86 138 0013 8000", "13800138000"},
      {"手机", "'+8613800138000", "13800138000"},
      {"手机", "0086-138-0013-8000", "13800138000"},
      {"手机", "13800138000-1234", "13800138000-1234"},  // a privacy number stays whole
      {"手机", " 139 1234 5678　", "13912345678"},
      {"电话", "0571-88886666", "0571-88886666"},  // a landline keeps its dash
      {"姓名", "  张伟\t", "张伟"},
      {"数量", "'2", "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cleanValue(QString::fromUtf8(c.target), QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A part the detail already repeats is not added again. In the second case the detail starts with
// 广州市天河区, so only 广东省 is put in front: 广东省 + 广州市天河区体育西路1号. An empty part is skipped, and Latin
// parts are joined with a space.
TEST(OrderCleaning, AnAddressInPartsIsJoinedWithoutDoublingWhatTheDetailRepeats) {
  struct Case {
    QStringList parts;
    const char* joined;
  } cases[] = {
      {{"广东省", "广州市", "天河区", "体育西路1号"}, "广东省广州市天河区体育西路1号"},
      {{"广东省", "广州市", "天河区", "广州市天河区体育西路1号"}, "广东省广州市天河区体育西路1号"},
      {{"广东省", "广州市", "天河区", "广东省广州市天河区体育西路1号"}, "广东省广州市天河区体育西路1号"},
      {{"北京市", "北京市", "朝阳区", "建国路88号"}, "北京市朝阳区建国路88号"},
      {{"浙江省", "", "杭州市 西湖区 文三路478号"}, "浙江省杭州市 西湖区 文三路478号"},
      {{"广东省", "广州市 越秀区", "越秀区人民路1号"}, "广东省广州市 越秀区人民路1号"},
      {{"Block 5", "12 Main St"}, "Block 5 12 Main St"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinAddress(c.parts), QString::fromUtf8(c.joined)) << c.parts.join('|').toStdString();
}

// A mapping reads "target=source+source", with pairs separated by commas. text() drops the space
// after a comma, and parsing text() gives back an equal mapping. The failing inputs are: an
// unknown target (名字), a pair without "=", an empty source between "++", and empty text.
TEST(OrderMapping, TheTextOfAMappingReadsBackAndABadOneSaysWhy) {
  QString error;
  auto m = ImportMapping::parse("姓名=收件人, 地址=省+市+区+详细地址,订单编号=订单号", error);
  ASSERT_TRUE(m) << error.toStdString();
  EXPECT_EQ(m->sources.at("地址"), QStringList({"省", "市", "区", "详细地址"}));
  EXPECT_EQ(m->text(), "姓名=收件人,地址=省+市+区+详细地址,订单编号=订单号");
  EXPECT_EQ(ImportMapping::parse(m->text(), error), m);
  for (const char* bad : {"名字=收件人", "姓名", "地址=省++区", ""}) {
    error.clear();
    EXPECT_FALSE(ImportMapping::parse(QString::fromUtf8(bad), error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}

// Row 0 of this sheet is a merged caption, so the titles are found on row 1. hasImportTitles is
// false because these are the platform's titles, not the import list's own.
TEST_F(OrderImport, APlatformExportIsProposedItsColumnsAndImportsCleanedUnderItsCaption) {
  OrderSheet sheet = sheetOf("taobao.xls");
  EXPECT_EQ(sheet.titleRow, 1);  // under the merged caption
  const ImportMapping m = proposeMapping(sheet.titles);
  EXPECT_EQ(m.text(), "姓名=收货人姓名,地址=收货地址,手机=联系手机,内件品名=宝贝标题,数量=宝贝总数量,备注=买家留言,订单编号=订单编号");
  EXPECT_FALSE(hasImportTitles(sheet.titles));
  ASSERT_FALSE(importOrders(*storage, sheet, m));
  EXPECT_EQ(excel(), QStringList({
                         // no column of cities: each is read from its address
                         "张伟|广州||510180|广东省 广州市 越秀区 人民路1号|13800138000||茶叶|2||订单编号:547971358919361808 尽快发货",
                         "李娜|杭州|||浙江省 杭州市 西湖区 文三路478号|13912345678-1234||书籍|1||订单编号:547971358919361809",
                         "王芳|上海||200120|上海市 浦东新区 世纪大道100号|13912345679||鞋|3||订单编号:547971358919361810",
                     }));
}

// The file is in GBK. proposeMapping finds the four address parts in the order 省, 市, 区, 详细地址, and
// importOrders strips the +86 in front of each mobile number.
TEST_F(OrderImport, AnAddressInPartsAndAMobileBehindPlus86ImportFromAGbkCsv) {
  OrderSheet sheet = sheetOf("split-gbk.csv");
  const ImportMapping m = proposeMapping(sheet.titles);
  EXPECT_EQ(m.sources.at("地址"), QStringList({"省", "市", "区", "详细地址"}));
  ASSERT_FALSE(importOrders(*storage, sheet, m));
  EXPECT_EQ(excel(), QStringList({
                         "赵强|广州市|||广东省广州市天河区体育西路1号|13700137000||耳机|1||订单编号:240101-123456789012345 送礼",
                         "钱敏|北京市|||北京市朝阳区建国路88号|13600136000||台灯|2||订单编号:240101-123456789012346",
                     }));
}

// An order number in a text cell keeps all its 18 digits; one the file
// holds as a number has lost its last digits before we read it, and the
// user is told which.
// A list whose one column holds each recipient whole, as the customer
// pasted it: the column is proposed as 收货信息 and split by the recognizer.
TEST_F(OrderImport, AColumnHoldingTheWholeRecipientIsSplit) {
  // The empty string from mappingProblem means the mapping has nothing missing: 收货信息 supplies the
  // name and address the mapping lacks.
  OrderSheet sheet = sheetOf("whole-recipient.csv");
  const ImportMapping m = proposeMapping(sheet.titles);
  EXPECT_EQ(m.text(), "内件品名=商品,数量=数量,订单编号=订单号,收货信息=收货信息");
  EXPECT_EQ(mappingProblem(sheet, m), "");
  ASSERT_FALSE(importOrders(*storage, sheet, m));
  EXPECT_EQ(excel(), QStringList({
                         "周杰|成都|||四川省成都市武侯区人民南路四段9号|13500135000||围巾|1||订单编号:W001",
                         "吴敏|上海||200030|上海市徐汇区漕溪北路88号||021-64381234|台历|2||订单编号:W002",
                         "郑洁|武汉|||湖北省武汉市洪山区珞喻路1037号|18912345678-5678||手账|1||订单编号:W003",
                     }));
  // A column the mapping gives wins over what the recognizer reads.
  ImportMapping named = m;
  // 姓名 now comes from the 商品 column, so row 0's first field is that row's product, not the name
  // the recognizer would read.
  named.sources["姓名"] = {"商品"};
  EXPECT_EQ(importedRow(sheet, named, 0)[0], "围巾");
  // Without 收货信息, 姓名 and 地址 must come from somewhere.
  ImportMapping none = m;
  none.sources.erase(QString::fromUtf8(kRecipientTextTarget));
  EXPECT_EQ(mappingProblem(sheet, none), "没有选择填入“姓名”的列");
}

// Sheet number 1 is the second sheet of the workbook. Rows 0 and 2 keep all 18 digits, and the
// note names row 4, whose number the file holds already rounded. The .xls file stores its order
// numbers as text, so its note is empty.
TEST_F(OrderImport, AnEighteenDigitOrderNumberIsKeptWholeOrToldRounded) {
  OrderSheet sheet = sheetOf("taobao.xlsx", 1);
  ASSERT_EQ(sheet.orderCount(), 4);
  const ImportMapping m = proposeMapping(sheet.titles);
  ASSERT_FALSE(importOrders(*storage, sheet, m));
  const QStringList rows = excel();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[0].endsWith("|订单编号:547971358919361808 尽快发货")) << rows[0].toStdString();
  EXPECT_TRUE(rows[2].endsWith("|订单编号:547971358919361810")) << rows[2].toStdString();
  const QString note = roundedNumbersNote(sheet, m);
  EXPECT_TRUE(note.startsWith("第 4 行“订单编号”（5479713589193")) << note.toStdString();
  EXPECT_TRUE(note.contains("已被 Excel 舍入")) << note.toStdString();
  EXPECT_TRUE(roundedNumbersNote(sheetOf("taobao.xls"), proposeMapping(sheetOf("taobao.xls").titles)).isEmpty());
}

// The first import puts two rows in the list, and each failed import afterwards must leave those
// two rows unchanged. The first mapping names a source column the titles lack; the error calls the
// title row "第 2 行", counting from one. The second mapping leaves 地址 without a column.
TEST_F(OrderImport, AFailedImportLeavesTheListAsItWasAndSaysWhy) {
  ASSERT_FALSE(importOrders(*storage, sheetOf("split-utf8.csv"), proposeMapping(sheetOf("split-utf8.csv").titles)));
  const QStringList before = excel();
  ASSERT_EQ(before.size(), 2);
  OrderSheet sheet = sheetOf("taobao.xls");
  QString error;
  struct Case {
    const char* mapping;
    const char* says;
  } cases[] = {
      {"姓名=收货人,地址=收货地址", "第 2 行的标题里没有“收货人”"},
      {"姓名=收货人姓名", "没有选择填入“地址”的列"},
  };
  for (const Case& c : cases) {
    auto m = ImportMapping::parse(QString::fromUtf8(c.mapping), error);
    ASSERT_TRUE(m);
    auto failed = importOrders(*storage, sheet, *m);
    ASSERT_TRUE(failed) << c.mapping;
    EXPECT_TRUE(failed->contains(QString::fromUtf8(c.says))) << failed->toStdString();
    EXPECT_EQ(excel(), before);
  }
}

// A choice is stored in the JSON file under its set of titles, so the same titles in another order
// find it. A smaller set of titles finds nothing and falls back to the proposal. An empty string
// from remember means it was saved.
TEST_F(OrderImport, AChosenMappingIsRememberedForItsTitlesInAnyOrder) {
  const RememberedMappings remembered(dir.filePath("xdg/waybill/import-mappings.json"));
  const QStringList titles = {"收件人", "手机号码", "省", "市", "区", "详细地址"};
  EXPECT_EQ(mappingFor(titles, remembered), proposeMapping(titles));
  QString error;
  const ImportMapping chosen = *ImportMapping::parse("姓名=收件人,地址=区+详细地址,电话=手机号码", error);
  ASSERT_TRUE(remembered.remember(titles, chosen).isEmpty());
  EXPECT_EQ(mappingFor({"详细地址", "区", "市", "省", "手机号码", "收件人"}, remembered), chosen);
  EXPECT_EQ(mappingFor({"收件人", "手机号码"}, remembered), proposeMapping({"收件人", "手机号码"}));
  // Choosing again replaces the choice; another file's choice stays.
  const ImportMapping other = *ImportMapping::parse("姓名=收件人,地址=详细地址", error);
  ASSERT_TRUE(remembered.remember({"收件人", "详细地址"}, other).isEmpty());
  const ImportMapping again = *ImportMapping::parse("姓名=收件人,地址=省+市+区+详细地址", error);
  ASSERT_TRUE(remembered.remember(titles, again).isEmpty());
  EXPECT_EQ(remembered.find(titles), again);
  EXPECT_EQ(remembered.find({"收件人", "详细地址"}), other);
  // A damaged file remembers nothing, and the next choice writes it anew.
  QFile f(dir.filePath("xdg/waybill/import-mappings.json"));
  // This cuts the file off in the middle of its JSON, so it no longer parses.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("{\"version\": 1, \"mappings\": [");
  f.close();
  EXPECT_FALSE(remembered.find(titles));
  ASSERT_TRUE(remembered.remember(titles, chosen).isEmpty());
  EXPECT_EQ(remembered.find(titles), chosen);
}

// Only rows carrying a waybill number go into the shipping file. Rows 0 and 2 get one and row 1
// does not, which gives 2 written and 1 without a number.
TEST_F(OrderImport, TheShippingFilePairsEachOrderWithItsWaybillNumber) {
  ASSERT_FALSE(importOrders(*storage, sheetOf("taobao.xls"), proposeMapping(sheetOf("taobao.xls").titles)));
  // Two of the three orders printed: their rows carry waybill numbers.
  RecordSet imported(storage.get());
  ASSERT_FALSE(imported.requery(Query::all("excel")));
  ASSERT_EQ(imported.rowCount(), 3);
  for (int row : {0, 2}) {
    std::vector<QString> values;
    for (int c = 0; c < imported.columnCount(); ++c) values.push_back(imported.value(row, c));
    // Index 9 is the column that the shipping file reads back as 运单号.
    values[9] = QStringLiteral("EA12345678%1CN").arg(row == 0 ? "5" : "9");
    ASSERT_FALSE(storage->change("excel", imported.rowKey(row), values));
  }
  // The set is read again so the export sees the numbers just stored, not the rows it read before
  // the change.
  ASSERT_FALSE(imported.requery(Query::all("excel")));
  for (const char* name : {"ship.xlsx", "ship.csv"}) {
    SCOPED_TRACE(name);
    ShippingCount count;
    // Both formats must give the same rows: the five shipping titles, then one row per numbered
    // order, with the carrier name passed in here.
    ASSERT_FALSE(exportShipping(imported, "EMS", dir.filePath(name), count));
    EXPECT_EQ(count.written, 2);
    EXPECT_EQ(count.withoutNumber, 1);
    EXPECT_EQ(readBack(dir.filePath(name)),
              QList<QStringList>({{"订单编号", "物流公司", "运单号", "收货人姓名", "联系手机"},
                                  {"547971358919361808", "EMS", "EA123456785CN", "张伟", "13800138000"},
                                  {"547971358919361810", "EMS", "EA123456789CN", "王芳", "13912345679"}}));
  }
  EXPECT_TRUE(shippingMessage({2, 1, 0}).contains("1 条订单还没有运单号"));
}

// The zip code 010000 keeps its leading zero and the 18-digit number stays whole. Both hold only
// because exportTable writes them as text cells; otherwise readBack would return them with a "!"
// prefix.
TEST_F(OrderImport, AnExportToXlsxKeepsEveryValueAsTextThatOpenpyxlReads) {
  const QStringList titles = {"姓名", "邮编", "运单号"};
  const QList<QStringList> rows = {{"张伟", "010000", "547971358919361808"}, {"", "310012", "SF1"}};
  const QString path = dir.filePath("list.xlsx");
  ASSERT_FALSE(exportTable(titles, int(rows.size()), [&](int r, int c) { return rows[r][c]; }, path));
  EXPECT_EQ(readBack(path), QList<QStringList>({titles, rows[0], rows[1]}));
  // A name that already has an extension keeps it in any letter case. A name without one gets
  // ".xls" appended.
  EXPECT_EQ(exportFileName("客户.XLSX"), "客户.XLSX");
  EXPECT_EQ(exportFileName("客户"), "客户.xls");
}
