// The designer "模板设计", driven through its widgets as a user would: a
// photographed form calibrated by two clicks, boxes placed with the keys
// and the mouse, saved, and printed after a restart where they were drawn;
// undo and redo of every change of a box; a copy of a built-in template;
// and what bad input leaves.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSpinBox>
#include <QUndoStack>
#include <cmath>
#include <functional>

#include "platform/report/Output.h"
#include "sheets/WaybillReport.h"
#include "templates/TemplateFile.h"
#include "templates/designer/Calibration.h"
#include "templates/designer/TemplateDesigner.h"
#include "templates/designer/TestSheet.h"
#include "tests/support/EmBox.h"
#include "tests/support/PdfTools.h"
#include "tests/templates/DesignerFixture.h"

using namespace designertest;
using namespace waybill;

namespace {

// 0.2 mm in PDF points.
constexpr double kTolerancePt = 0.2 * 72 / 25.4;

QPoint onView(TemplateDesigner* d, QPointF scenePos) { return d->view()->mapFromScene(scenePos); }

void dragOnView(TemplateDesigner* d, QPoint from, QPoint to) {
  QWidget* vp = d->view()->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, from);
  QTest::mouseMove(vp, from + (to - from) / 2);
  QTest::mouseMove(vp, to);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
}

void keys(TemplateDesigner* d, Qt::Key key, int times, Qt::KeyboardModifiers mods = {}) {
  for (int i = 0; i < times; ++i) QTest::keyClick(d->view(), key, mods);
}

// Chooses the role and column of the next box and adds it.
void addBox(TemplateDesigner* d, int role, const char* column, int charHeight = 15) {
  auto* roles = d->findChild<QComboBox*>("RoleBox");
  roles->setCurrentIndex(role);
  auto* columns = d->findChild<QComboBox*>("ColumnBox");
  columns->setCurrentIndex(columns->findText(QString::fromUtf8(column)));
  ASSERT_GE(columns->currentIndex(), 0) << column;
  auto* height = d->findChild<QSpinBox*>("CharHeight");
  height->setValue(charHeight);
  press(d, "AddBox");
}

// Where `text` prints in the PDF, unless its first line's em box stands at
// slot `s`'s top-left within 0.2 mm: empty when it does.  The text layer
// may give a character by a look-alike (手 as the radical ⼿), which NFKC
// folds back.
std::string misplaced(const QString& pdf, const QString& text, const FieldSlot& s) {
  const double top = pdftools::emTopPx(slotFont(s, {}), s.box.top());
  std::string found;
  for (pdftools::Word w : pdftools::words(pdf)) {
    w.text = w.text.normalized(QString::NormalizationForm_KC);
    if (w.text == text.normalized(QString::NormalizationForm_KC) && std::abs(w.xMin - s.box.left() * 0.75) <= kTolerancePt &&
        std::abs(w.yMin - top * 0.75) <= kTolerancePt)
      return {};
    if (w.text.contains(text.right(2)))
      found += QStringLiteral(" '%1' at %2,%3;").arg(w.text).arg(w.xMin).arg(w.yMin).toStdString();
  }
  return QStringLiteral("%1 wanted at %2,%3 pt, found").arg(text).arg(s.box.left() * 0.75).arg(top * 0.75).toStdString() +
         found;
}

}  // namespace

TEST_F(DesignerTest, APhotographedFormCalibratedAndFittedWithFourBoxesPrintsThemWhereTheyWereDrawn) {
  // The sender's name and mobile, the recipient's name and address.
  seed("outr", {{"Alice", "", "", "", "", "13812345678", "", "", "", "", "", ""}});
  seed("inr", {{"Bob", "", "", "", "Hangzhou", "", "", "", "", "", ""}});
  start();
  // The photo: 7 px to the mm, crosses 100 mm apart, and a square 50 mm
  // right of and below the first cross.
  const QString photo = drawPicture(dir.filePath("form.png"), QSize(1800, 1100), "PNG", [](QPainter& p) {
    p.setPen(QPen(Qt::black, 3));
    for (QPoint c : {QPoint(200, 150), QPoint(900, 150)}) {
      p.drawLine(c - QPoint(30, 0), c + QPoint(30, 0));
      p.drawLine(c - QPoint(0, 30), c + QPoint(0, 30));
    }
    p.fillRect(QRect(540, 490, 20, 20), Qt::black);
  });

  // "新建模板…" at the end of the first courier menu's "自定义模板".
  EXPECT_EQ(ownEntries("PopupMenu1"), QStringList({"（还没有自定义模板）", "--", "新建模板…", "管理模板…"}));
  TemplateDesigner* d = nullptr;
  window->runTemplateWindow = [&](QDialog* dialog) {
    d = qobject_cast<TemplateDesigner*>(dialog);
    dialog->show();
  };
  ownMenu("PopupMenu1")->findChild<QAction*>("NewTemplate")->trigger();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "模板设计");
  QApplication::processEvents();

  // 1. The picture, and its paper: 230 x 127 mm.
  dialogs.fileNames = {photo};
  press(d, "ChoosePicture");
  EXPECT_EQ(dialogs.fileDialogTitles.back(), "选择表单的图片");
  ASSERT_FALSE(d->picture().isNull());
  typeInto(child<QDoubleSpinBox>(d, "PaperWidth"), "230");
  typeInto(child<QDoubleSpinBox>(d, "PaperHeight"), "127");
  ASSERT_EQ(d->sheetSize(), QSize(869, 480));

  // 2. Two clicks on the crosses, their distance and the first one's place.
  press(d, "MarkButton");
  for (QPointF cross : {QPointF(200, 150), QPointF(900, 150)})
    QTest::mouseClick(d->view()->viewport(), Qt::LeftButton, {}, onView(d, d->pictureTransform().map(cross)));
  typeInto(child<QDoubleSpinBox>(d, "CalibrationDistance"), "100");
  typeInto(child<QDoubleSpinBox>(d, "CalibrationX"), "15");
  typeInto(child<QDoubleSpinBox>(d, "CalibrationY"), "12");
  press(d, "ApplyCalibration");
  // A click lands on a whole pixel of the screen: about 2 px of the photo.
  const struct {
    QPointF photo, mm;
  } landmarks[] = {{{200, 150}, {15, 12}}, {{900, 150}, {115, 12}}, {{550, 500}, {65, 62}}};
  for (const auto& l : landmarks) {
    const QPointF at = d->pictureTransform().map(l.photo);
    EXPECT_NEAR(at.x(), mmToLayoutPx(l.mm.x()), 1.5) << l.mm.x();
    EXPECT_NEAR(at.y(), mmToLayoutPx(l.mm.y()), 1.5) << l.mm.y();
  }

  // 3. Four boxes.  The sender's name by keys: 10 px steps with Shift, then 1 px.
  addBox(d, 0, "姓名");
  const QRect name0 = d->fieldSlots().back().box;
  keys(d, Qt::Key_Right, 10, Qt::ShiftModifier);
  keys(d, Qt::Key_Down, 5, Qt::ShiftModifier);
  keys(d, Qt::Key_Right, 3);
  keys(d, Qt::Key_Down, 2);
  keys(d, Qt::Key_Up, 1);
  EXPECT_EQ(d->fieldSlots()[0].box, name0.translated(103, 51));
  // The sender's mobile dragged by its middle.
  addBox(d, 0, "手机");
  const QRect mobile0 = d->fieldSlots().back().box;
  dragOnView(d, onView(d, QRectF(mobile0).center()), onView(d, QRectF(mobile0).center()) + QPoint(320, 60));
  EXPECT_EQ(d->fieldSlots()[1].box, mobile0.translated(320, 60));
  // The recipient's name dragged, then sized by its bottom-right corner.
  addBox(d, 1, "姓名");
  const QRect name1 = d->fieldSlots().back().box;
  dragOnView(d, onView(d, QRectF(name1).center()), onView(d, QRectF(name1).center()) + QPoint(80, 200));
  const QRect moved = d->fieldSlots()[2].box;
  EXPECT_EQ(moved, name1.translated(80, 200));
  dragOnView(d, onView(d, QPointF(moved.left() + moved.width() - 1, moved.top() + moved.height() - 1)),
             onView(d, QPointF(moved.left() + moved.width() - 1, moved.top() + moved.height() - 1)) + QPoint(40, 6));
  EXPECT_EQ(d->fieldSlots()[2].box, QRect(moved.topLeft(), moved.size() + QSize(40, 6)));
  // The recipient's address in 20 px characters, by the mouse and the keys.
  addBox(d, 1, "地址", 20);
  const QRect address0 = d->fieldSlots().back().box;
  dragOnView(d, onView(d, QRectF(address0).center()), onView(d, QRectF(address0).center()) + QPoint(400, 250));
  keys(d, Qt::Key_Left, 2);
  EXPECT_EQ(d->fieldSlots()[3].box, address0.translated(398, 250));
  EXPECT_EQ(d->fieldSlots()[3].fontPixels, 20);

  // "测试打印" through the report, to a PDF: each box's column name at its box.
  const QString sheet = dir.filePath("test-sheet.pdf");
  ASSERT_TRUE(report::writePdf(*d->testPrintReport(), sheet).isEmpty());
  EXPECT_TRUE(pdftools::run("pdfinfo", {sheet}).contains("651.969 x 360 pts")) << "230 x 127 mm";
  for (const FieldSlot& s : d->fieldSlots())
    EXPECT_EQ(misplaced(sheet, (s.role == Role::kSender ? "寄：" : "收：") + s.column, s), "");

  // 4. Saved under its caption and courier.
  typeInto(child<QLineEdit>(d, "CaptionEdit"), "我的中通");
  child<QComboBox>(d, "CourierBox")->setEditText("中通");
  const std::vector<FieldSlot> designed = d->fieldSlots();
  press(d, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"模板“我的中通”已保存。四个打印窗口的“自定义模板”菜单里都能打开它。"}));
  EXPECT_EQ(d->savedPath(), QDir(folder).filePath("我的中通.wbt"));
  // The picture beside it: the sheet's size, the form where it lies on paper.
  QImage saved(QDir(folder).filePath("我的中通.jpg"));
  ASSERT_EQ(saved.size(), QSize(869, 480));
  for (const auto& l : landmarks) {
    const QPoint at(int(std::lround(mmToLayoutPx(l.mm.x()))), int(std::lround(mmToLayoutPx(l.mm.y()))));
    EXPECT_LT(qGray(saved.pixel(at)), 100) << l.mm.x() << "," << l.mm.y();
  }

  // In all four windows' menus at once, and open in the print window.
  for (const char* name : {"PopupMenu1", "PopupMenu2", "PopupMenu5", "PopupMenu6"})
    EXPECT_EQ(ownEntries(name), QStringList({"我的中通", "--", "新建模板…", "管理模板…"})) << name;
  d->close();
  PrintWindow* w = window->TDdForm();
  w->runModal = [](QDialog*) {};
  ownMenu("PopupMenu1")->actions()[0]->trigger();
  EXPECT_EQ(w->windowTitle(), "我的中通");
  ASSERT_EQ(w->currentTemplate(), kFirstUserTemplate);
  EXPECT_EQ(w->memo(0)->text(), "Alice");
  EXPECT_EQ(w->memo(3)->text(), "Hangzhou");

  // After a restart: `waybill print` reads the folder afresh and prints each
  // field within 0.2 mm of the box it was drawn in.
  window.reset();
  store.reset();
  TemplateLibrary::instance().load(folder);
  ASSERT_TRUE(TemplateLibrary::instance().has(kFirstUserTemplate));
  const QString pdf = dir.filePath("printed.pdf");
  QProcess waybill;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  waybill.setProcessEnvironment(env);
  waybill.start(WAYBILL, {"print", "--window", "TDdForm", "--template", "101", "--pdf", pdf, "--db", dbPath});
  ASSERT_TRUE(waybill.waitForFinished(60000));
  ASSERT_EQ(waybill.exitCode(), 0) << waybill.readAllStandardError().toStdString();
  EXPECT_TRUE(pdftools::run("pdfinfo", {pdf}).contains("651.969 x 360 pts"));
  const QString texts[] = {"Alice", "13812345678", "Bob", "Hangzhou"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(misplaced(pdf, texts[i], designed[i]), "");
}

TEST_F(DesignerTest, EveryChangeOfABoxIsUndoneAndRedone) {
  TemplateDesigner d(folder, dialogs);
  d.show();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &d) << "Ctrl+Z and Ctrl+Y need the window active";
  auto corner = [&](int i) {
    const QRect r = d.fieldSlots()[size_t(i)].box;
    return onView(&d, QPointF(r.left() + r.width() - 1, r.top() + r.height() - 1));
  };
  auto middle = [&](int i) { return onView(&d, QRectF(d.fieldSlots()[size_t(i)].box).center()); };
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"add", [&] { addBox(&d, 1, "地址"); }},
      {"add another", [&] { addBox(&d, 0, "邮编"); }},
      {"move by the mouse", [&] { dragOnView(&d, middle(0), middle(0) + QPoint(150, 90)); }},
      {"move by the keys", [&] { keys(&d, Qt::Key_Down, 1, Qt::ShiftModifier); }},
      {"resize", [&] { dragOnView(&d, corner(0), corner(0) + QPoint(-60, 25)); }},
      {"change the column", [&] {
         child<QComboBox>(&d, "ColumnBox")->setCurrentIndex(0);
         press(&d, "ApplyToSelected");
       }},
      {"delete by the key", [&] { QTest::keyClick(d.view(), Qt::Key_Delete); }},
      {"delete by the button", [&] {
         QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, middle(0));
         press(&d, "DeleteBox");
       }},
  };
  auto state = [&] {
    std::vector<std::pair<QRect, QString>> out;
    for (const FieldSlot& s : d.fieldSlots()) out.emplace_back(s.box, sampleText(s));
    return out;
  };
  for (const Step& step : steps) {
    const auto before = state();
    step.act();
    const auto after = state();
    ASSERT_NE(after, before) << step.what;
    press(&d, "UndoButton");
    EXPECT_EQ(state(), before) << step.what << ": undone by the button";
    press(&d, "RedoButton");
    EXPECT_EQ(state(), after) << step.what << ": redone by the button";
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state(), before) << step.what << ": undone by Ctrl+Z";
    QTest::keyClick(d.view(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(state(), after) << step.what << ": redone by Ctrl+Y";
  }
  EXPECT_TRUE(d.fieldSlots().empty());
  // Back to the start: every step undone in turn.
  for (size_t i = 0; i < std::size(steps); ++i) d.undoStack()->undo();
  EXPECT_TRUE(d.fieldSlots().empty());
  EXPECT_FALSE(d.undoStack()->canUndo());
}

TEST_F(DesignerTest, ACopyOfABuiltInTemplateKeepsItsBoxesPaperAndForm) {
  start();
  TemplateDesigner* d = nullptr;
  window->runTemplateWindow = [&](QDialog* dialog) {
    d = qobject_cast<TemplateDesigner*>(dialog);
    dialog->show();
  };
  ownMenu("PopupMenu2")->findChild<QAction*>("NewTemplate")->trigger();
  ASSERT_NE(d, nullptr);
  // Template 1 is the first after the blank form.
  auto* builtIn = child<QComboBox>(d, "BuiltInBox");
  builtIn->setFocus();
  QTest::keyClick(builtIn, Qt::Key_Down);
  const WaybillTemplate& one = Catalogue::builtIn().get(PrintWindowKind::TDdForm, 1);
  ASSERT_EQ(d->fieldSlots().size(), one.fieldSlots.size());
  // Its drawn form, as the print window shows it.
  EXPECT_FALSE(d->picture().isNull());
  typeInto(child<QLineEdit>(d, "CaptionEdit"), "EMS 自己的");
  press(d, "SaveButton");
  d->close();
  ASSERT_TRUE(TemplateLibrary::instance().has(kFirstUserTemplate));
  const WaybillTemplate& copy = TemplateLibrary::instance().get(PrintWindowKind::TPdForm, kFirstUserTemplate);
  EXPECT_EQ(copy.caption, "EMS 自己的");
  EXPECT_EQ(copy.courier, "EMS");
  EXPECT_EQ(copy.paperTenthMm(), one.paperTenthMm());
  for (size_t i = 0; i < one.fieldSlots.size(); ++i) {
    EXPECT_EQ(copy.fieldSlots[i].box, one.fieldSlots[i].box) << i;
    EXPECT_EQ(copy.fieldSlots[i].column, one.fieldSlots[i].column) << i;
    EXPECT_EQ(copy.fieldSlots[i].fontPixels, one.fieldSlots[i].fontPixels) << i;
  }
  EXPECT_EQ(copy.label, one.label);
  EXPECT_EQ(QImage(copy.pictureFile).size(), QSize(copy.bandWidth, copy.bandHeight));
  // The file has no space in its name, but the caption keeps its own.
  EXPECT_EQ(QFileInfo(copy.pictureFile).fileName(), "EMS_自己的.jpg");
}

TEST_F(DesignerTest, BadInputIsRefusedWithAMessageAndAMissingPictureShowsAGreySheet) {
  TemplateDesigner d(folder, dialogs);
  d.show();
  // Files that are no picture the designer takes: the design stays as it was.
  QFile text(dir.filePath("notes.png"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("just text, named like a picture");
  text.close();
  const QString bmp = dir.filePath("form.bmp");
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(bmp, "BMP"));
  QFile cut(drawPicture(dir.filePath("cut.png"), QSize(400, 300), "PNG", [](QPainter& p) { p.drawEllipse(10, 10, 300, 200); }));
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  cut.close();
  const struct {
    QString file;
    const char* message;
  } cases[] = {
      {dir.filePath("notes.png"), "“notes.png”不是 JPEG 或 PNG 图片。"},
      {bmp, "“form.bmp”不是 JPEG 或 PNG 图片。"},
      {dir.filePath("missing.jpg"), "找不到图片“missing.jpg”。"},
      {cut.fileName(), "无法读取图片“cut.png”："},
  };
  for (const auto& c : cases) {
    dialogs.fileNames = {c.file};
    press(&d, "ChoosePicture");
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1) << c.file.toStdString();
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.message))) << shown[0].toStdString();
    EXPECT_TRUE(d.picture().isNull());
  }
  // A good one after them.
  dialogs.fileNames = {drawPicture(dir.filePath("good.jpg"), QSize(800, 450), "JPEG", [](QPainter& p) { p.drawRect(5, 5, 700, 400); })};
  press(&d, "ChoosePicture");
  EXPECT_FALSE(d.picture().isNull());
  EXPECT_TRUE(messages().isEmpty());

  // Saving asks for what is missing, and refuses a caption the file cannot hold.
  dialogs.fileNames.clear();
  press(&d, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"请填写模板名称。"}));
  typeInto(child<QLineEdit>(&d, "CaptionEdit"), "a # b");
  press(&d, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"模板名称最多 60 个字，不能含有“#”或换行。"}));
  typeInto(child<QLineEdit>(&d, "CaptionEdit"), "空的");
  press(&d, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"请先添加字段。"}));
  // A box left outside a sheet made smaller.
  addBox(&d, 1, "备注");
  keys(&d, Qt::Key_Right, 60, Qt::ShiftModifier);
  typeInto(child<QDoubleSpinBox>(&d, "PaperWidth"), "120");
  press(&d, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"字段“收：备注”超出了纸张，请把它移回纸内或加大纸张。"}));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

  // A saved template whose picture has gone opens on a grey sheet.
  typeInto(child<QDoubleSpinBox>(&d, "PaperWidth"), "230");
  ASSERT_TRUE(d.save());
  messages();
  const WaybillTemplate t = *readTemplateFile(d.savedPath()).loaded;
  ASSERT_TRUE(QFile::remove(t.pictureFile));
  TemplateDesigner again(folder, dialogs);
  ASSERT_TRUE(again.editExisting(d.savedPath()));
  // Its size on a large screen: the offscreen one is 800×600, to which the
  // window shrinks.
  again.resize(1290, 800);
  again.show();
  QApplication::processEvents();
  EXPECT_TRUE(again.picture().isNull());
  const QImage shown = again.view()->viewport()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(onView(&again, QPointF(20, 400))), QColor(0xC8, 0xC8, 0xC8));
  // And a damaged file is not opened at all.
  QFile damaged(QDir(folder).filePath("damaged.wbt"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("waybill-template 1\ncaption x\n");
  damaged.close();
  TemplateDesigner third(folder, dialogs);
  EXPECT_FALSE(third.editExisting(damaged.fileName()));
  EXPECT_EQ(messages(), QStringList({"无法打开模板“damaged.wbt”：模板没有纸张或版面大小"}));
}
