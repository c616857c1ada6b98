// "智能识别" on the recipient page: a pasted recipient fills the boxes and
// nothing is stored before "添加" or "修改"; several at once go to the
// imported list after a preview the test answers.
#include <QPlainTextEdit>
#include <QTableWidget>

#include "records/pages/RecipientPage.h"
#include "records/pages/RecognizePreview.h"
#include "tests/gui/GuiFixture.h"

using namespace guitest;

namespace {

Row sender(const std::string& name, const std::string& city) {
  return {name, city, "单位", "100000", "地址", "13800000000", "010-1", "签名", "备注", "", "", ""};
}

bool unsure(QLineEdit* box) { return box->property("unsure").toBool(); }

}  // namespace

class RecognizePageTest : public MainWindowTest {
 protected:
  void paste(const QString& text) {
    auto* box = find<QPlainTextEdit>("recognizeEdit");
    box->setPlainText(text);
    box->setFocus();
  }
  // Ctrl+Enter in the paste box, as the user presses it.
  void pressCtrlEnter() {
    QTest::keyClick(find<QPlainTextEdit>("recognizeEdit"), Qt::Key_Return, Qt::ControlModifier);
  }
};

TEST_F(RecognizePageTest, APastedRecipientFillsTheBoxesAndIsStoredOnlyByAdding) {
  start();
  paste("收货人：张三\n手机号码：+86 138-0013-8000\n所在地区：浙江省 杭州市 西湖区\n详细地址：文三路478号华星大厦5楼");
  pressCtrlEnter();
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_EQ(edit("Edit10")->text(), "张三");
  EXPECT_EQ(edit("Edit15")->text(), "13800138000");
  EXPECT_EQ(edit("Edit11")->text(), "杭州");
  EXPECT_EQ(edit("Edit14")->text(), "浙江省杭州市西湖区文三路478号华星大厦5楼");
  for (const char* box : {"Edit10", "Edit11", "Edit14", "Edit15"}) EXPECT_FALSE(unsure(edit(box))) << box;
  EXPECT_TRUE(stored("inr").empty());

  type("Edit17", "茶叶");
  click("SpeedButton15");
  auto rows = stored("inr");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{"张三", "杭州", "", "", "浙江省杭州市西湖区文三路478号华星大厦5楼", "13800138000", "", "茶叶",
                          "", "", ""}));
  EXPECT_TRUE(edit("Edit10")->text().isEmpty());
}

TEST_F(RecognizePageTest, ADistrictSeveralCitiesShareIsMarkedUnlessTheSendersCityDecides) {
  // No sender: 鼓楼区 is in four cities, and the city box says it is a guess.
  start();
  edit("Edit16")->setText("留下的电话");  // adding: an earlier entry does not stay behind
  click("recognizeButton");
  EXPECT_EQ(messages(), QStringList{"请先把收件人信息粘贴到“智能识别”框里。"});
  paste("李四 13900139000 鼓楼区中山路1号");
  click("recognizeButton");
  EXPECT_EQ(edit("Edit10")->text(), "李四");
  EXPECT_TRUE(edit("Edit16")->text().isEmpty());
  EXPECT_FALSE(edit("Edit11")->text().isEmpty());
  EXPECT_TRUE(unsure(edit("Edit11")));
  EXPECT_EQ(edit("Edit11")->toolTip(), "识别不确定，请核对");
  EXPECT_FALSE(unsure(edit("Edit10")));
  // The user corrects it: the mark goes.
  edit("Edit11")->clear();
  type("Edit11", "福州");
  EXPECT_FALSE(unsure(edit("Edit11")));
}

TEST_F(RecognizePageTest, TheCurrentSendersCityDecidesASharedDistrict) {
  seed("outr", {sender("店", "南京")});
  start();
  paste("李四 13900139000 鼓楼区中山路1号");
  pressCtrlEnter();
  EXPECT_EQ(edit("Edit11")->text(), "南京");
  EXPECT_FALSE(unsure(edit("Edit11")));
  EXPECT_EQ(edit("Edit14")->text(), "江苏省南京市鼓楼区中山路1号");
}

TEST_F(RecognizePageTest, ChangingARowWritesWhatTheRecognizerFilledAndKeepsTheRest) {
  seed("inr", {{"甲", "城市", "单位", "100000", "旧地址", "111", "0571-1", "品名", "1", "", "备注"}});
  start();
  doubleClickRow("DBGridEh2", 0);
  paste("乙 13700137000");
  click("recognizeButton");
  EXPECT_EQ(edit("Edit16")->text(), "0571-1");  // not in the paste: left as it was
  EXPECT_TRUE(stored("inr")[0][0] == "甲");
  click("SpeedButton16");
  EXPECT_EQ(messages(), QStringList{"修改记录成功！"});
  EXPECT_EQ(stored("inr")[0], (Row{"乙", "城市", "单位", "100000", "旧地址", "13700137000", "0571-1", "品名", "1", "", "备注"}));
}

TEST_F(RecognizePageTest, SeveralRecipientsGoToTheImportedListAfterThePreview) {
  start();
  const QString two =
      "王五 15800158000 上海市浦东新区世纪大道100号\n\n"
      "赵六，18600186000，广东省深圳市南山区科技园南区1栋\r\n  \r\n";
  auto* page = window->recipientPage();

  // Cancelled: nothing anywhere, the paste stays for another try.
  int shown = 0;
  page->runPreview = [&](QDialog*) {
    ++shown;
    return int(QDialog::Rejected);
  };
  paste(two);
  pressCtrlEnter();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(stored("excel").empty());
  EXPECT_FALSE(find<QPlainTextEdit>("recognizeEdit")->toPlainText().isEmpty());

  page->runPreview = [&](QDialog* d) {
    auto* table = d->findChild<QTableWidget*>("previewTable");
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "王五");
    EXPECT_EQ(table->item(1, 3)->text(), "深圳");
    table->item(1, 0)->setText("赵六六");  // corrected in the preview
    return int(QDialog::Accepted);
  };
  pressCtrlEnter();
  EXPECT_EQ(messages(), QStringList{"已把 2 位收件人添加到导入列表。"});
  auto rows = stored("excel");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{"王五", "上海", "", "", "上海市浦东新区世纪大道100号", "15800158000", "", "", "", "", ""}));
  EXPECT_EQ(rows[1][0], "赵六六");
  EXPECT_EQ(rows[1][4], "广东省深圳市南山区科技园南区1栋");
  EXPECT_TRUE(stored("inr").empty());
  EXPECT_TRUE(edit("Edit10")->text().isEmpty());  // the boxes were not touched
  EXPECT_TRUE(find<QPlainTextEdit>("recognizeEdit")->toPlainText().isEmpty());
}
