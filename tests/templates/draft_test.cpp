// The designer's draft without any window: its changes made through the
// undo commands on its own stack, undone and redone in every order, with
// the signals the scene and the panel follow; saved into a folder and read
// back as the program reads templates; pictures of forms as they come from
// a scanner or a phone.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

#include "templates/TemplateFile.h"
#include "templates/designer/Calibration.h"
#include "templates/designer/DraftCommands.h"
#include "templates/designer/DraftFiles.h"
#include "templates/designer/TemplateDraft.h"

using namespace waybill;

namespace {

// Everything of a draft that is the template's, to compare as a whole.
struct State {
  std::vector<std::tuple<Role, QString, QRect, int>> boxes;
  QPoint label;
  QTransform transform;
  qint64 picture;
  bool operator==(const State&) const = default;
};

State stateOf(const TemplateDraft& d) {
  State s;
  for (const FieldSlot& f : d.fieldSlots()) s.boxes.emplace_back(f.role, f.column, f.box, f.fontPixels);
  s.label = d.label();
  s.transform = d.picture().transform;
  s.picture = d.picture().image.cacheKey();
  return s;
}

std::string describe(const State& s) {
  std::string out;
  for (const auto& [role, column, box, height] : s.boxes)
    out += QStringLiteral("[%1 %2 %3,%4 %5x%6 %7px] ")
               .arg(role == Role::kSender ? "寄" : "收", column)
               .arg(box.left())
               .arg(box.top())
               .arg(box.width())
               .arg(box.height())
               .arg(height)
               .toStdString();
  return out + QStringLiteral("label %1,%2").arg(s.label.x()).arg(s.label.y()).toStdString();
}

// A picture of a form: white, with a black square whose top-left corner
// is at `mark` (picture px).
QImage formImage(QSize size, QPoint mark) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter(&img).fillRect(QRect(mark, QSize(20, 20)), Qt::black);
  return img;
}

// The CRC of a PNG chunk, over its type and data.
quint32 pngCrc(const QByteArray& typeAndData) {
  quint32 c = 0xFFFFFFFF;
  for (char b : typeAndData) {
    c ^= quint8(b);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

class DraftTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TemplateDraft draft;
  QUndoStack& undo = *draft.undoStack();
};

}  // namespace

TEST_F(DraftTest, EveryChangeIsUndoneAndRedoneInAnyOrderWithItsSignal) {
  const QImage photo = formImage(QSize(600, 400), QPoint(100, 100));
  DraftPicture picture;
  picture.image = photo;
  picture.transform = fitPicture(photo.size(), draft.sheetSize());
  picture.own = true;
  struct Step {
    const char* what;
    std::function<QUndoCommand*()> command;
    const char* signal;  // the signal the change gives, once, done or redone
    int index;           // its index argument, -1 for none
    const char* undone = nullptr;  // the one undoing it gives, where that is another
  } steps[] = {
      {"add", [&] { return new AddSlotCommand(draft, draft.newSlot(Role::kRecipient, "地址", 15)); },
       SIGNAL(slotInserted(int)), 0, SIGNAL(slotRemoved(int))},
      {"add another", [&] { return new AddSlotCommand(draft, draft.newSlot(Role::kSender, "邮编", 20)); },
       SIGNAL(slotInserted(int)), 1, SIGNAL(slotRemoved(int))},
      {"add a third", [&] { return new AddSlotCommand(draft, draft.newSlot(Role::kSender, "姓名", 15)); },
       SIGNAL(slotInserted(int)), 2, SIGNAL(slotRemoved(int))},
      {"move", [&] {
         FieldSlot s = draft.fieldSlots()[0];
         s.box.translate(150, 90);
         return new ChangeSlotCommand(draft, 0, s, "移动字段");
       },
       SIGNAL(slotChanged(int)), 0},
      {"resize", [&] {
         FieldSlot s = draft.fieldSlots()[1];
         s.box.setSize(s.box.size() + QSize(-60, 25));
         return new ChangeSlotCommand(draft, 1, s, "调整字段大小");
       },
       SIGNAL(slotChanged(int)), 1},
      {"change the column", [&] {
         FieldSlot s = draft.fieldSlots()[0];
         s.column = "手机";
         s.role = Role::kSender;
         return new ChangeSlotCommand(draft, 0, s, "修改字段");
       },
       SIGNAL(slotChanged(int)), 0},
      // From the middle: undone, it must come back between the others, as
      // the file numbers the slots by their order.
      {"remove", [&] { return new RemoveSlotCommand(draft, 1); }, SIGNAL(slotRemoved(int)), 1, SIGNAL(slotInserted(int))},
      {"move the label", [&] { return new MoveLabelCommand(draft, draft.label() + QPoint(200, -40)); },
       SIGNAL(labelChanged(QPoint)), -1},
      {"choose a picture", [&] { return new PictureCommand(draft, picture, "选择图片"); }, SIGNAL(pictureChanged()), -1},
      {"calibrate it", [&] {
         DraftPicture p = draft.picture();
         p.transform = *calibrate(QPointF(100, 100), QPointF(500, 100), 100, QPointF(15, 12));
         return new PictureCommand(draft, p, "校准图片");
       },
       SIGNAL(pictureChanged()), -1},
  };

  EXPECT_FALSE(draft.isModified());
  std::vector<State> states = {stateOf(draft)};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    QSignalSpy done(&draft, step.signal);
    QSignalSpy undone(&draft, step.undone ? step.undone : step.signal);
    undo.push(step.command());
    states.push_back(stateOf(draft));
    ASSERT_NE(states.back(), states[states.size() - 2]);
    ASSERT_EQ(done.count(), 1);
    undo.undo();
    EXPECT_EQ(stateOf(draft), states[states.size() - 2]) << describe(stateOf(draft));
    EXPECT_EQ(undone.count(), step.undone ? 1 : 2);
    undo.redo();
    EXPECT_EQ(stateOf(draft), states.back()) << describe(stateOf(draft));
    EXPECT_EQ(done.count(), step.undone ? 2 : 3);
    if (step.index < 0) continue;
    for (const QSignalSpy* spy : {&done, &undone}) {
      for (const QList<QVariant>& emitted : *spy) EXPECT_EQ(emitted[0].toInt(), step.index);
    }
  }
  EXPECT_TRUE(draft.isModified());
  // The steps as they were left: the address moved and made a mobile, the
  // postcode gone from between.
  ASSERT_EQ(draft.fieldSlots().size(), 2u);
  EXPECT_EQ(draft.fieldSlots()[0].column, "手机");
  EXPECT_EQ(draft.fieldSlots()[1].column, "姓名");
  EXPECT_EQ(draft.picture().transform.map(QPointF(100, 100)), QPointF(mmToLayoutPx(15), mmToLayoutPx(12)));

  // Back and forth through the whole history, by index and step by step.
  for (int i : {0, int(std::size(steps)), 3, 7, 1, 9, 0}) {
    undo.setIndex(i);
    EXPECT_EQ(stateOf(draft), states[size_t(i)]) << "at " << i << ": " << describe(stateOf(draft));
  }
  for (size_t i = 1; i < states.size(); ++i) {
    undo.redo();
    EXPECT_EQ(stateOf(draft), states[i]) << "redone to " << i;
  }
  for (size_t i = states.size() - 1; i-- > 0;) {
    undo.undo();
    EXPECT_EQ(stateOf(draft), states[i]) << "undone to " << i;
  }
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(DraftTest, NewBoxesGoDownTheLeftSideInsideTheSheet) {
  draft.setPaper(900, 300);  // 340 x 113 px: three rows of boxes
  const struct {
    const char* column;
    int charHeight;
    QRect box;
    const char* why;
  } cases[] = {
      {"地址", 15, QRect(0, 16, 340, 22), "as wide as an address runs, moved left into the sheet"},
      {"邮编", 15, QRect(16, 44, 110, 22), "under the first"},
      {"邮编", 15, QRect(16, 72, 110, 22), "under the second"},
      {"邮编", 15, QRect(16, 16, 110, 22), "past the last row, at the top again"},
      {"邮编", 48, QRect(16, 42, 110, 71), "a large city's characters, moved up into the sheet"},
  };
  for (const auto& c : cases) {
    undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kRecipient, c.column, c.charHeight)));
    EXPECT_EQ(draft.fieldSlots().back().box, c.box) << c.why;
  }
}

TEST_F(DraftTest, ACopyOfABuiltInTemplateReplacesTheDraftAndForgetsItsHistory) {
  // The program's drawn form of template 1, and no scan of the user's.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg")));
  ASSERT_TRUE(QDir(dir.path()).mkpath("forms"));
  ASSERT_TRUE(formImage(QSize(400, 220), QPoint(0, 0)).save(dir.filePath("forms/template-1.jpg")));
  undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kSender, "姓名", 15)));
  draft.setCaption("本店");
  QSignalSpy replaced(&draft, &TemplateDraft::replaced);
  draft.startFrom(1, dir.path());
  const WaybillTemplate& one = Catalogue::builtIn().get(PrintWindowKind::TDdForm, 1);
  EXPECT_EQ(replaced.count(), 1);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(draft.startedFrom(), 1);
  ASSERT_EQ(draft.fieldSlots().size(), one.fieldSlots.size());
  EXPECT_EQ(draft.fieldSlots()[3].box, one.fieldSlots[3].box);
  EXPECT_EQ(draft.fieldSlots()[3].templateNumber, 0) << "the copy is no built-in";
  EXPECT_EQ(draft.label(), one.label);
  EXPECT_EQ(draft.designedTemplate().paperTenthMm(), one.paperTenthMm());
  EXPECT_EQ(draft.caption(), "本店") << "a caption given stays";
  EXPECT_EQ(draft.courier(), one.courier);
  // The drawn form where the print window shows it.
  ASSERT_EQ(draft.picture().image.size(), QSize(400, 220));
  EXPECT_FALSE(draft.picture().own);
  EXPECT_EQ(draft.picture().transform.mapRect(QRectF(0, 0, 400, 220)), QRectF(one.pictureBox));

  // A picture of the shop's own stays through every copy.
  DraftPicture own;
  own.image = formImage(QSize(300, 200), QPoint(5, 5));
  own.own = true;
  undo.push(new PictureCommand(draft, own, "选择图片"));
  draft.startFrom(2, dir.path());
  EXPECT_EQ(draft.picture().image.cacheKey(), own.image.cacheKey());
  draft.startFrom(0, dir.path());
  EXPECT_EQ(draft.picture().image.cacheKey(), own.image.cacheKey());
  EXPECT_TRUE(draft.fieldSlots().empty());
  EXPECT_EQ(draft.sheetSize(), QSize(869, 480));
  EXPECT_EQ(draft.label(), TemplateDraft().label());
  EXPECT_EQ(replaced.count(), 3);
}

TEST_F(DraftTest, ASavedDraftReadsBackAsTheTemplateDesignedWithItsPicture) {
  const QString folder = dir.filePath("templates");
  draft.setPaper(2300, 1270);
  DraftPicture p;
  p.image = formImage(QSize(1200, 700), QPoint(200, 150));
  p.transform = *calibrate(QPointF(200, 150), QPointF(900, 150), 100, QPointF(15, 12));
  p.own = true;
  undo.push(new PictureCommand(draft, p, "校准图片"));
  undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kSender, "姓名", 15)));
  undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kRecipient, "地址", 48)));
  undo.push(new MoveLabelCommand(draft, QPoint(500, 440)));
  draft.setNotBold(true);
  draft.setCaption(" 我的中通 ");
  draft.setCourier("中通");

  const DraftProblem saved = saveDraft(draft, folder);
  ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
  EXPECT_EQ(draft.filePath(), QDir(folder).filePath("我的中通.wbt"));
  EXPECT_FALSE(draft.isModified());
  const TemplateFileEntry e = readTemplateFile(draft.filePath());
  ASSERT_TRUE(e.loaded) << e.problem.toStdString();
  const WaybillTemplate& t = *e.loaded;
  EXPECT_EQ(t.caption, "我的中通");
  EXPECT_EQ(t.courier, "中通");
  EXPECT_EQ(QSize(t.bandWidth, t.bandHeight), QSize(869, 480));
  EXPECT_EQ(t.label, QPoint(500, 440));
  ASSERT_EQ(t.fieldSlots.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(t.fieldSlots[i].box, draft.fieldSlots()[i].box) << i;
    EXPECT_EQ(t.fieldSlots[i].column, draft.fieldSlots()[i].column) << i;
    EXPECT_EQ(t.fieldSlots[i].role, draft.fieldSlots()[i].role) << i;
    EXPECT_EQ(t.fieldSlots[i].fontPixels, draft.fieldSlots()[i].fontPixels) << i;
    EXPECT_EQ(t.fieldSlots[i].index, int(i) + 1);
    EXPECT_FALSE(t.fieldSlots[i].bold);
  }
  // The picture: the sheet's size, the square where the calibration put it.
  const QImage sheet(t.pictureFile);
  ASSERT_EQ(sheet.size(), QSize(869, 480));
  const QPoint square(int(mmToLayoutPx(15)) + 1, int(mmToLayoutPx(12)) + 1);
  EXPECT_LT(qGray(sheet.pixel(square)), 60);
  EXPECT_GT(qGray(sheet.pixel(square - QPoint(4, 4))), 200);

  // Opened again, it is the same template, and its picture is kept byte
  // for byte rather than compressed once more.
  TemplateDraft again;
  ASSERT_EQ(openDraft(draft.filePath(), again), "");
  EXPECT_FALSE(again.isModified());
  EXPECT_EQ(again.filePath(), draft.filePath());
  EXPECT_EQ(again.designedTemplate().fieldSlots.size(), 2u);
  EXPECT_EQ(again.designedTemplate().label, t.label);
  EXPECT_TRUE(again.notBold());
  EXPECT_TRUE(again.pictureCoversSheet());
  QFile file(t.pictureFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(savedPictureBytes(again), file.readAll());
  // Saved again, it replaces its own file.
  again.undoStack()->push(new RemoveSlotCommand(again, 0));
  ASSERT_TRUE(saveDraft(again, folder).ok());
  EXPECT_EQ(QDir(folder).entryList({"*.wbt"}), QStringList({"我的中通.wbt"}));
  EXPECT_EQ(readTemplateFile(draft.filePath()).loaded->fieldSlots.size(), 1u);

  // A file that is no template is named with its reason; the draft stays.
  QFile damaged(QDir(folder).filePath("damaged.wbt"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("waybill-template 1\ncaption x\n");
  damaged.close();
  EXPECT_EQ(openDraft(damaged.fileName(), again), "无法打开模板“damaged.wbt”：模板没有纸张或版面大小");
  EXPECT_EQ(again.fieldSlots().size(), 1u);
}

TEST_F(DraftTest, ADraftThatCannotStandAsATemplateIsRefusedBeforeAnyFileIsWritten) {
  using Where = DraftProblem::Where;
  const QString folder = dir.filePath("templates");
  undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kSender, "姓名", 15)));
  undo.push(new AddSlotCommand(draft, draft.newSlot(Role::kRecipient, "备注", 15)));
  FieldSlot far = draft.fieldSlots()[1];
  far.box.moveLeft(600);
  undo.push(new ChangeSlotCommand(draft, 1, far, "移动字段"));
  const struct {
    const char* what;
    std::function<void()> spoil;
    Where where;
    int slot;
    const char* message;
  } cases[] = {
      {"no caption", [&] { draft.setCaption("  "); }, Where::kCaption, -1, "请填写模板名称。"},
      {"a # in the caption", [&] { draft.setCaption("a # b"); }, Where::kCaption, -1,
       "模板名称最多 60 个字，不能含有“#”或换行。"},
      {"a line break in the courier", [&] { draft.setCourier("中\n通"); }, Where::kCourier, -1,
       "快递公司的名称最多 60 个字，不能含有“#”或换行。"},
      {"a box off a sheet made narrower", [&] { draft.setPaper(1500, 1270); }, Where::kSlot, 1,
       "字段“收：备注”超出了纸张，请把它移回纸内或加大纸张。"},
      {"the label off a sheet made lower", [&] { draft.setPaper(2300, 700); }, Where::kLabel, -1,
       "软件标签超出了纸张，请把它移回纸内或加大纸张。"},
      {"no boxes", [&] { draft.startFrom(0, dir.path()); }, Where::kSlots, -1, "请先添加字段。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    draft.setCaption("我的");
    draft.setCourier("");
    draft.setPaper(2300, 1270);
    ASSERT_TRUE(checkDraft(draft).ok()) << checkDraft(draft).message.toStdString();
    c.spoil();
    const DraftProblem problem = saveDraft(draft, folder);
    EXPECT_EQ(problem.where, c.where);
    EXPECT_EQ(problem.slot, c.slot);
    EXPECT_EQ(problem.message, QString::fromUtf8(c.message));
    EXPECT_TRUE(draft.filePath().isEmpty());
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());
  }
}

TEST_F(DraftTest, AFormsPictureIsReadUprightAndAnythingElseIsRefusedWithItsReason) {
  // A photo taken with the phone turned: the pixels lie on their side and
  // EXIF orientation 6 says to turn them a quarter clockwise.  The left
  // half black, so that upright the top half is.
  QImage sideways(80, 40, QImage::Format_RGB32);
  sideways.fill(Qt::white);
  QPainter(&sideways).fillRect(0, 0, 40, 40, Qt::black);
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sideways.save(&buffer, "JPEG", 95));
  }
  // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation
  // (0x0112), a SHORT of 6.
  const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                          QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  const quint16 length = quint16(exif.size() + 2);
  jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif);
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const QString photo = write("photo.jpg", jpeg);
  const QString scan = dir.filePath("scan.png");
  ASSERT_TRUE(formImage(QSize(300, 200), QPoint(10, 10)).save(scan, "PNG"));
  QFile pngFile(scan);
  ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
  const QByteArray png = pngFile.readAll();
  const QString bmp = dir.filePath("form.bmp");
  ASSERT_TRUE(QImage(20, 20, QImage::Format_RGB32).save(bmp, "BMP"));
  // A PNG whose header claims 20000 x 10000 pixels: refused before decoding.
  QByteArray huge = png;
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x27, huge[23] = 0x10;
  const quint32 crc = pngCrc(huge.mid(12, 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = char(crc >> (24 - 8 * i));

  const struct {
    QString file;
    QSize size;           // of the picture read; none when it is not
    const char* problem;  // the start of the reason, when it is not
  } cases[] = {
      {photo, QSize(40, 80), ""},
      {scan, QSize(300, 200), ""},
      {write("scan-named.jpg", png), QSize(300, 200), ""},
      {write("notes.png", "just text, named like a picture"), {}, "“notes.png”不是 JPEG 或 PNG 图片。"},
      {bmp, {}, "“form.bmp”不是 JPEG 或 PNG 图片。"},
      {dir.filePath("missing.jpg"), {}, "找不到图片“missing.jpg”。"},
      {write("cut.png", png.left(png.size() / 2)), {}, "无法读取图片“cut.png”："},
      {write("huge.png", huge), {}, "图片“huge.png”太大（20000 × 10000 像素），请先把它缩小。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const LoadedPicture loaded = loadFormPicture(c.file);
    const QString problem = QString::fromUtf8(c.problem);
    EXPECT_EQ(loaded.image.isNull() ? QSize() : loaded.image.size(), c.size);
    EXPECT_EQ(loaded.problem.left(problem.size()), problem) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.problem.isEmpty(), problem.isEmpty());
  }
  // Upright: the black half on top.
  const QImage upright = loadFormPicture(photo).image;
  EXPECT_LT(qGray(upright.pixel(20, 10)), 60);
  EXPECT_GT(qGray(upright.pixel(20, 70)), 200);
}
