// "查找重复" on the recipient and import pages, and one recipient's orders
// merged into one parcel on import: driven through the window on a real
// data.mdb and a real .xlsx written by openpyxl, the rows checked in the
// file and after opening it again.
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include "records/pages/DuplicatesDialog.h"
#include "records/pages/ImportPage.h"
#include "records/pages/RecipientPage.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;
using pdftools::run;

namespace {

Row recipient(const std::string& name, const std::string& address, const std::string& mobile,
              const std::string& company = "", const std::string& postcode = "") {
  return {name, "", company, postcode, address, mobile, "", "", "", "", ""};
}

std::vector<std::string> names(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r[0] + "/" + r[4]);
  return out;
}

}  // namespace

class DuplicatesTest : public MainWindowTest {
 protected:
  // The dialog as the page showed it: its groups' rows (as "row:mark") and
  // what the test did in it.
  std::vector<QStringList> shown;
  // Both pages have a button of that name: the page's own.
  void findOn(RecordPage* page) {
    auto* b = page->findChild<QPushButton*>("findDuplicatesButton");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "查找重复");
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void answerDialog(RecordPage* page, const std::function<void(DuplicatesDialog&)>& act, bool accept = true) {
    page->runDuplicates = [this, act, accept](QDialog* d) {
      auto* dialog = qobject_cast<DuplicatesDialog*>(d);
      EXPECT_TRUE(dialog);
      if (!dialog) return int(QDialog::Rejected);
      EXPECT_EQ(dialog->windowTitle(), "查找重复");
      act(*dialog);
      shown.clear();
      QTreeWidget* tree = dialog->findChild<QTreeWidget*>("groupTree");
      for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
          rows << tree->topLevelItem(g)->child(i)->text(0) + ":" + tree->topLevelItem(g)->child(i)->text(1);
        shown.push_back(rows);
      }
      return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
  }
};

TEST_F(DuplicatesTest, TheRecipientPageKeepsTheChosenRowOfEachGroupAndLeavesTheRestAlone) {
  seed("inr", {
                  recipient("张三", "杭州市西湖区文三路1号", "13800138000"),
                  recipient("李四", "宁波市海曙区中山路2号", "13900139000"),
                  recipient("张三", "浙江省杭州市西湖区文三路1号", "", "晨帆", "310012"),  // the most complete
                  recipient("王五", "广州市天河区体育西路3号", "13700137000"),
                  recipient("王小五", "广州天河区体育西路5号", "+86 137-0013-7000"),
                  recipient("赵六", "北京市朝阳区建国路88号", "13600136000"),
                  recipient("张三", "杭州西湖区文三路1号", "13800138000-1234"),  // another number: same by address
              });
  start();
  auto* page = window->findChild<RecipientPage*>("recipientPage");
  ASSERT_TRUE(page);

  // Cancelled in the dialog: nothing is asked or deleted.
  answerDialog(page, [](DuplicatesDialog&) {}, false);
  findOn(page);
  EXPECT_EQ(messages(), QStringList{});
  EXPECT_EQ(stored("inr").size(), 7u);

  int proposed = -1;
  answerDialog(page, [&](DuplicatesDialog& d) {
    ASSERT_EQ(d.groupCount(), 2);
    proposed = d.kept(0);
    // The user keeps the first 张三 instead, with a click on his row.
    d.show();
    QTreeWidgetItem* first = d.tree()->topLevelItem(0)->child(0);
    QTest::mouseClick(d.tree()->viewport(), Qt::LeftButton, {}, d.tree()->visualItemRect(first).center());
    EXPECT_EQ(d.kept(0), 0);
    d.setHandled(1, false);  // and leaves 王五 alone
  });
  // Asked once more; cancelled there, nothing goes.
  dialogs.answers.push_back(ui::Answer::kCancel);
  findOn(page);
  EXPECT_EQ(messages(), QStringList{"确定要删除这 2 条重复的记录？每组只保留选定的一条。"});
  EXPECT_EQ(proposed, 1);
  EXPECT_EQ(shown, (std::vector<QStringList>{{"第 1 行:✔ 保留", "第 3 行:删除", "第 7 行:删除"},
                                             {"第 4 行:✔ 保留", "第 5 行:"}}));
  EXPECT_EQ(stored("inr").size(), 7u);

  findOn(page);
  EXPECT_EQ(messages(), (QStringList{"确定要删除这 2 条重复的记录？每组只保留选定的一条。", "已删除 2 条重复的记录。"}));
  const std::vector<std::string> left = {"张三/杭州市西湖区文三路1号", "李四/宁波市海曙区中山路2号",
                                         "王五/广州市天河区体育西路3号", "王小五/广州天河区体育西路5号",
                                         "赵六/北京市朝阳区建国路88号"};
  EXPECT_EQ(names(stored("inr")), left);
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 5);
  EXPECT_EQ(find<RecordGrid>("DBGridEh2")->model()->rowCount(), 5);

  // Opened again, the file holds the same; 王五's group is still found.
  window.reset();
  store.reset();
  start();
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 5);
  page = window->findChild<RecipientPage*>("recipientPage");
  answerDialog(page, [](DuplicatesDialog& d) { EXPECT_EQ(d.groupCount(), 1); }, false);
  findOn(page);
  EXPECT_EQ(shown, (std::vector<QStringList>{{"第 3 行:✔ 保留", "第 4 行:删除"}}));
}

TEST_F(DuplicatesTest, ListsWithoutDuplicatesSaySoAndShowNoDialog) {
  seed("inr", {recipient("张三", "杭州市西湖区文三路1号", "13800138000-1234"),
               recipient("李四", "杭州市西湖区文三路1号", "13800138000-5678"), recipient("", "", ""), recipient("", "", "")});
  start();
  auto* page = window->findChild<RecipientPage*>("recipientPage");
  int opened = 0;
  page->runDuplicates = [&](QDialog*) { return ++opened, int(QDialog::Rejected); };
  findOn(page);
  EXPECT_EQ(messages(), QStringList{"没有找到重复的记录。"});
  EXPECT_EQ(opened, 0);
  // An empty list too.
  window->button("SpeedButton5")->click();
  window->importPage()->runDuplicates = page->runDuplicates;
  findOn(window->importPage());
  EXPECT_EQ(messages(), QStringList{"没有找到重复的记录。"});
  EXPECT_EQ(opened, 0);
}

// A platform's export, written by openpyxl: 张三 ordered three times (his
// mobile written two ways, once only his name and address alike), 李四 once.
TEST_F(DuplicatesTest, AnImportAsksWhetherOneRecipientsOrdersGoAsOneParcel) {
  const QString xlsx = dir.filePath("orders.xlsx");
  const QString script = QStringLiteral(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active\n"
      "ws.append(['订单编号', '收货人姓名', '联系手机', '收货地址', '宝贝标题', '宝贝总数量', '买家留言'])\n"
      "ws.append(['1001', '张三', '13800138000', '浙江省杭州市西湖区文三路1号', 'T恤', 2, '周末送'])\n"
      "ws.append(['1002', '李四', '13900139000', '宁波市海曙区中山路2号', '袜子', 1, None])\n"
      "ws.append(['1003', '张三', '+86 138 0013 8000', '浙江省杭州市西湖区文三路1号', '帽子', None, None])\n"
      "ws.append(['1004', '张 三', None, '杭州西湖区文三路1号', 'T恤', 3, '包装好'])\n"
      "wb.save(sys.argv[1])\n");
  run("/usr/bin/python3", {"-c", script, xlsx});
  ASSERT_TRUE(QFileInfo::exists(xlsx));
  start();
  ImportPage* page = window->importPage();
  page->setRememberedMappings(dir.filePath("mappings.json"));
  page->runSettings = [](QDialog*) { return int(QDialog::Accepted); };
  auto importIt = [&] {
    window->button("SpeedButton5")->click();
    edit("Edit22")->setText(xlsx);
    click("SpeedButton22");
  };
  const QString question =
      "文件中有 3 条订单是 1 位收件人的（手机相同，或姓名和地址相同），合并为 1 个包裹？\n"
      "合并后数量相加，内件品名和备注连在一起，其余各项取第一条订单的。";

  dialogs.answers.push_back(ui::Answer::kOk);
  importIt();
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.front().buttonTexts, (QStringList{"合并", "逐条导入", "取消"}));
  EXPECT_EQ(messages(), (QStringList{question, "批量导入EXCEL成功！"}));
  std::vector<Row> rows = stored("excel");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{"张三", "杭州", "", "", "浙江省杭州市西湖区文三路1号", "13800138000", "", "T恤、帽子", "6", "",
                          "订单编号:1001,1003,1004 周末送；包装好"}));
  EXPECT_EQ(rows[1][0], "李四");
  EXPECT_EQ(rows[1][8], "1");
  EXPECT_EQ(store->ADOQuery3()->rowCount(), 2);

  // Cancelled at the question: the list stays as it was.
  dialogs.answers.push_back(ui::Answer::kCancel);
  importIt();
  EXPECT_EQ(messages(), QStringList{question});
  EXPECT_EQ(stored("excel"), rows);

  // Order by order, as the file has them; then 查找重复 on the import page
  // finds the three and keeps the one the user picks.
  dialogs.answers.push_back(ui::Answer::kNo);
  importIt();
  EXPECT_EQ(messages(), (QStringList{question, "批量导入EXCEL成功！"}));
  ASSERT_EQ(stored("excel").size(), 4u);
  answerDialog(page, [](DuplicatesDialog& d) {
    ASSERT_EQ(d.groupCount(), 1);
    d.keep(0, 2);
  });
  findOn(page);
  EXPECT_EQ(messages(), (QStringList{"确定要删除这 2 条重复的记录？每组只保留选定的一条。", "已删除 2 条重复的记录。"}));
  rows = stored("excel");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "李四");
  EXPECT_EQ(rows[1][0], "张 三");
  EXPECT_EQ(rows[1][8], "3");
}
