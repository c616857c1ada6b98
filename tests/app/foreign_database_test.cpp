// A data.mdb another program made, at start: asked about once; converted
// on yes and then used like the program's own; on no opened for reading
// only, said in the status line, every write refused and nothing changed.
#include <QFile>
#include <QFileInfo>

#include "app/Startup.h"
#include "records/jetfile/Conversion.h"
#include "records/pages/RecordGrid.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/ForeignDatabase.h"

using namespace guitest;

namespace {

const QString kQuestion = QStringLiteral("此数据库由其他程序创建……转换为本程序的格式？");
const QString kReadOnly = QStringLiteral("只读：此数据库由其他程序创建，未转换，不能添加、修改或删除记录");

// An unreadable or missing file gives empty bytes, which never equal the non-empty original.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test begins with a data.mdb built as another program builds one, with an index on table
// inr. Its bytes are kept to show later that nothing changed them.
class ForeignDatabaseTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QFile::remove(dbPath);
    ASSERT_EQ(testfiles::makeIndexedRecipients(dbPath.toStdString(), SOURCE_DIR "/tests/fixtures/jet"), "");
    original = bytesOf(dbPath);
  }
  // Starts as the program does: the store through openStore, which asks.
  void startAsTheProgram() {
    store = waybill::openStore(dialogs, dbPath);
    ASSERT_NE(store, nullptr);
    window = std::make_unique<waybill::TMainForm>(*store, dialogs, env);
    window->show();
    QApplication::processEvents();
  }
  QByteArray original;
};

TEST_F(ForeignDatabaseTest, OnYesItIsConvertedTheOriginalKeptAndRecipientsAreAddedChangedAndDeleted) {
  // One answer is scripted, for the question; shown[1] is the report after the conversion.
  dialogs.answers = {ui::Answer::kOk};
  startAsTheProgram();
  ASSERT_GE(dialogs.shown.size(), 2u);
  EXPECT_TRUE(dialogs.shown[0].text.startsWith(kQuestion + "\n\n表 inr 带有索引。转换时原文件")) << dialogs.shown[0].text.toStdString();
  EXPECT_EQ(dialogs.shown[0].caption, "提示");
  EXPECT_EQ(dialogs.shown[0].buttons, ui::Buttons::kOkCancel);
  EXPECT_TRUE(dialogs.shown[1].text.contains("表 inr：3 条记录")) << dialogs.shown[1].text.toStdString();
  // The original is kept beside the database under the name .orig- followed by today's date.
  const QString kept = dbPath + ".orig-" + QDate::currentDate().toString("yyyyMMdd");
  EXPECT_TRUE(dialogs.shown[1].text.contains(kept)) << dialogs.shown[1].text.toStdString();
  messages();
  EXPECT_EQ(bytesOf(kept), original);
  // An empty read-only reason means the store takes writes.
  EXPECT_TRUE(store->backend().readOnlyReason().isEmpty());
  EXPECT_EQ(find<QLabel>("StatusPanel1")->text(), "  以“好用、实用、易用”为设计理念！");

  // Adds 新客户, changes the first row's second column to 天津 and deletes the second row. Of the three
  // rows made, three are left, in the order checked below.
  type("Edit10", "新客户");
  click("SpeedButton15");
  doubleClickRow("DBGridEh2", 0);
  edit("Edit11")->clear();
  type("Edit11", "天津");
  click("SpeedButton16");
  EXPECT_EQ(messages(), QStringList{"修改记录成功！"});
  selectRows("DBGridEh2", {1});
  dialogs.answers = {ui::Answer::kOk};
  click("SpeedButton17");
  messages();
  const auto rows = stored("inr");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "张三");
  EXPECT_EQ(rows[0][1], "天津");
  EXPECT_EQ(rows[1][0], "王二");
  EXPECT_EQ(rows[2][0], "新客户");
  // The writes went to the converted file; the kept original still holds exactly the bytes of
  // before.
  EXPECT_EQ(bytesOf(kept), original);

  // The next start finds the program's own file and asks nothing.
  window.reset();
  store.reset();
  dialogs.shown.clear();
  startAsTheProgram();
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ForeignDatabaseTest, OnNoItOpensReadOnlySaysSoAndRefusesEveryWriteChangingNothing) {
  // Cancel is the no: the file stays as another program made it.
  dialogs.answers = {ui::Answer::kCancel};
  startAsTheProgram();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].text.startsWith(kQuestion)) << dialogs.shown[0].text.toStdString();
  messages();
  EXPECT_EQ(find<QLabel>("StatusPanel1")->text(), "  " + kReadOnly);
  EXPECT_EQ(find<waybill::RecordGrid>("DBGridEh2")->model()->rowCount(), 3);

  type("Edit10", "新客户");
  click("SpeedButton15");
  // Adding gives exactly one message, the stop whose text begins with the read-only reason.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kStop);
  EXPECT_TRUE(dialogs.shown[0].text.startsWith(kReadOnly)) << dialogs.shown[0].text.toStdString();
  // The refusal keeps what was typed in its box, so the entry is not lost.
  EXPECT_EQ(edit("Edit10")->text(), "新客户");  // what was typed stays in its box
  messages();
  doubleClickRow("DBGridEh2", 0);
  type("Edit11", "天津");
  click("SpeedButton16");
  EXPECT_EQ(messages().size(), 1);
  selectRows("DBGridEh2", {1});
  // This Ok answers the delete's confirmation; the refusal still follows, so there are messages.
  dialogs.answers = {ui::Answer::kOk};
  click("SpeedButton17");
  EXPECT_FALSE(messages().isEmpty());
  EXPECT_EQ(find<waybill::RecordGrid>("DBGridEh2")->model()->rowCount(), 3);
  // Nothing is written and no original is copied, since no conversion ran.
  EXPECT_EQ(bytesOf(dbPath), original);
  EXPECT_FALSE(QFileInfo::exists(dbPath + ".orig-" + QDate::currentDate().toString("yyyyMMdd")));

  // Asked again at the next start, since nothing was converted.
  window.reset();
  store.reset();
  // The file is unchanged, so the next start asks the question again.
  dialogs.answers = {ui::Answer::kCancel};
  startAsTheProgram();
  EXPECT_TRUE(dialogs.takeTexts().first().startsWith(kQuestion));
}

}  // namespace
