// The manager "管理模板", driven through its widgets: renaming, duplicating
// and deleting (after a question) the shop's templates, which the four
// courier menus follow at once; a template carried away and back as one
// file; and the files an import refuses, each with its reason.
#include <QBuffer>
#include <QListWidget>

#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"
#include "templates/TemplatePackage.h"
#include "templates/designer/TemplateDesigner.h"
#include "templates/designer/TemplateManager.h"
#include "tests/templates/DesignerFixture.h"

using namespace designertest;
using namespace waybill;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray png(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(QColor(0xF0, 0xE0, 0xD0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// A PNG whose header claims `size`, with the pixels of a 1 x 1 picture: a
// small file that would decode to gigabytes.
QByteArray pngClaiming(QSize size) {
  QByteArray bytes = png(QSize(1, 1));
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, quint32(size.width()));
  put32(20, quint32(size.height()));
  // The header chunk's CRC-32, over its type and data.
  quint32 crc = 0xFFFFFFFF;
  for (int i = 12; i < 12 + 4 + 13; ++i) {
    crc ^= quint8(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  put32(29, crc ^ 0xFFFFFFFF);
  return bytes;
}

class ManagerTest : public DesignerTest {
 protected:
  // Two templates saved as the designer saves them, and a damaged file.
  void SetUp() override {
    DesignerTest::SetUp();
    for (const char* caption : {"A店顺丰", "B店圆通"}) {
      WaybillTemplate t;
      t.caption = QString::fromUtf8(caption);
      t.courier = t.caption.right(2);
      t.pageWidth = 2300;
      t.pageLength = 1270;
      t.bandWidth = 869;
      t.bandHeight = 480;
      t.label = QPoint(20, 440);
      FieldSlot s;
      s.column = QStringLiteral("姓名");
      s.box = QRect(100, 100, 160, 22);
      t.fieldSlots = {s};
      QString error;
      ASSERT_TRUE(saveOwnTemplate(folder, t, png(QSize(869, 480)), QString(), error)) << error.toStdString();
    }
    writeBytes(QDir(folder).filePath("c-broken.wbt"), "waybill-template 1\ncaption 坏的\n");
    TemplateLibrary::instance().load(folder);
    start();
    window->runTemplateWindow = [this](QDialog* d) {
      if (auto* m = qobject_cast<TemplateManager*>(d)) manager = m;
      if (auto* t = qobject_cast<TemplateDesigner*>(d)) designer = t;
      d->show();
    };
    ownMenu("PopupMenu1")->findChild<QAction*>("ManageTemplates")->trigger();
    ASSERT_NE(manager, nullptr);
    list = child<QListWidget>(manager, "TemplateList");
  }

  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  TemplateManager* manager = nullptr;
  TemplateDesigner* designer = nullptr;
  QListWidget* list = nullptr;
};

}  // namespace

TEST_F(ManagerTest, RenamesDuplicatesAndDeletesAfterAQuestionAndTheMenusFollow) {
  EXPECT_EQ(manager->windowTitle(), "管理模板");
  EXPECT_EQ(rows(), QStringList({"A店顺丰　（顺丰）", "B店圆通　（圆通）",
                                 "c-broken（已损坏：模板没有纸张或版面大小）"}));
  EXPECT_EQ(files(), QStringList({"A店顺丰.png", "A店顺丰.wbt", "B店圆通.png", "B店圆通.wbt", "c-broken.wbt"}));

  // Rename: the caption changes, the file and the template's number stay.
  list->setCurrentRow(0);
  typeInto(child<QLineEdit>(manager, "CaptionEdit"), "A店顺丰（新）", false);
  press(manager, "RenameButton");
  EXPECT_EQ(readTemplateFile(QDir(folder).filePath("A店顺丰.wbt")).loaded->caption, "A店顺丰（新）");
  EXPECT_EQ(rows()[0], "A店顺丰（新）　（顺丰）");
  for (const char* name : {"PopupMenu1", "PopupMenu2", "PopupMenu5", "PopupMenu6"})
    EXPECT_EQ(ownEntries(name).mid(0, 2), QStringList({"A店顺丰（新）", "B店圆通"})) << name;
  // A caption the file cannot hold is refused.
  typeInto(child<QLineEdit>(manager, "CaptionEdit"), "a#b", false);
  press(manager, "RenameButton");
  EXPECT_EQ(messages(), QStringList({"模板名称不能为空，最多 60 个字，不能含有“#”。"}));

  // Duplicate: a copy with a copy of the picture, selected.
  list->setCurrentRow(1);
  press(manager, "DuplicateButton");
  EXPECT_EQ(manager->selectedPath(), QDir(folder).filePath("B店圆通（副本）.wbt"));
  EXPECT_EQ(bytesOf(QDir(folder).filePath("B店圆通（副本）.png")), bytesOf(QDir(folder).filePath("B店圆通.png")));
  EXPECT_EQ(ownEntries("PopupMenu6").mid(0, 4),
            QStringList({"A店顺丰（新）", "B店圆通", "B店圆通（副本）", "c-broken（已损坏：模板没有纸张或版面大小）"}));

  // Delete asks first; cancelled, nothing goes.
  dialogs.answers = {ui::Answer::kCancel};
  press(manager, "DeleteButton");
  EXPECT_EQ(messages(), QStringList({"确定要删除模板“B店圆通（副本）”吗？它的图片也会一起删除，删除后不能恢复。"}));
  EXPECT_TRUE(files().contains("B店圆通（副本）.wbt"));
  dialogs.answers = {ui::Answer::kOk};
  press(manager, "DeleteButton");
  EXPECT_EQ(messages().size(), 1);
  // The damaged file goes too, by its file name.
  list->setCurrentRow(2);
  press(manager, "DeleteButton");
  EXPECT_EQ(messages(), QStringList({"确定要删除模板“c-broken.wbt”吗？它的图片也会一起删除，删除后不能恢复。"}));
  EXPECT_EQ(files(), QStringList({"A店顺丰.png", "A店顺丰.wbt", "B店圆通.png", "B店圆通.wbt"}));
  EXPECT_EQ(ownEntries("PopupMenu2"), QStringList({"A店顺丰（新）", "B店圆通", "--", "新建模板…", "管理模板…"}));
}

TEST_F(ManagerTest, EditOpensTheDesignerOnATemplateAndSavingReplacesItsFile) {
  // A print window that has shown the template holds a page built on it.
  PrintWindow* w = window->TEddForm();
  w->runModal = [](QDialog*) {};
  ownMenu("PopupMenu5")->actions()[1]->trigger();
  ASSERT_EQ(w->currentTemplate(), kFirstUserTemplate + 1);
  EXPECT_EQ(w->memo(0)->geometry().left(), 100);

  list->setCurrentRow(1);
  const QString wbt = QDir(folder).filePath("B店圆通.wbt");
  const QByteArray picture = bytesOf(QDir(folder).filePath("B店圆通.png"));
  press(manager, "EditButton");
  ASSERT_NE(designer, nullptr);
  EXPECT_EQ(child<QLineEdit>(designer, "CaptionEdit")->text(), "B店圆通");
  ASSERT_EQ(designer->fieldSlots().size(), 1u);
  EXPECT_EQ(designer->picture().size(), QSize(869, 480));
  // The box moved 5 px right by the keys.
  QTest::mouseClick(designer->view()->viewport(), Qt::LeftButton, {}, designer->view()->mapFromScene(QPointF(150, 110)));
  for (int i = 0; i < 5; ++i) QTest::keyClick(designer->view(), Qt::Key_Right);
  press(designer, "SaveButton");
  EXPECT_EQ(messages(), QStringList({"模板“B店圆通”已保存。四个打印窗口的“自定义模板”菜单里都能打开它。"}));
  EXPECT_EQ(readTemplateFile(wbt).loaded->fieldSlots[0].box, QRect(105, 100, 160, 22));
  // The same files: the picture, not moved, kept byte for byte.
  EXPECT_EQ(files(), QStringList({"A店顺丰.png", "A店顺丰.wbt", "B店圆通.png", "B店圆通.wbt", "c-broken.wbt"}));
  EXPECT_EQ(bytesOf(QDir(folder).filePath("B店圆通.png")), picture);
  // The window let go of its page, and builds it anew from the saved file.
  ownMenu("PopupMenu5")->actions()[1]->trigger();
  ASSERT_EQ(w->currentTemplate(), kFirstUserTemplate + 1);
  EXPECT_EQ(w->memo(0)->geometry().left(), 105);
}

TEST_F(ManagerTest, ATemplateGoesOutAsOneFileAndComesBackTheSame) {
  const QString wbt = QDir(folder).filePath("A店顺丰.wbt");
  const QByteArray text = bytesOf(wbt), picture = bytesOf(QDir(folder).filePath("A店顺丰.png"));
  list->setCurrentRow(0);
  dialogs.fileNames = {dir.filePath("A店")};
  press(manager, "ExportButton");
  const QString exported = dir.filePath("A店.wbtx");
  EXPECT_EQ(messages(), QStringList({QStringLiteral("模板已导出到“%1”。").arg(exported)}));
  EXPECT_TRUE(bytesOf(exported).startsWith("waybill-template-package 1\ntemplate A店顺丰.wbt\n| waybill-template 1\n"));

  dialogs.answers = {ui::Answer::kOk};
  press(manager, "DeleteButton");
  messages();
  ASSERT_FALSE(QFile::exists(wbt));

  dialogs.fileNames = {exported};
  press(manager, "ImportButton");
  EXPECT_EQ(messages(), QStringList({"模板“A店顺丰”已导入。"}));
  EXPECT_EQ(bytesOf(wbt), text);
  EXPECT_EQ(bytesOf(QDir(folder).filePath("A店顺丰.png")), picture);
  EXPECT_EQ(manager->selectedPath(), wbt);
  EXPECT_EQ(ownEntries("PopupMenu5").mid(0, 2), QStringList({"A店顺丰", "B店圆通"}));
  // Imported again, it takes a name of its own.
  dialogs.fileNames = {exported};
  press(manager, "ImportButton");
  messages();
  EXPECT_EQ(files(), QStringList({"A店顺丰-2.png", "A店顺丰-2.wbt", "A店顺丰.png", "A店顺丰.wbt", "B店圆通.png",
                                  "B店圆通.wbt", "c-broken.wbt"}));
}

TEST_F(ManagerTest, DamagedAndHostileTemplateFilesAreRefusedWithTheirReason) {
  list->setCurrentRow(0);
  dialogs.fileNames = {dir.filePath("good.wbtx")};
  press(manager, "ExportButton");
  messages();
  const QByteArray good = bytesOf(dir.filePath("good.wbtx"));
  ASSERT_FALSE(good.isEmpty());
  auto with = [&](const char* from, const QByteArray& to) {
    QByteArray b = good;
    EXPECT_TRUE(b.contains(from)) << from;
    return b.replace(QByteArray(from), to);
  };
  // The picture's base64 lines replaced by those of other bytes.
  auto withPicture = [&](const QByteArray& picture) {
    QByteArray b = good.left(good.indexOf("\n= ") + 1);
    const QByteArray encoded = picture.toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76) b += "= " + encoded.mid(at, 76) + "\n";
    return b + "end\n";
  };
  const QByteArray picture = png(QSize(869, 480));
  const struct {
    const char* what;
    QByteArray bytes;
    const char* message;  // what the message begins with
  } cases[] = {
      {"a picture, not a template file", picture, "导入失败：这不是本软件导出的模板文件。"},
      {"an empty file", "", "导入失败：这不是本软件导出的模板文件。"},
      {"a newer version", with("package 1", "package 2"), "导入失败：模板文件的格式版本是“2”，本软件只认得第 1 版。"},
      {"no version", with("package 1", "package x"), "导入失败：模板文件的格式版本是“x”，本软件只认得第 1 版。"},
      {"a folder in the template's name", with("template A店顺丰.wbt", "template ../../.bashrc.wbt"),
       "导入失败：模板文件里的文件名“../../.bashrc.wbt”带有文件夹或不允许的字符。"},
      {"a picture named from the root", with("picture A店顺丰.png", "picture /etc/cron.d/x.png"),
       "导入失败：模板文件里的文件名“/etc/cron.d/x.png”带有文件夹或不允许的字符。"},
      {"a hidden picture", with("picture A店顺丰.png", "picture .x.png"),
       "导入失败：模板文件里的文件名“.x.png”带有文件夹或不允许的字符。"},
      {"a picture that claims 20000 x 20000 pixels", withPicture(pngClaiming(QSize(20000, 20000))),
       "导入失败：模板文件太大（图片有 20000 × 20000 像素）。"},
      {"text named as a picture", withPicture("not a picture at all"), "导入失败：模板文件里的图片不能用（不是 JPEG 或 PNG 图片）。"},
      {"half a picture", withPicture(picture.left(picture.size() / 2)), "导入失败：模板文件里的图片不能用（图片无法解码）。"},
      {"damaged base64", with("\nend\n", "\n= ###\nend\n"), "导入失败：模板文件已损坏（图片的 base64 文字已损坏）。"},
      {"cut short", good.left(good.size() - 4), "导入失败：模板文件已损坏（文件不完整：缺少结束行）。"},
      {"something after the end", good + "rm -rf ~\n", "导入失败：模板文件已损坏（结束行之后还有第 "},
      {"a damaged template inside", with("slot     S 姓名", "slot     X 姓名"), "导入失败：模板文件里的模板已损坏（第 8 行：栏目的一方只能是 S（寄件）或 R（收件））。"},
      {"another picture than it names", with("| picture  A店顺丰.png", "| picture  other.png"),
       "导入失败：模板文件已损坏（模板要的图片是“other.png”，文件里带的却是“A店顺丰.png”）。"},
  };
  const QStringList before = files();
  for (const auto& c : cases) {
    const QString path = dir.filePath("import.wbtx");
    writeBytes(path, c.bytes);
    dialogs.fileNames = {path};
    press(manager, "ImportButton");
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1) << c.what;
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.message))) << c.what << ": " << shown[0].toStdString();
    EXPECT_EQ(files(), before) << c.what;
  }
  // A file too large to be one is not even read: here a sparse one.
  QFile huge(dir.filePath("huge.wbtx"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write(good);
  ASSERT_TRUE(huge.resize(kMaxPackageBytes + 1));
  huge.close();
  dialogs.fileNames = {huge.fileName()};
  press(manager, "ImportButton");
  EXPECT_EQ(messages(), QStringList({QStringLiteral("导入失败：模板文件太大（文件有 %1 字节，超过 %2 字节）。")
                                         .arg(kMaxPackageBytes + 1)
                                         .arg(kMaxPackageBytes)}));
  // And one that cannot be read: Qt's reason, in Chinese as the program
  // loads Qt's translations.
  dialogs.fileNames = {dir.filePath("gone.wbtx")};
  press(manager, "ImportButton");
  EXPECT_EQ(messages(), QStringList({"导入失败：无法读取这个文件（此文件或目录不存在）。"}));
  EXPECT_EQ(files(), before);
}
