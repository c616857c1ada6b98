// Every window of a shop's day on the smallest common laptop screen,
// 1366×768, as openbox frames it (tests/support/with-openbox.sh with
// SCREEN=1366x768x24): each window's frame within the screen's available
// area, each of its buttons whole inside it; message boxes wide enough for
// their title and without a maximise button; menus and dialogs in the main
// window's face and size; Qt's own buttons in Chinese.
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "printing/journal/JournalWindow.h"
#include "records/core/OrderImport.h"
#include "records/pages/DuplicatesDialog.h"
#include "records/pages/ImportSettings.h"
#include "records/pages/RecognizePreview.h"
#include "records/recognize/Recognizer.h"
#include "templates/designer/TemplateDesigner.h"
#include "templates/designer/TemplateManager.h"
#include "tests/gui/GuiFixture.h"
#include "tests/gui/WindowManagerProbe.h"

using namespace waybill;
using guitest::MainWindowTest;
using guitest::frameOf;
using guitest::xprop;

namespace {

// The frame as the window manager drew it, once it stands still.
QRect settledFrameOf(QWidget* w) {
  QRect last;
  for (int still = 0, i = 0; still < 6 && i < 200; ++i) {
    QTest::qWait(20);
    const QRect now = frameOf(w);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// `w` shown as its caller shows it, framed within the screen, and each of
// its shown buttons whole: not cut by the window nor by any box it sits in
// (a scrolled panel, a toolbar).
void expectFits(QWidget* w) {
  SCOPED_TRACE(w->objectName().toStdString());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const QRect frame = settledFrameOf(w);
  EXPECT_TRUE(available().contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
                                           << frame.height();
  int buttons = 0;
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    // A grid's corner button is no button the user reads.
    if (!b->isVisibleTo(w) || b->window() != w || (b->text().isEmpty() && b->icon().isNull())) continue;
    ++buttons;
    // A button in a panel that scrolls is in reach when the panel is: the
    // panel is held whole instead.
    QWidget* held = b;
    for (QWidget* p = b->parentWidget(); p && p != w; p = p->parentWidget())
      if (qobject_cast<QAbstractScrollArea*>(p)) held = p;
    QRect shown(held->mapTo(w, QPoint(0, 0)), held->size());
    for (QWidget* p = held->parentWidget(); p && p != w; p = p->parentWidget())
      shown &= QRect(p->mapTo(w, QPoint(0, 0)), p->size());
    shown &= w->rect();
    EXPECT_EQ(shown.size(), held->size()) << "button " << b->objectName().toStdString() << " “"
                                          << b->text().toStdString() << "” is cut";
  }
  EXPECT_GT(buttons, 0);
  w->hide();
}

void expectMainFace(QWidget* w, const QFont& face) {
  const QFontInfo seen(w->font()), want(face);
  EXPECT_EQ(seen.family(), want.family()) << w->objectName().toStdString();
  EXPECT_EQ(seen.pixelSize(), want.pixelSize()) << w->objectName().toStdString();
}

}  // namespace

class ScreenFit : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under with-openbox.sh";
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
  }
};

TEST_F(ScreenFit, EveryWindowFitsWithItsButtonsVisible) {
  env.helpFolder = SOURCE_DIR "/app/help";
  start();
  expectFits(window.get());

  const QString folder = dir.filePath("templates");
  QDir().mkpath(folder);
  std::vector<std::unique_ptr<QWidget>> windows;
  windows.emplace_back(new TemplateDesigner(folder, dialogs, window.get()));
  windows.emplace_back(new TemplateManager(folder, dialogs, window.get()));

  QFile csv(dir.filePath("orders.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("收货人,联系电话,收货地址,商品名称,数量,备注\n张伟,13800138000,浙江省杭州市西湖区文三路478号,茶叶,2,\n");
  csv.close();
  OrderFile orders;
  ASSERT_FALSE(OrderFile::open(csv.fileName(), {}, orders));
  const RememberedMappings remembered(dir.filePath("mappings.json"));
  windows.emplace_back(new ImportSettings(std::move(orders), remembered, window.get()));

  const QStringList columns = {"姓名", "城市", "收件单位", "邮编", "地址", "手机", "电话", "内件品名", "数量", "运单号", "备注"};
  std::vector<DuplicatesDialog::Group> groups = {{{0, 1}, 0}};
  windows.emplace_back(new DuplicatesDialog(columns, groups, [&](int row) {
    return std::vector<QString>{"张伟", "杭州", "", "", "浙江省杭州市西湖区文三路478号", "1380013800" + QString::number(row),
                                "", "", "", "", ""};
  }, window.get()));
  std::vector<RecognizedRecipient> pasted = {recognizeRecipient("张伟 13800138000 浙江省杭州市西湖区文三路478号", {}),
                                             recognizeRecipient("李娜 13912345678 上海市浦东新区世纪大道100号", {})};
  windows.emplace_back(new RecognizePreview(pasted, window.get()));
  for (auto& w : windows) expectFits(w.get());
  expectFits(window->journalWindow());
  window->openHelp();
  auto* help = window->findChild<QDialog*>("helpWindow");
  ASSERT_NE(help, nullptr);
  expectFits(help);
}

TEST_F(ScreenFit, MenusAndDialogsAreInTheMainWindowsFace) {
  start();
  // The face of the toolbar's captions and of the pages.
  const QFont face = window->button("SpeedButton1")->font();
  expectMainFace(edit("Edit10"), face);
  for (const char* menu : {"PopupMenu1", "PopupMenu3", "PopupMenu4", "PopupMenu8"}) expectMainFace(find<QMenu>(menu), face);
  const QString folder = dir.filePath("templates");
  QDir().mkpath(folder);
  TemplateManager manager(folder, dialogs, window.get());
  expectMainFace(&manager, face);
  TemplateDesigner designer(folder, dialogs, window.get());
  expectMainFace(&designer, face);
  expectMainFace(window->journalWindow(), face);
  // A message box the program shows, as the desktop shows it.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      seen = true;
      expectMainFace(box, face);
      box->close();
    }
  });
  ui::DesktopDialogs().message({"数据备份成功！", "提示", ui::Icon::kNone, ui::Buttons::kOk, {}});
  EXPECT_TRUE(seen);
}

// Message boxes as openbox frames them: as wide as their title needs, a
// close box and no maximise button, Qt's buttons in Chinese.
TEST_F(ScreenFit, MessageBoxesShowTheirWholeTitleWithoutAMaximiseButton) {
  start();
  struct Case {
    ui::Message message;
    QStringList buttons;
  } cases[] = {
      {{"数据备份成功！", "提示", ui::Icon::kNone, ui::Buttons::kOk, {}}, {"确定"}},
      {{"确定要删除选中的记录？", "提示", ui::Icon::kNone, ui::Buttons::kOkCancel, {}}, {"确定", "取消"}},
      {{"x", ui::programTitle() + " 出错了，请把这一行抄给我们", ui::Icon::kStop, ui::Buttons::kOk, {}}, {"确定"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.caption.toStdString());
    QRect frame;
    QString motif;
    int titleWidth = 0;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
      frame = settledFrameOf(box);
      motif = xprop(box, "_MOTIF_WM_HINTS");
      titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      box->close();
    });
    ui::DesktopDialogs().message(c.message);
    ASSERT_FALSE(frame.isNull()) << "no message box came up";
    EXPECT_EQ(buttons, c.buttons);
    // The title bar holds the title, the window menu's and the close box's
    // buttons: room for all three.
    EXPECT_GE(frame.width(), titleWidth + 100) << frame.width();
    EXPECT_TRUE(available().contains(frame));
    const QStringList hints = motif.split(',', Qt::SkipEmptyParts);
    ASSERT_GE(hints.size(), 3) << motif.toStdString();
    constexpr unsigned kFunctionMaximise = 1u << 4, kDecorAll = 1u << 0, kDecorMaximise = 1u << 6;
    EXPECT_FALSE(hints[1].trimmed().toUInt(nullptr, 16) & kFunctionMaximise) << motif.toStdString();
    EXPECT_FALSE(hints[2].trimmed().toUInt(nullptr, 16) & (kDecorAll | kDecorMaximise)) << motif.toStdString();
  }
}
