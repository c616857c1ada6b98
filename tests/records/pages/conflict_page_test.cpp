// Saving a recipient another computer changed or removed meanwhile,
// through the window over a real PostgreSQL server (tests/support/
// PgCluster.h): the question, each answer, and the removed row.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "records/core/RecordStore.h"
#include "records/core/Schema.h"
#include "records/server/PgBackend.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/PgCluster.h"

using namespace guitest;
using namespace waybill;

namespace {

const QString kInr = QString::fromUtf8(kRecipientTable);

class ConflictTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(cluster.ok()) << cluster.why();
    const std::string database = cluster.newDatabase();
    ASSERT_FALSE(database.empty());
    backend = std::make_shared<server::PgBackend>(QString::fromStdString(cluster.uri(database)));
    StorageError error;
    other = backend->open(StorageAccess::kReadWrite, error);
    ASSERT_TRUE(other) << error.message.toStdString();
    std::vector<QString> row(recipientColumns().size());
    row[0] = QStringLiteral("张伟");
    row[5] = QStringLiteral("138");
    ASSERT_FALSE(other->append(kInr, row, key));
    store = RecordStore::open(backend, error);
    ASSERT_TRUE(store) << error.message.toStdString();
    window = std::make_unique<TMainForm>(*store, dialogs, env);
    window->show();
    QApplication::processEvents();
  }
  // The other computer's change of the row's mobile.
  void changeMobileElsewhere(const QString& mobile) {
    Selection all;
    ASSERT_FALSE(other->snapshot(Query::all(kInr), all));
    std::vector<QString> row;
    for (int c = 0; c < all.table->columns.size(); ++c)
      row.push_back(QString::fromStdString(std::string(all.table->value(0, std::size_t(c)))));
    row[5] = mobile;
    ASSERT_FALSE(other->change(kInr, key, row));
  }
  // Mobile and city of the stored rows, "mobile/city" each.
  QStringList storedRows() {
    Selection all;
    EXPECT_FALSE(other->snapshot(Query::all(kInr), all));
    QStringList out;
    for (std::size_t r = 0; all.table && r < all.rowCount(); ++r)
      out << QString::fromStdString(std::string(all.table->value(r, 5)) + "/" + std::string(all.table->value(r, 1)));
    return out;
  }

  testpg::Cluster& cluster = testpg::shared();
  std::shared_ptr<server::PgBackend> backend;
  std::unique_ptr<RecordStorage> other;
  RowKey key = 0;
};

TEST_F(ConflictTest, TheSecondSaveShowsBothRowsAndDoesWhatTheUserChooses) {
  struct Case {
    ui::Answer answer;
    QString stored;       // mobile/city stored afterwards
    bool stillEditing;    // the boxes keep what was typed
  };
  const Case cases[] = {
      {ui::Answer::kOk, "139/新城市", false},  // my city on their row: their mobile stays
      {ui::Answer::kNo, "139/", false},
      {ui::Answer::kCancel, "139/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    ASSERT_FALSE(store->ADOQuery2()->requery(Query::all(kInr)));
    std::vector<QString> row(recipientColumns().size());
    row[0] = QStringLiteral("张伟");
    row[5] = QStringLiteral("138");
    ASSERT_FALSE(other->change(kInr, key, row));
    ASSERT_FALSE(store->ADOQuery2()->requery(Query::all(kInr)));
    messages();

    doubleClickRow("DBGridEh2", 0);
    changeMobileElsewhere("139");
    edit("Edit11")->clear();
    type("Edit11", "新城市");
    dialogs.answers = {c.answer};
    dialogs.shown.clear();
    click("SpeedButton16");

    ASSERT_FALSE(dialogs.shown.empty());
    const ui::Message& asked = dialogs.shown.front();
    EXPECT_EQ(asked.caption, "记录已被修改");
    EXPECT_EQ(asked.buttonTexts, (QStringList{"用我的修改覆盖", "保留对方的修改", "取消"}));
    EXPECT_TRUE(asked.text.contains("城市　对方：　您的：新城市")) << asked.text.toStdString();
    EXPECT_FALSE(asked.text.contains("手机")) << "only the columns that differ are named";
    EXPECT_EQ(storedRows(), QStringList{c.stored});
    EXPECT_EQ(edit("Edit11")->text(), c.stillEditing ? "新城市" : "");
    EXPECT_EQ(find<QPushButton>("SpeedButton16")->isEnabled(), c.stillEditing);
    // Only a change stored is reported as one.
    EXPECT_EQ(dialogs.shown.back().text == "修改记录成功！", c.answer == ui::Answer::kOk);
    EXPECT_EQ(dialogs.shown.size(), c.answer == ui::Answer::kOk ? 2u : 1u);
    if (!c.stillEditing) {
      EXPECT_EQ(store->ADOQuery2()->value(0, "手机"), "139");
    }
  }
}

TEST_F(ConflictTest, ARowRemovedElsewhereIsSaidInChineseAndNotStoredAgain) {
  doubleClickRow("DBGridEh2", 0);
  ASSERT_FALSE(other->remove(kInr, key));
  edit("Edit11")->clear();
  type("Edit11", "新城市");
  click("SpeedButton16");
  EXPECT_EQ(messages(), QStringList{"这条记录已被另一台电脑删除，您的修改没有保存。"});
  EXPECT_EQ(storedRows(), QStringList{});
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 0);
}

// The window shows the other computer's change while the user types (the
// live refresh): the boxes keep what was typed, and saving still asks, as
// the row the user began from is not the one stored.
TEST_F(ConflictTest, AChangeShownWhileTypingIsStillAskedAbout) {
  doubleClickRow("DBGridEh2", 0);
  changeMobileElsewhere("139");
  QElapsedTimer waited;
  waited.start();
  while (store->ADOQuery2()->value(0, "手机") != "139" && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(store->ADOQuery2()->value(0, "手机"), "139");
  edit("Edit15")->clear();
  type("Edit15", "150");
  dialogs.answers = {ui::Answer::kNo};
  click("SpeedButton16");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].text.contains("手机　对方：139　您的：150")) << dialogs.shown[0].text.toStdString();
  EXPECT_EQ(storedRows(), QStringList{"139/"});
}

// The sender's date is the program's stamp: it goes onto the row as
// another computer just stored it, without a question and without undoing
// that computer's change.
TEST_F(ConflictTest, TheDateStampGoesOntoTheSenderAsStoredElsewhere) {
  const QString outr = QString::fromUtf8(kSenderTable);
  std::vector<QString> row(senderColumns().size());
  row[0] = QStringLiteral("李娜");
  RowKey sender = 0;
  ASSERT_FALSE(other->append(outr, row, sender));
  ASSERT_FALSE(store->ADOQuery1()->requery(Query::all(outr)));
  row[1] = QStringLiteral("上海");
  ASSERT_FALSE(other->change(outr, sender, row));
  // At once, before the window hears of the change: its row is stale.
  find<QToolButton>("SpeedButton8")->click();
  EXPECT_EQ(messages(), QStringList{});
  Selection all;
  ASSERT_FALSE(other->snapshot(Query::all(outr), all));
  ASSERT_EQ(all.rowCount(), 1u);
  EXPECT_EQ(all.table->value(0, 1), "上海");
  EXPECT_EQ(all.table->value(0, 9), "2026");
  EXPECT_EQ(all.table->value(0, 11), "11");
}

}  // namespace
