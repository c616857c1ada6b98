// A shop's own templates as files: what the reader refuses and why, that
// every built-in template survives the trip through a file, that a copy of
// one prints exactly as the original, and how saving names and replaces the
// files of the templates' folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "platform/report/Output.h"
#include "sheets/WaybillReport.h"
#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"
#include "tests/support/PdfTools.h"

using namespace waybill;

namespace {

// A complete file the reader accepts. Each line is a keyword and its values, and a '#' starts a
// comment that the reader drops, as the caption check below shows. "page" is width x length and
// "band" is height x width. A slot gives the role (S or R), a column name and a box as x y w h.
// The recipient slot's fifth number, 48, is the optional character height.
const QString kGood = QStringLiteral(
    "waybill-template 1\n"
    "caption  顺丰速运(新版)  # the window title\n"
    "courier  顺丰\n"
    "page     2300 x 1270\n"
    "band     480 x 869\n"
    "picture  form.jpg\n"
    "label    72 64\n"
    "slot     S 姓名 120 100 97 22\n"
    "slot     R 城市 596 376 177 65 48\n");

// A failed open ends only this helper, not the calling test, because ASSERT_TRUE returns from the
// function it is written in.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

// Reading kGood and writing it back should give kGood again, except that the "# the window title"
// comment is gone. The fifth number on the recipient slot is what makes largeCity() true.
TEST(TemplateFile, AGoodFileReadsAsWritten) {
  QString error;
  auto t = parseTemplateFile(kGood, error);
  ASSERT_TRUE(t) << error.toStdString();
  EXPECT_EQ(t->caption, "顺丰速运(新版)");
  EXPECT_EQ(t->courier, "顺丰");
  EXPECT_EQ(t->paperTenthMm(), QSize(2300, 1270));
  EXPECT_EQ(t->bandHeight, 480);
  EXPECT_EQ(t->bandWidth, 869);
  EXPECT_EQ(t->label, QPoint(72, 64));
  EXPECT_EQ(t->pictureFile, "form.jpg");
  ASSERT_EQ(t->fieldSlots.size(), 2u);
  EXPECT_EQ(t->fieldSlots[1].role, Role::kRecipient);
  EXPECT_EQ(t->fieldSlots[1].box, QRect(596, 376, 177, 65));
  EXPECT_TRUE(t->fieldSlots[1].largeCity());
  EXPECT_EQ(templateFileText(*t), QStringLiteral(
      "waybill-template 1\ncaption  顺丰速运(新版)\ncourier  顺丰\npage     2300 x 1270\nband     480 x 869\n"
      "picture  form.jpg\nlabel    72 64\nslot     S 姓名 120 100 97 22\nslot     R 城市 596 376 177 65 48\n"));
}

TEST(TemplateFile, DamagedAndHostileFilesAreRefusedWithTheReason) {
  // Each case replaces one piece of kGood, so every file below differs from a good file in exactly
  // one way. The reason asked for is the reader's message for that one fault.
  auto with = [](const QString& from, const QString& to) { return QString(kGood).replace(from, to); };
  const struct {
    QString text;
    const char* reason;
  } cases[] = {
      {"", "不是快递单模板文件"},
      {"caption x\n", "不是快递单模板文件"},
      {with("waybill-template 1", "waybill-template 2"), "第 1 行：由较新版本的本软件制作（格式第 2 版，本软件只认得第 1 版）"},
      {with("waybill-template 1", "waybill-template one"), "格式版本写得不对"},
      {with("caption  顺丰速运(新版)  # the window title\n", ""), "模板没有名称"},
      {with("page     2300 x 1270\n", ""), "模板没有纸张或版面大小"},
      {with("2300 x 1270", "2300 x 99999999"), "page 应写 宽 x 长"},
      {with("2300 x 1270", "nan x 1270"), "page 应写 宽 x 长"},
      {with("480 x 869", "480.5 x 869"), "band 应写 高 x 宽"},
      {with("480 x 869", "-1 x 869"), "band 应写 高 x 宽"},
      {with("S 姓名", "S 没有的列"), "表 outr 没有列“没有的列”"},
      {with("S 姓名", "R 签名"), "表 inr 没有列“签名”"},  // a sender's column only
      {with("S 姓名", "X 姓名"), "只能是 S（寄件）或 R（收件）"},
      {with("120 100 97 22", "860 100 97 22"), "第 1 个栏目超出了版面"},
      {with("120 100 97 22", "120 100 0 22"), "栏目的位置或大小写得不对"},
      {with("120 100 97 22", "120 100 97 22 0"), "字高写得不对"},
      {with("177 65 48", "177 65 48 9"), "slot 应写 S|R 列名"},
      {with("slot     S 姓名 120 100 97 22\nslot     R 城市 596 376 177 65 48\n", ""), "模板没有栏目"},
      {with("form.jpg", "../../etc/passwd"), "不带文件夹"},
      {with("form.jpg", "/etc/passwd"), "不带文件夹"},
      {with("form.jpg", ".."), "不带文件夹"},
      {with("72 64", "800 64"), "标志文字超出了版面"},
      {with("courier", "colour"), "不认识的关键字“colour”"},
      {QString(kGood) + QString(300 * 1024, 'x'), "文件比一个模板能有的大"},
  };
  // A file must be refused, and the reason need only appear inside the error text, so a line
  // prefix such as "第 1 行：" does not stop a match.
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(parseTemplateFile(c.text, error)) << c.reason;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString() << " / " << c.reason;
  }
  // kGood already has two slots, so 200 more make 202, which is past the limit of 200 that the
  // message names.
  QString many = kGood;
  for (int i = 0; i < 200; ++i) many += "slot     S 姓名 120 100 97 22\n";
  QString error;
  EXPECT_FALSE(parseTemplateFile(many, error));
  EXPECT_TRUE(error.contains("栏目多于 200 个")) << error.toStdString();
}

// Catalogue numbers run from 1 to size() in every print window. Each built-in template written as
// text must parse back with every field and slot unchanged. The picture file name is not compared.
TEST(TemplateFile, EveryBuiltInTemplateSurvivesTheTripThroughAFile) {
  for (PrintWindowKind w : kPrintWindows)
    for (int n = 1; n <= Catalogue::builtIn().size(); ++n) {
      const WaybillTemplate& t = Catalogue::builtIn().get(w, n);
      QString error;
      auto back = parseTemplateFile(templateFileText(t), error);
      ASSERT_TRUE(back) << windowName(w) << " " << n << ": " << error.toStdString();
      EXPECT_EQ(back->caption, t.caption);
      EXPECT_EQ(back->courier, t.courier);
      EXPECT_EQ(back->pageWidth, t.pageWidth);
      EXPECT_EQ(back->pageLength, t.pageLength);
      EXPECT_EQ(back->bandHeight, t.bandHeight);
      EXPECT_EQ(back->bandWidth, t.bandWidth);
      EXPECT_EQ(back->label, t.label);
      ASSERT_EQ(back->fieldSlots.size(), t.fieldSlots.size());
      for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
        const FieldSlot &a = back->fieldSlots[i], &b = t.fieldSlots[i];
        EXPECT_TRUE(a.role == b.role && a.column == b.column && a.box == b.box && a.fontPixels == b.fontPixels &&
                    a.bold == b.bold && a.index == b.index)
            << windowName(w) << " " << n << " slot " << i + 1;
      }
    }
}

// Only the four .wbt files are listed, and notes.txt is skipped. Entries come back sorted by file
// name, so index 0 is "a-damaged", 1 is "b-good", 2 is "c-latin1" and 3 is "d-huge". A template
// that loads gets its picture path resolved against the folder. A folder that does not exist gives
// an empty list, not an error.
TEST(TemplateFile, AFolderListsEveryTemplateFileWithItsTemplateOrWhyNot) {
  QTemporaryDir dir;
  write(dir.filePath("b-good.wbt"), kGood.toUtf8());
  write(dir.filePath("a-damaged.wbt"), "waybill-template 1\ncaption x\n");
  write(dir.filePath("c-latin1.wbt"), "waybill-template 1\ncaption \xE9\xE9\n");
  write(dir.filePath("d-huge.wbt"), QByteArray(300 * 1024, '#'));
  write(dir.filePath("notes.txt"), "not a template");
  auto entries = readTemplateFolder(dir.path());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].path.endsWith("a-damaged.wbt"));
  EXPECT_FALSE(entries[0].loaded);
  // "a-damaged" has a caption, so the first check it fails is the missing page line.
  EXPECT_TRUE(entries[0].problem.contains("模板没有纸张或版面大小")) << entries[0].problem.toStdString();
  ASSERT_TRUE(entries[1].loaded) << entries[1].problem.toStdString();
  EXPECT_EQ(entries[1].loaded->pictureFile, QDir(dir.path()).filePath("form.jpg"));
  // The bytes \xE9\xE9 are not valid UTF-8, so the reader refuses the file before parsing any
  // keywords.
  EXPECT_TRUE(entries[2].problem.contains("not UTF-8"));
  EXPECT_TRUE(entries[3].problem.contains("文件比一个模板能有的大"));
  EXPECT_TRUE(readTemplateFolder(dir.filePath("missing")).empty());
}

// A copy of template 9 in the batch window, kept as a shop's own template
// and read back, prints every field where the original prints it.
TEST(TemplateFile, ACopyOfTemplate9PrintsItsTextWhereTheOriginalDoes) {
  // The copy goes through the same steps as a shop's own file: written as text, then read back by
  // readTemplateFolder.
  QTemporaryDir dir;
  const WaybillTemplate& original = Catalogue::builtIn().get(PrintWindowKind::TPdForm, 9);
  write(dir.filePath("copy.wbt"), templateFileText(original).toUtf8());
  auto entries = readTemplateFolder(dir.path());
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(entries[0].loaded) << entries[0].problem.toStdString();
  // Every slot prints "Field" plus two letters built from its index, so each slot's word can be
  // told apart. For example, index 27 gives 'a'+1 and 'a'+1, which is "Fieldbb", and index 1 gives
  // "Fieldba".
  auto print = [&](const WaybillTemplate& t, const QString& name) {
    WaybillReport report(t, WaybillLayout{}, [](const FieldSlot& s) {
      // Letters only: poppler maps them back to text in every face.
      return WaybillReport::memoLines(s, {}, QStringLiteral("Field") + QChar('a' + s.index % 26) + QChar('a' + s.index / 26));
    });
    const QString pdf = dir.filePath(name);
    EXPECT_TRUE(report::writePdf(report.report(), pdf).isEmpty());
    return pdftools::words(pdf);
  };
  auto theirs = print(original, "original.pdf");
  auto ours = print(*entries[0].loaded, "copy.pdf");
  // Words from the two PDFs are compared by position in the list, so both prints must give the
  // same count, and at least one word for each slot.
  ASSERT_EQ(ours.size(), theirs.size());
  ASSERT_GE(ours.size(), original.fieldSlots.size());
  // This is 0.05 mm in PDF points: 0.05 × 72 / 25.4 ≈ 0.142 pt.
  const double tolerancePt = 0.05 * 72 / 25.4;
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].text, theirs[i].text);
    EXPECT_NEAR(ours[i].xMin, theirs[i].xMin, tolerancePt) << ours[i].text.toStdString();
    EXPECT_NEAR(ours[i].yMin, theirs[i].yMin, tolerancePt) << ours[i].text.toStdString();
  }
}

namespace {

// The result starts from kGood, so it is a template that parses; only the caption changes.
WaybillTemplate smallTemplate(const QString& caption) {
  QString error;
  auto t = parseTemplateFile(kGood, error);
  t->caption = caption;
  return *t;
}

// Encodes a 40 × 30 white image in the given format, giving real picture bytes for saving to
// check.
QByteArray pictureBytes(const char* format) {
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, format);
  return bytes;
}

// File names only, sorted by name, so each expected list below is written in that order.
QStringList filesOf(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

// The files of a shop's templates: what saving refuses leaves no file; a
// stem never takes another template's file or picture; a picture no longer
// named goes, unless another template still names it.
TEST(OwnTemplateFiles, SavingTakesFreeNamesAndLeavesNoPictureBehind) {
  // The "templates" folder sits inside the temporary folder, and each refused save must leave it
  // with no files.
  QTemporaryDir dir;
  const QString folder = dir.filePath("templates");
  QString error;
  auto outside = smallTemplate("框在外面");
  // 860 + 97 is past the band width of 869, so this is the same out-of-band fault the reader
  // refuses.
  outside.fieldSlots[0].box.moveLeft(860);
  const struct {
    const char* what;
    WaybillTemplate t;
    QByteArray picture;
    const char* reason;
  } refused[] = {
      {"a '#' in the caption", smallTemplate("a # b"), {}, "caption or courier cannot be"},
      {"an empty caption", smallTemplate(""), {}, "caption or courier cannot be"},
      {"a box outside the band", outside, {}, "第 1 个栏目超出了版面"},
      {"a GIF for a picture", smallTemplate("动图"), QByteArray("GIF89a\x01\x00\x01\x00"), "neither a JPEG nor a PNG"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(saveOwnTemplate(folder, c.t, c.picture, QString(), error)) << c.what;
    EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error.toStdString();
    EXPECT_TRUE(filesOf(folder).isEmpty()) << c.what;
  }

  // Stems from captions: spaces, folders and '#'-free, and never taken twice.
  auto a = saveOwnTemplate(folder, smallTemplate("顺丰 / 新"), pictureBytes("PNG"), QString(), error);
  ASSERT_TRUE(a) << error.toStdString();
  EXPECT_EQ(QFileInfo(a->templatePath).fileName(), "顺丰___新.wbt");
  EXPECT_EQ(QFileInfo(a->picturePath).fileName(), "顺丰___新.png");
  // This stray picture holds the stem "顺丰___新-2". A stem counts as taken by any file, not only by
  // a .wbt, so the next save has to skip to -3.
  write(QDir(folder).filePath("顺丰___新-2.jpg"), "a picture someone put here");
  // Empty picture bytes save no picture, so the path comes back empty.
  auto b = saveOwnTemplate(folder, smallTemplate("顺丰 / 新"), {}, QString(), error);
  ASSERT_TRUE(b) << error.toStdString();
  EXPECT_EQ(QFileInfo(b->templatePath).fileName(), "顺丰___新-3.wbt");
  EXPECT_TRUE(b->picturePath.isEmpty());

  // Saved again over its file with a JPEG: the PNG it named goes.
  auto again = saveOwnTemplate(folder, smallTemplate("顺丰 / 新"), pictureBytes("JPEG"), a->templatePath, error);
  ASSERT_TRUE(again) << error.toStdString();
  EXPECT_EQ(again->templatePath, a->templatePath);
  // In name order, '-' sorts before '.', so the -2 and -3 files come before the bare stem.
  EXPECT_EQ(filesOf(folder), QStringList({"顺丰___新-2.jpg", "顺丰___新-3.wbt", "顺丰___新.jpg", "顺丰___新.wbt"}));

  // A picture two templates name stays until the second goes.
  write(QDir(folder).filePath("顺丰___新-3.wbt"),
        templateFileText(smallTemplate("同一张图")).replace("form.jpg", "顺丰___新.jpg").toUtf8());
  // Deleting a removes its .wbt but keeps the JPEG, because the -3 template still names it.
  EXPECT_TRUE(deleteOwnTemplate(a->templatePath).isEmpty());
  EXPECT_EQ(filesOf(folder), QStringList({"顺丰___新-2.jpg", "顺丰___新-3.wbt", "顺丰___新.jpg"}));
  // Once no template names the JPEG, it goes with b. The stray -2.jpg was never named by any
  // template and is left alone.
  EXPECT_TRUE(deleteOwnTemplate(b->templatePath).isEmpty());
  EXPECT_EQ(filesOf(folder), QStringList({"顺丰___新-2.jpg"}));
}
