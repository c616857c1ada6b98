// The print windows: the template menus that open them, the shifts and the
// font of the layout adjustment, the batch windows' own snapshot.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>

#include "app/CourierTemplateMenu.h"
#include "platform/report/Output.h"
#include "platform/report/Units.h"
#include "sheets/windows/OffsetText.h"
#include "sheets/RecordSetSource.h"
#include "tests/support/ShortSettling.h"
#include "tests/gui/GuiFixture.h"
#include "templates/TemplateLibrary.h"
#include "tests/support/EmBox.h"
#include "tests/support/PdfTools.h"

using namespace guitest;
using namespace waybill;

TEST(OffsetText, ReadsSigned32BitDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"5", 5},         {"-3", -3},        {"+7", 7},          {" 7", 7},           {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},          {"2147483648", {}}, {"$FFFFFFFF", -1},   {"x80000000", INT32_MIN},
      {"0x10", 16},     {"0X1f", 31},      {"$7fffffff", 2147483647},               {"-$10", -16},
      {"7 ", {}},       {"1.5", {}},       {"", {}},           {"+", {}},           {"$", {}},
      {"0x", {}},       {"$123456789", {}}, {"abc", {}},       {"１２", {}},         {"- 5", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseOffset(QString::fromUtf8(c.text)), c.value) << "'" << c.text << "'";
  EXPECT_EQ(invalidOffsetMessage("1.5"), "'1.5' is not a valid integer value");
}

TEST(OffsetText, SaysTheTotalShiftInMillimetresOnPaper) {
  struct Case {
    QPoint shift;
    const char* text;
  } cases[] = {
      {{0, 0}, "当前偏移：无"},
      {{-3, 10}, "当前偏移：左 0.8 mm，下 2.6 mm"},  // 10 px: 2.646 mm
      {{12, 0}, "当前偏移：右 3.2 mm"},
      {{0, -4}, "当前偏移：上 1.1 mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(shiftSummary(c.shift), QString::fromUtf8(c.text));
}

TEST_F(MainWindowTest, EveryCourierEntryOpensItsWindowOnItsTemplate) {
  start();
  struct Menu {
    const char* name;
    PrintWindow* window;
  } menus[] = {{"PopupMenu1", window->TDdForm()}, {"PopupMenu2", window->TPdForm()},
               {"PopupMenu5", window->TEddForm()}, {"PopupMenu6", window->TPedForm()}};
  for (const Menu& m : menus) {
    std::vector<std::pair<QString, int>> opened;
    m.window->runModal = [&](QDialog* d) {
      auto* w = static_cast<PrintWindow*>(d);
      opened.emplace_back(w->windowTitle(), w->currentTemplate());
      EXPECT_EQ(w->frameGeometry().height() >= w->height(), true);
    };
    QMenu* menu = window->menu(m.name);
    // The couriers, then the shop's own templates (tested on their own).
    QList<QAction*> couriers = menu->actions();
    ASSERT_EQ(couriers.back()->text(), "自定义模板") << m.name;
    couriers.removeLast();
    std::vector<QAction*> leaves;
    for (QAction* a : couriers) {
      if (a->menu())
        for (QAction* b : a->menu()->actions()) leaves.push_back(b);
      else
        leaves.push_back(a);
    }
    ASSERT_EQ(leaves.size(), 36u) << m.name;
    EXPECT_EQ(couriers.size(), 23) << m.name;
    for (size_t i = 0; i < leaves.size(); ++i) {
      leaves[i]->trigger();
      int n = courierMenuOrder()[i];
      const WaybillTemplate& t = Catalogue::builtIn().get(m.window->kind(), n);
      ASSERT_EQ(opened.size(), i + 1);
      EXPECT_EQ(opened.back().second, n);
      EXPECT_EQ(opened.back().first, t.caption);
      int frame = m.window->frameGeometry().height() - m.window->geometry().height();
      // The menu's height holds the toolbar and the form; the foot is added below.
      EXPECT_EQ(m.window->height() + std::max(frame, 0), t.windowHeight + m.window->footHeight()) << n;
    }
  }
  // 申通 模板一 is template 14; 德邦 模板一 titles its window 德邦物流模板.
  EXPECT_EQ(courierMenuOrder()[1], 14);
  EXPECT_EQ(Catalogue::builtIn().get(PrintWindowKind::TDdForm, courierMenuOrder()[23]).caption, "德邦物流模板");
}

TEST_F(MainWindowTest, ShiftsMoveEveryItemOfEveryPageAndAccumulate) {
  start();
  PrintWindow* w = window->TPdForm();
  w->runModal = [](QDialog*) {};
  w->open("x", 1, 592);
  QLineEdit* vertical = w->findChild<QLineEdit*>("Edit1");
  vertical->setText("5");
  w->findChild<QToolButton*>("SpeedButton5")->click();
  w->findChild<QToolButton*>("SpeedButton5")->click();
  w->findChild<QLineEdit*>("Edit2")->setText("-3");
  w->findChild<QToolButton*>("SpeedButton6")->click();
  int items = 0;
  for (int n = 1; n <= 36; ++n) {
    const WaybillTemplate& t = w->templateOf(n);
    for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
      EXPECT_EQ(w->slotRect(n, i), t.fieldSlots[i].box.translated(-3, 10));
      ++items;
    }
    EXPECT_EQ(w->labelPosition(n), t.label + QPoint(-3, 10));
    ++items;
    // On paper: 10 px lower is 2.6458 mm.
    auto r = w->makeReport(n);
    EXPECT_NEAR(report::pxToMm(r->waybill()->box(0)->box.top()) - report::pxToMm(t.fieldSlots[0].box.top()), 2.6458, 0.0001);
  }
  EXPECT_EQ(items, 648 + 36);  // with memos and print boxes moving together: 1332 items
  EXPECT_EQ(w->memo(0)->geometry().topLeft(), w->slotRect(1, 0).topLeft() + QPoint(w->templateOf(1).screenOffset, 0));
  // Empty: nothing; not a number: the standard error box, nothing moves.
  vertical->clear();
  w->findChild<QToolButton*>("SpeedButton5")->click();
  vertical->setText("1.5");
  w->findChild<QToolButton*>("SpeedButton5")->click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "'1.5' is not a valid integer value.");
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kStop);
  EXPECT_EQ(w->slotRect(1, 0), w->templateOf(1).fieldSlots[0].box.translated(-3, 10));
  // Another window is not touched.
  EXPECT_EQ(window->TDdForm()->slotRect(1, 0), w->templateOf(1).fieldSlots[0].box);
}

TEST_F(MainWindowTest, AFontSetLeavesTheLargeCitySlotsAndTheLabelAlone) {
  start();
  PrintWindow* w = window->TDdForm();
  w->runModal = [](QDialog*) {};
  w->open("申通快递单模板", 2, 592);
  QFont chosen("黑体");
  chosen.setPixelSize(20);
  dialogs.fonts.push_back(chosen);
  w->findChild<QToolButton*>("SpeedButton1")->click();
  auto r = w->makeReport(2);
  EXPECT_EQ(w->memo(17)->memoFont().pixelSize(), 48);  // template 2, slot 18: the large city
  EXPECT_EQ(r->waybill()->box(17)->font.pixelSize(), 48);
  EXPECT_EQ(w->memo(0)->memoFont().pixelSize(), 20);
  EXPECT_EQ(r->waybill()->box(0)->font.family(), chosen.family());
  EXPECT_EQ(r->waybill()->brandingLabel()->font.pixelSize(), kBrandingFontPixels);
  // Cancelling the dialog changes nothing.
  w->findChild<QToolButton*>("SpeedButton1")->click();
  EXPECT_EQ(w->memo(0)->memoFont().pixelSize(), 20);
}

TEST_F(MainWindowTest, MemosFollowTheCurrentRowsAndBatchWindowsRequeryOnActivation) {
  seed("outr", {{"寄件人甲", "", "", "", "", "", "", "", "", "", "", ""}});
  seed("inr", {{"收件人一", "", "", "", "", "", "", "", "", "", ""}, {"收件人二", "", "", "", "", "", "", "", "", "", ""}});
  start();
  PrintWindow* single = window->TDdForm();
  single->runModal = [](QDialog*) {};
  single->open("EMS快递单模板", 1, 592);
  EXPECT_EQ(single->memo(0)->text(), "寄件人甲");  // S:姓名
  EXPECT_EQ(single->memo(6)->text(), "收件人一");  // R:姓名
  store->ADOQuery2()->setCurrentRow(1);
  EXPECT_EQ(single->memo(6)->text(), "收件人二");
  // A batch window reads its table when first opened, not at start.
  PrintWindow* batch = window->TPdForm();
  EXPECT_FALSE(batch->recipients()->isOpen());
  batch->runModal = [](QDialog*) {};
  batch->open("EMS快递单模板", 1, 592);
  EXPECT_EQ(batch->recipients()->rowCount(), 2);
  seed("inr", {{"收件人三", "", "", "", "", "", "", "", "", "", ""}});
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(batch, &activate);
  EXPECT_EQ(batch->recipients()->rowCount(), 3);
  EXPECT_EQ(batch->makeReport(1)->report().bandCount(), 1);  // no source until it prints
}

// With the main window and the batch windows sharing one copy of a table,
// each still shows what it read at its own last re-query: a recipient added
// on the recipient page reaches TPdForm at its next activation, and a search
// on the page narrows only the page.
TEST_F(MainWindowTest, ABatchWindowSharingTheTablePrintsItAsItStandsWhateverThePageShows) {
  testfiles::ShortSettling margin;
  auto settle = testfiles::ShortSettling::settle;
  seed("outr", {{"寄件人甲", "", "", "", "", "", "", "", "", "", "", ""}});
  seed("inr", {{"收件人一", "", "", "", "", "", "", "", "", "", ""}, {"收件人二", "", "", "", "", "", "", "", "", "", ""}});
  settle();
  start();
  PrintWindow* batch = window->TPdForm();
  batch->runModal = [](QDialog*) {};
  batch->open("EMS快递单模板", 1, 592);
  QEvent activate(QEvent::WindowActivate);
  EXPECT_EQ(batch->recipients()->rowCount(), 2);

  window->button("SpeedButton2")->click();  // 收件信息
  type("Edit10", "收件人三");
  click("SpeedButton15");  // 添加
  EXPECT_EQ(batch->recipients()->rowCount(), 2);
  QApplication::sendEvent(batch, &activate);
  EXPECT_EQ(batch->recipients()->rowCount(), 3);

  settle();
  click("SpeedButton20");  // 刷新
  type("Edit20", "二");
  click("SpeedButton19");  // 查询
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 1);
  QApplication::sendEvent(batch, &activate);
  ASSERT_EQ(batch->recipients()->rowCount(), 3);

  auto r = batch->makeReport(1);
  RecordSetSource source(batch->recipients());
  r->report().source = &source;
  const QString pdf = dir.filePath("batch.pdf");
  ASSERT_TRUE(report::writePdf(r->report(), pdf).isEmpty());
  EXPECT_EQ(pdftools::pageCount(pdf), 3);
  const QString text = pdftools::run("pdftotext", {pdf, "-"});
  for (const char* name : {"收件人一", "收件人二", "收件人三"}) EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
  EXPECT_EQ(store->ADOQuery2()->field("姓名"), "收件人二");
}

// A shop's own templates stand in "自定义模板" at the end of every courier
// menu, a damaged file named with its reason; one opens its print window like
// a built-in one, shows a grey sheet for its missing picture, and prints
// each field at its box.
TEST_F(MainWindowTest, TheShopsOwnTemplatesOpenFromEveryCourierMenuAndPrintAtTheirBoxes) {
  const QString own = dir.filePath("own");
  QDir().mkpath(own);
  auto write = [&](const char* name, const QByteArray& text) {
    QFile f(QDir(own).filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("a-broken.wbt", "waybill-template 1\ncaption 坏的\n");
  write("b-shop.wbt",
        "waybill-template 1\ncaption 我的顺丰\ncourier 顺丰\npage 2000 x 1000\nband 360 x 740\npicture missing.jpg\n"
        "label 400 300\nslot S 姓名 40 40 200 22\nslot R 地址 40 120 300 44\n");
  TemplateLibrary::instance().load(own);
  seed("outr", {{"Alice", "", "", "", "", "", "", "", "", "", "", ""}});
  seed("inr", {{"Bob", "", "", "", "Hangzhou Road", "", "", "", "", "", ""}});
  start();
  for (const char* name : {"PopupMenu1", "PopupMenu2", "PopupMenu5", "PopupMenu6"}) {
    QMenu* menu = window->menu(name)->findChild<QMenu*>("OwnTemplates");
    ASSERT_TRUE(menu) << name;
    // The two files, then the designer's and the manager's entries.
    ASSERT_EQ(menu->actions().size(), 5) << name;
    EXPECT_TRUE(menu->actions()[0]->text().startsWith("a-broken（已损坏：")) << menu->actions()[0]->text().toStdString();
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->text(), "我的顺丰");
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_EQ(menu->actions()[3]->text(), "新建模板…");
    EXPECT_EQ(menu->actions()[4]->text(), "管理模板…");
  }

  PrintWindow* w = window->TDdForm();
  w->runModal = [](QDialog*) {};
  window->menu("PopupMenu1")->findChild<QMenu*>("OwnTemplates")->actions()[1]->trigger();
  EXPECT_EQ(w->windowTitle(), "我的顺丰");
  ASSERT_EQ(w->currentTemplate(), kFirstUserTemplate);
  EXPECT_EQ(w->memo(0)->text(), "Alice");
  EXPECT_EQ(w->memo(1)->text(), "Hangzhou Road");
  // No picture: a grey sheet where the form would be.
  QImage shown = w->grab().toImage();
  const QPoint inside = w->memo(0)->parentWidget()->mapTo(w, QPoint(600, 250));
  EXPECT_EQ(shown.pixelColor(inside), QColor(0xC8, 0xC8, 0xC8));

  auto r = w->makeReport(kFirstUserTemplate);
  const QString pdf = dir.filePath("own.pdf");
  ASSERT_TRUE(report::writePdf(r->report(), pdf).isEmpty());
  EXPECT_TRUE(pdftools::run("pdfinfo", {pdf}).contains("566.929 x 283.465 pts")) << "200 x 100 mm";
  const double tolerancePt = 0.2 * 72 / 25.4;
  const WaybillTemplate& t = w->templateOf(kFirstUserTemplate);
  for (const auto& [text, slot] : {std::pair{QStringLiteral("Alice"), 0}, std::pair{QStringLiteral("Hangzhou"), 1}}) {
    const FieldSlot& s = t.fieldSlots[size_t(slot)];
    const double top = pdftools::emTopPx(slotFont(s, {}), s.box.top());
    bool placed = false;
    for (const pdftools::Word& word : pdftools::words(pdf))
      placed = placed || (word.text == text && std::abs(word.xMin - s.box.left() * 0.75) <= tolerancePt &&
                          std::abs(word.yMin - top * 0.75) <= tolerancePt);
    EXPECT_TRUE(placed) << text.toStdString();
  }
  // The windows go before the templates they show.
  window.reset();
  TemplateLibrary::instance().load(dir.filePath("none"));
}

// The font dialog opens on the fields' font.  A font too large for a box
// empties it on paper: the window names those fields, marks their memos,
// and "恢复默认字体" puts the template's own fonts back.  A font that fits
// changes nothing of that.
TEST_F(MainWindowTest, AFontWithoutRoomIsNamedAndMarkedUntilTheTemplatesFontsAreBack) {
  start();
  PrintWindow* w = window->TDdForm();
  w->runModal = [](QDialog*) {};
  w->open("EMS快递单模板", 1, 592);
  const WaybillTemplate& t = w->templateOf(1);
  QLabel* status = w->findChild<QLabel*>("statusLine");
  ASSERT_TRUE(status);
  auto crowdedMemos = [&] {
    std::vector<size_t> out;
    for (size_t i = 0; i < t.fieldSlots.size(); ++i)
      if (w->memo(i)->crowded()) out.push_back(i);
    return out;
  };
  w->findChild<QToolButton*>("SpeedButton1")->click();  // cancelled
  ASSERT_EQ(dialogs.fontsOffered.size(), 1u);
  EXPECT_EQ(dialogs.fontsOffered[0], slotFont(t.fieldSlots[0], {}));  // 宋体, 15 px

  struct Case {
    const char* family;
    bool fits;
  } cases[] = {{"宋体", true}, {"DejaVu Sans", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    QFont chosen(QString::fromUtf8(c.family));
    chosen.setPointSize(14);
    ASSERT_EQ(report::TextBox::lineFits(chosen, 0, 22), c.fits) << "a 22 px box, as most slots have";
    dialogs.fonts.push_back(chosen);
    w->findChild<QToolButton*>("SpeedButton1")->click();
    if (c.fits) {
      EXPECT_FALSE(status->text().contains("字体过大")) << status->text().toStdString();
      EXPECT_TRUE(crowdedMemos().empty());
      continue;
    }
    EXPECT_TRUE(status->text().startsWith("字体过大，这些栏目印不下：姓名、")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("、手机")) << status->text().toStdString();
    EXPECT_EQ("字体过大，这些栏目印不下：" + w->crowdedColumns(1).join("、"), status->text().section("；", 0, 0));
    // Every 22 px box, as most slots have, holds no line of it.
    for (size_t i = 0; i < t.fieldSlots.size(); ++i)
      if (t.fieldSlots[i].box.height() == 22) EXPECT_TRUE(w->memo(i)->crowded()) << i;
    EXPECT_TRUE(w->memo(0)->crowded());
    // Marked on screen: red where the memo stands.
    const QImage shown = w->grab().toImage();
    const QPoint corner = w->memo(0)->mapTo(w, QPoint(0, 0));
    EXPECT_GT(shown.pixelColor(corner).red(), 200);
    EXPECT_LT(shown.pixelColor(corner).green(), 60);
  }
  // The dialog opens on the font set.
  w->findChild<QToolButton*>("SpeedButton1")->click();
  EXPECT_EQ(dialogs.fontsOffered.back().family(), "DejaVu Sans");

  // The notice follows the window to another template.
  w->open("申通快递单模板", 2, 592);
  EXPECT_TRUE(status->text().startsWith("字体过大")) << status->text().toStdString();
  EXPECT_FALSE(w->memo(17)->crowded());  // the large city keeps its own font

  w->findChild<QToolButton*>("defaultFontButton")->click();
  EXPECT_EQ(status->text(), "当前偏移：无");
  EXPECT_TRUE(w->crowdedColumns(2).isEmpty());
  EXPECT_FALSE(w->memo(0)->crowded());
  auto r = w->makeReport(2);
  EXPECT_EQ(r->waybill()->box(0)->font, slotFont(w->templateOf(2).fieldSlots[0], {}));
  EXPECT_EQ(w->memo(0)->memoFont(), memoFont(w->templateOf(2).fieldSlots[0], {}));
  EXPECT_TRUE(dialogs.shown.empty());
}

// The offset boxes show the last number typed; the status line says where
// the clicks have taken the fields, and "归零" takes them back to their
// places, in a print window and in a label window alike.
TEST_F(MainWindowTest, TheStatusLineSaysTheShiftsTotalAndZeroPutsEveryItemBack) {
  start();
  PrintWindow* w = window->TPdForm();
  ThermalWindow* label = window->thermalWindows()[0];
  w->runModal = label->runModal = [](QDialog*) {};
  w->open("x", 1, 592);
  label->open("热敏快递单模板");
  auto status = [](QDialog* d) { return d->findChild<QLabel*>("statusLine")->text(); };
  auto press = [](QDialog* d, const char* box, const char* text, const char* ok) {
    d->findChild<QLineEdit*>(box)->setText(QString::fromUtf8(text));
    d->findChild<QToolButton*>(ok)->click();
  };
  EXPECT_EQ(status(w), "当前偏移：无");
  EXPECT_EQ(status(label), "当前偏移：无");

  press(w, "Edit1", "5", "SpeedButton5");
  press(w, "Edit1", "5", "SpeedButton5");
  press(w, "Edit2", "-3", "SpeedButton6");
  EXPECT_EQ(status(w), "当前偏移：左 0.8 mm，下 2.6 mm");
  EXPECT_EQ(w->findChild<QLineEdit*>("Edit1")->text(), "5");
  press(label, "Edit1", "-5", "SpeedButton3");
  press(label, "Edit2", "$A", "SpeedButton4");
  EXPECT_EQ(status(label), "当前偏移：右 2.6 mm，上 1.3 mm");
  EXPECT_EQ(status(w), "当前偏移：左 0.8 mm，下 2.6 mm") << "each window its own";

  w->findChild<QToolButton*>("zeroShiftButton")->click();
  EXPECT_EQ(status(w), "当前偏移：无");
  for (int n : {1, 9}) {
    const WaybillTemplate& t = w->templateOf(n);
    for (size_t i = 0; i < t.fieldSlots.size(); ++i) EXPECT_EQ(w->slotRect(n, i), t.fieldSlots[i].box);
    EXPECT_EQ(w->labelPosition(n), t.label);
    EXPECT_EQ(w->makeReport(n)->waybill()->box(0)->box, QRectF(t.fieldSlots[0].box));
  }
  EXPECT_EQ(w->memo(0)->geometry(), w->templateOf(1).fieldSlots[0].box.translated(w->templateOf(1).screenOffset, 0));
  // The next click starts from the places again.
  press(w, "Edit1", "5", "SpeedButton5");
  EXPECT_EQ(w->slotRect(1, 0), w->templateOf(1).fieldSlots[0].box.translated(0, 5));

  const QRect home = label->itemRect("DBMemo1");
  label->findChild<QToolButton*>("zeroShiftButton")->click();
  EXPECT_EQ(label->shift(), QPoint());
  EXPECT_EQ(label->itemRect("DBMemo1"), home.translated(-10, 5));
  EXPECT_EQ(label->memo(1)->geometry(), label->itemRect("DBMemo1"));
  EXPECT_EQ(status(label), "当前偏移：无");
  EXPECT_TRUE(dialogs.shown.empty());
}
