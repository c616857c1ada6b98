// The same recipient told apart from others however the row was typed, and
// orders of one recipient merged into one parcel: the forms compared, the
// groups found, the parcel made, and an import of a real CSV into a real
// data.mdb that merges them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/jet/database.h"
#include "records/jetfile/JetBackend.h"
#include "records/core/Duplicates.h"
#include "records/core/OrderImport.h"
#include "records/core/RecordSet.h"
#include "records/core/ShippingFile.h"
#include "records/jetfile/JetSchema.h"

using namespace waybill;

namespace {

// Converts the UTF-8 source literals, which hold Chinese text, into QString.
QString u(const char* s) { return QString::fromUtf8(s); }

// A row of excel's columns: 姓名 城市 收件单位 邮编 地址 手机 电话 内件品名 数量 运单号 备注.
std::vector<QString> row(const char* name, const char* address, const char* mobile, const char* items = "",
                         const char* quantity = "", const char* remark = "", const char* city = "",
                         const char* company = "") {
  // The eleven values follow excel's column order. The postcode, phone and waybill number are
  // always blank, and city and company come last among the arguments so that most cases can leave
  // them out.
  return {u(name), u(city), u(company), {}, u(address), u(mobile), {}, u(items), u(quantity), {}, u(remark)};
}

// sameRecipients gets the row count and a callback that returns recipientFields of row r. It
// yields groups of row indices, and a row that matches no other appears in no group.
std::vector<std::vector<int>> groupsOf(const std::vector<std::vector<QString>>& rows) {
  return sameRecipients(int(rows.size()), [&](int r) { return recipientFields(rows[size_t(r)]); });
}

}  // namespace

// By these cases the key keeps only digits, folds full-width digits, drops a leading 86, +86 or
// 0086 before the mobile, and writes an extension after "-" whether it was typed as "-" or "转".
// Blank, "无" and "0" give an empty key.
TEST(SameRecipient, AMobileIsItsDigitsWithItsExtensionWhateverWasTypedAroundThem) {
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {
      {"13800138000", "13800138000"},
      {"+86 138 0013 8000", "13800138000"},
      {"+86-138-0013-8000", "13800138000"},
      {"0086 13800138000", "13800138000"},
      {"8613800138000", "13800138000"},
      {"138-0013-8000", "13800138000"},
      {"１３８ ００１３ ８０００", "13800138000"},  // full-width digits, ideographic space
      {"13800138000-1234", "13800138000-1234"},
      {"13800138000转1234", "13800138000-1234"},
      {"+86 138 0013 8000 - 1234", "13800138000-1234"},
      {"13800138000-5678", "13800138000-5678"},
      {"0571-88886666", "057188886666"},  // a landline typed as the mobile
      {"", ""},
      {"   ", ""},
      {"无", ""},
      {"0", ""},  // a placeholder names nobody
  };
  for (const Case& c : cases) EXPECT_EQ(mobileKey(u(c.in)), u(c.key)) << c.in;
}

// These cases read the address key past a leading province and city (with or without 省 and 市),
// spaces, full-width digits and a closing "。".
TEST(SameRecipient, AnAddressIsReadPastItsProvinceAndCityAndItsBlanksAndWidths) {
  const QString hangzhou = addressKey(u("杭州西湖区文三路1号"));
  ASSERT_FALSE(hangzhou.isEmpty());
  for (const char* same : {"浙江省杭州市西湖区文三路1号", "杭州市西湖区文三路1号", "浙江杭州西湖区文三路1号",
                           "浙江省 杭州市 西湖区 文三路 1 号", "杭州市西湖区文三路１号", "浙江省杭州市西湖区文三路1号。"})
    EXPECT_EQ(addressKey(u(same)), hangzhou) << same;
  // The city the address leaves out, from 城市.
  EXPECT_EQ(addressKey(u("西湖区文三路1号"), u("杭州市")), hangzhou);
  // 城市 fills in a city the address omits, whether or not it ends in 市.
  EXPECT_EQ(addressKey(u("西湖区文三路1号"), u("杭州")), hangzhou);
  // A different house number or a different city gives a different key. So does a district with no
  // city at all, since nothing supplies the missing 杭州.
  for (const char* other : {"杭州市西湖区文三路2号", "宁波市西湖区文三路1号", "西湖区文三路1号"})
    EXPECT_NE(addressKey(u(other)), hangzhou) << other;

  // A municipality is province and city at once.
  const QString beijing = addressKey(u("北京市朝阳区建国路88号"));
  // For a municipality, a doubled 北京 or one without 市 reads the same as 北京市.
  for (const char* same : {"北京北京市朝阳区建国路88号", "北京市北京市朝阳区建国路88号", "北京朝阳区建国路88号"})
    EXPECT_EQ(addressKey(u(same)), beijing) << same;
  // 朝阳区 is a district of 北京, not the city 朝阳 of 辽宁.
  EXPECT_NE(addressKey(u("辽宁省朝阳市建国路88号")), beijing);

  // Latin letters are folded to half-width and lower case, and spaces are dropped, so "Room 5" and
  // "room5" match.
  EXPECT_EQ(addressKey(u("Room 5, ＢＬＯＣＫ A")), addressKey(u("room5 block a")));
  // An address of blanks only gives an empty key.
  EXPECT_EQ(addressKey(u("  ")), QString());
}

// Two rows are the same recipient when their mobile keys match or their name and address both
// match, and groups are closed transitively. In the "A and C" case, rows 0 and 2 match on name and
// address and rows 2 and 3 on mobile, so 0, 2 and 3 form one group. Empty keys match nothing, and
// neither does a name alone.
TEST(SameRecipient, RowsAreGroupedBySameMobileOrSameNameAndAddressTransitively) {
  struct Case {
    const char* what;
    std::vector<std::vector<QString>> rows;
    std::vector<std::vector<int>> groups;
  } cases[] = {
      {"one mobile typed three ways",
       {row("张三", "杭州市西湖区文三路1号", "13800138000"), row("李四", "宁波市海曙区中山路2号", "13900139000"),
        row("张三丰", "", "+86 138-0013-8000"), row("", "", "8613800138000")},
       {{0, 2, 3}}},
      {"a name and an address written differently",
       {row("张三", "浙江省杭州市西湖区文三路1号", ""), row("张 三", "杭州西湖区文三路1号", "13900139000"),
        row("张三", "杭州市西湖区文三路2号", "")},
       {{0, 1}}},
      {"full-width letters in a name", {row("ＴＯＭ", "上海市黄浦区南京东路1号", ""), row("tom", "上海黄浦区南京东路1号", "")}, {{0, 1}}},
      {"the same address under another name is another person",
       {row("张三", "杭州市西湖区文三路1号", ""), row("李四", "杭州市西湖区文三路1号", "")},
       {}},
      {"two extensions of one privacy number are two people",
       {row("张三", "杭州市西湖区文三路1号", "13800138000-1234"), row("李四", "宁波市海曙区中山路2号", "13800138000-5678"),
        row("王五", "广州市天河区体育西路3号", "13800138000转1234")},
       {{0, 2}}},
      {"blanks never match each other",
       {row("", "", ""), row("", "", ""), row("张三", "", ""), row("张三", "", ""), row("", "杭州市西湖区文三路1号", "无"),
        row("", "杭州市西湖区文三路1号", "无")},
       {}},
      {"A and C share nothing but both are B",
       {row("张三", "杭州市西湖区文三路1号", "13800138000"), row("李四", "宁波市海曙区中山路2号", "13900139000"),
        row("张三", "浙江杭州西湖区文三路1号", "13700137000"), row("王五", "广州市天河区体育西路3号", "13700137000"),
        row("李四", "宁波海曙区中山路2号", "")},
       {{0, 2, 3}, {1, 4}}},
      {"groups come in the order of their first rows",
       {row("甲", "a", "13100000001"), row("乙", "b", "13100000002"), row("乙", "c", "13100000002"),
        row("甲", "d", "13100000001")},
       {{0, 3}, {1, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(groupsOf(c.rows), c.groups) << c.what;
}

// The proposed keep is the row with the most filled fields, ties going to the lowest index. Rows 1
// and 2 tie with three fields each, so 1 wins; in the second call both rows have two, so 0 wins.
TEST(SameRecipient, TheMostCompleteRowIsProposedTheFirstAmongEquals) {
  EXPECT_EQ(proposedKeep({row("张三", "", "13800138000"), row("张三", "杭州市西湖区文三路1号", "13800138000"),
                          row("张三", "杭州市西湖区文三路1号", "13800138000")}),
            1);
  EXPECT_EQ(proposedKeep({row("张三", "a", ""), row("张三", "", "1")}), 0);
}

// The count sums with an empty count as 1 and full-width digits read: 2+1+3=6. Item names are
// joined by "、", each only once. Non-numbers follow the sum: 2+1.5 gives "3.5+一箱".
TEST(Parcel, OrdersOfOneRecipientBecomeOneParcel) {
  struct Case {
    const char* what;
    std::vector<std::vector<QString>> orders;
    std::vector<QString> parcel;
  } cases[] = {
      {"counts added, an empty one as 1; names joined once each, in order",
       {row("张三", "杭州市西湖区文三路1号", "13800138000", "T恤", "2"),
        row("张三", "杭州西湖区文三路1号", "13800138000", "袜子", ""),
        row("张三", "杭州西湖区文三路1号", "13800138000", "T恤", "３")},
       row("张三", "杭州市西湖区文三路1号", "13800138000", "T恤、袜子", "6")},
      {"a count that is no number is kept after the sum",
       {row("张三", "a", "1", "书", "2"), row("张三", "a", "1", "", "一箱"), row("张三", "a", "1", "", "1.5")},
       row("张三", "a", "1", "书", "3.5+一箱")},
      {"blanks of the first order filled from the others",
       {row("张三", "", "13800138000", "", "1", "", ""), row("张三", "杭州市西湖区文三路1号", "", "", "1", "", "杭州", "晨帆")},
       row("张三", "杭州市西湖区文三路1号", "13800138000", "", "2", "", "杭州", "晨帆")},
      {"order numbers together at the front of the remarks, the remarks after",
       {row("张三", "a", "1", "", "1", "订单编号:111 周末送"), row("张三", "a", "1", "", "1", "订单编号:222"),
        row("张三", "a", "1", "", "1", "周末送"), row("张三", "a", "1", "", "1", "包装好")},
       row("张三", "a", "1", "", "4", "订单编号:111,222 周末送；包装好")},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeParcel(c.orders), c.parcel) << c.what;
  // The numbers after the 订单编号: prefix are read as a comma-separated list, ending at the space.
  EXPECT_EQ(orderNumbersOf(u("订单编号:111,222 周末送")), QStringList({"111", "222"}));
}

namespace {

// Each test gets a new data.mdb with the program's schema in its own temporary folder, opened
// read-write.
class MergedImport : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.filePath("data.mdb");
    ASSERT_TRUE(jet::Database::create(db.toStdString(), kDatabasePassword, databaseSchema()).ok());
    QString error;
    storage = openRecordStorage(db, StorageAccess::kReadWrite, error);
    ASSERT_TRUE(storage) << error.toStdString();
  }
  // Writes the text to orders.csv and reads its first sheet. A false result from open and read
  // means they reported no error.
  OrderSheet csv(const char* text) {
    QFile f(dir.filePath("orders.csv"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    OrderFile file;
    EXPECT_FALSE(OrderFile::open(f.fileName(), {}, file));
    OrderSheet sheet;
    EXPECT_FALSE(file.read(0, sheet));
    return sheet;
  }
  // Reads every row of the import table through a fresh RecordSet.
  std::vector<std::vector<QString>> excel() {
    RecordSet set(storage.get());
    EXPECT_FALSE(set.requery(Query::all(u(kImportTable))));
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < set.rowCount(); ++r) rows.push_back(set.rowValues(r));
    return rows;
  }
  QTemporaryDir dir;
  QString db;
  std::unique_ptr<RecordStorage> storage;
};

// A platform's export: 张三 ordered three times (his mobile written two
// ways, once under another spelling of his address), 李四 once.
const char* kOrders =
    "订单编号,收货人姓名,联系手机,收货地址,宝贝标题,宝贝总数量,买家留言\n"
    "1001,张三,13800138000,浙江省杭州市西湖区文三路1号,T恤,2,周末送\n"
    "1002,李四,13900139000,宁波市海曙区中山路2号,袜子,1,\n"
    "1003,张三,+86 138 0013 8000,浙江省杭州市西湖区文三路1号,袜子,,\n"
    ",,,,,,\n"
    "1004,张三,,杭州西湖区文三路1号,T恤,1,包装好\n";

}  // namespace

TEST_F(MergedImport, OrdersOfOneRecipientImportAsOneParcelWhereTheFirstStood) {
  const OrderSheet sheet = csv(kOrders);
  const ImportMapping mapping = proposeMapping(sheet.titles);
  const auto groups = sameRecipientOrders(sheet, mapping);
  // The group indices are sheet rows: 1004 at index 4 shows the all-empty line still takes index
  // 3.
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{0, 2, 4}}));

  // Only two rows result, so the empty line is not imported. 张三's parcel counts 2+1+1=4, with the
  // empty count of 1003 read as 1.
  ASSERT_FALSE(importOrders(*storage, sheet, mapping, {}, groups));
  auto rows = excel();
  ASSERT_EQ(rows.size(), 2u);
  const auto columns = recipientColumns();
  auto value = [&](size_t r, const char* column) {
    return rows[r][size_t(std::find(columns.begin(), columns.end(), column) - columns.begin())];
  };
  EXPECT_EQ(value(0, "姓名"), u("张三"));
  EXPECT_EQ(value(0, "数量"), u("4"));
  EXPECT_EQ(value(0, "内件品名"), u("T恤、袜子"));
  EXPECT_EQ(value(0, "地址"), u("浙江省杭州市西湖区文三路1号"));
  // The order numbers come from the 订单编号 column and are gathered at the front. "周末送" and "包装好"
  // follow, joined by "；".
  EXPECT_EQ(value(0, "备注"), u("订单编号:1001,1003,1004 周末送；包装好"));
  EXPECT_EQ(value(1, "姓名"), u("李四"));
  EXPECT_EQ(value(1, "数量"), u("1"));

  // The parcel's waybill number ships each of its orders.
  RecordSet set(storage.get());
  ASSERT_FALSE(set.requery(Query::all(u(kImportTable))));
  set.setCurrentRow(0);
  ASSERT_FALSE(set.changeCurrent({{u("运单号"), u("SF100")}}));
  ShippingCount count;
  ASSERT_FALSE(exportShipping(set, u("顺丰"), dir.filePath("ship.csv"), count));
  // Each of the parcel's three orders is written with SF100. 李四's row, which has no waybill
  // number, is counted apart.
  EXPECT_EQ(count.written, 3);
  EXPECT_EQ(count.withoutNumber, 1);

  // Without groups the same file imports order by order.
  ASSERT_FALSE(importOrders(*storage, sheet, mapping));
  // Four rows, one per order, rather than the six an append to the earlier two would give: the
  // import replaces excel's rows.
  EXPECT_EQ(excel().size(), 4u);
}
