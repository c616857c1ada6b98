// Record sets and their grid model, over a real file.
#include <QAbstractItemModelTester>

#include "records/core/RecordSetModel.h"
#include "records/jetfile/JetBackend.h"
#include "records/core/RecordStore.h"
#include "records/core/Schema.h"
#include "tests/gui/GuiFixture.h"

using namespace guitest;
using waybill::Query;

// Opens a second store on the seeded file and drives its record set and model directly. The tester
// checks each model signal and index rule, failing fatally at the first breach.
TEST_F(MainWindowTest, RecordSetMirrorsItsChangesAndTheFileAgrees) {
  seed("inr", {{"a", "", "", "", "", "1"}, {"b", "", "", "", "", "2"}, {"c", "", "", "", "", "3"}});
  QString error;
  store = waybill::openDatabaseFile(dbPath, error);
  ASSERT_TRUE(store);
  waybill::RecordSet* set = store->ADOQuery2();
  waybill::RecordSetModel* model = store->DataSource2();
  model->setColumns({"姓名", "手机"});
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  EXPECT_EQ(set->rowCount(), 3);
  EXPECT_EQ(set->currentRow(), 0);
  EXPECT_EQ(set->field("姓名"), "a");
  // append, changeCurrent and deleteRow return something false on success and true on failure, as
  // the append to the closed set shows below.
  ASSERT_FALSE(set->append({{"姓名", "d"}, {"手机", "4"}}));
  EXPECT_EQ(set->currentRow(), 3);
  set->setCurrentRow(1);
  ASSERT_FALSE(set->changeCurrent({{"手机", "22"}}));
  // The model reflects the change at once, at row 1 in column 1, the second of the columns set.
  EXPECT_EQ(model->index(1, 1).data().toString(), "22");
  ASSERT_FALSE(set->deleteRow(0));
  EXPECT_EQ(set->currentRow(), 0);  // the row after the deleted one
  EXPECT_EQ(set->field("姓名"), "b");
  auto rows = stored("inr");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "b");
  EXPECT_EQ(rows[0][5], "22");
  EXPECT_EQ(rows[2][0], "d");
  // Set rows and stored rows match one for one, in order.
  for (int r = 0; r < set->rowCount(); ++r) EXPECT_EQ(set->value(r, "姓名").toStdString(), rows[size_t(r)][0]);

  // A query that cannot run leaves the set closed and empty.
  auto failed = set->requery(Query::containing("inr", "没有的列", "x"));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(set->isOpen());
  EXPECT_EQ(set->rowCount(), 0);
  EXPECT_EQ(set->currentRow(), -1);
  EXPECT_TRUE(set->field("姓名").isEmpty());
  EXPECT_TRUE(set->append({{"姓名", "x"}}));
  // A good query reopens the set with all three rows and records its single statement line.
  EXPECT_FALSE(set->requery(Query::all("inr")));
  EXPECT_EQ(set->rowCount(), 3);
  EXPECT_EQ(set->statementLines(), QStringList{"select * from inr"});
  // The LIKE pattern wraps the text in percent signs inside double quotes.
  EXPECT_EQ(Query::containing("inr", "姓名", "张").statement(), "select * from inr where 姓名 like \"%张%\"");
}

TEST_F(MainWindowTest, EmptyTablesOpenEmpty) {
  QString error;
  store = waybill::openDatabaseFile(dbPath, error);
  ASSERT_TRUE(store);
  // Each of the three sets opens on its empty table with no current row, -1, and empty fields.
  for (waybill::RecordSet* s : {store->ADOQuery1(), store->ADOQuery2(), store->ADOQuery3()}) {
    EXPECT_TRUE(s->isOpen());
    EXPECT_EQ(s->rowCount(), 0);
    EXPECT_EQ(s->currentRow(), -1);
    EXPECT_TRUE(s->field("姓名").isEmpty());
  }
  // Twelve columns against eleven, matching the lengths of the sender and recipient rows built
  // above.
  EXPECT_EQ(store->ADOQuery1()->columnNames().size(), 12);
  EXPECT_EQ(store->ADOQuery3()->columnNames().size(), 11);
}
