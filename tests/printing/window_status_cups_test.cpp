// What the print windows tell and ask around a print, over the real
// cups-pdf queue: a font without room asks before the sheets go out.
#include <QToolButton>

#include "printing/PrintWindow.h"
#include "sheets/PrintJournal.h"
#include "tests/printing/CupsWindowTest.h"
#include "tests/support/CupsPdf.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;

class WindowStatusCups : public CupsWindowTest {
 protected:
  void SetUp() override {
    CupsWindowTest::SetUp();
    if (IsSkipped()) return;
    seed("inr", {{"张伟", "杭州", "", "", "杭州市西湖区文三路478号", "13800138000", "", "茶叶", "1", "", ""},
                 {"李娜", "上海", "", "", "上海市浦东新区世纪大道100号", "13912345678", "", "书籍", "2", "", ""},
                 {"王强", "北京", "", "", "北京市朝阳区建国路88号", "13700001111", "", "衣服", "3", "", ""}});
    start();
    w = window->TPdForm();
    const WaybillTemplate& t = w->templateOf(9);
    w->runModal = [](QDialog*) {};
    w->open(t.caption, 9, t.windowHeight);
  }
  size_t journalled() { return PrintJournal::shared()->entries({}).size(); }
  PrintWindow* w = nullptr;
};

TEST_F(WindowStatusCups, AFontWithoutRoomAsksBeforeTheSheetsGoOut) {
  QFont big("DejaVu Sans");
  big.setPointSize(14);
  dialogs.fonts.push_back(big);
  w->findChild<QToolButton*>("SpeedButton1")->click();
  ASSERT_FALSE(w->crowdedColumns(9).isEmpty());
  pdftools::CupsPdfWatch watch;

  // Cancelled, from "直接打印" and from a range of the batch: nothing
  // printed, nothing journalled.
  dialogs.answers = {ui::Answer::kCancel};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  dialogs.answers = {ui::Answer::kCancel};
  w->printRows(1, 2);
  QStringList asked = messages();
  ASSERT_EQ(asked.size(), 2);
  for (const QString& question : asked)
    EXPECT_TRUE(question.startsWith("字体过大，这些栏目印不下：" + w->crowdedColumns(9).join("、"))) << question.toStdString();
  EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::kOkCancel);
  EXPECT_EQ(journalled(), 0u);

  // Agreed: the batch prints, its three sheets journalled.
  dialogs.answers = {ui::Answer::kOk};
  w->findChild<QToolButton*>("SpeedButton2")->click();
  EXPECT_EQ(messages().size(), 1);
  const QString first = watch.awaitOne();
  ASSERT_FALSE(first.isEmpty()) << "cups-pdf wrote nothing";
  EXPECT_EQ(pdftools::pageCount(first), 3) << "the first job the queue saw is the one agreed to";
  EXPECT_EQ(journalled(), 3u);

  // The template's own fonts back: no question.
  w->findChild<QToolButton*>("defaultFontButton")->click();
  w->printRows(2, 2);
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_EQ(journalled(), 4u);
}
