// The record core without a window: the record store, its record sets, a
// batch window's own set and the import, over data.mdb through JetStorage
// and over a second storage in memory, which must behave alike.  Then what
// only a file can show: all-or-nothing replacement and a replaced file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/jet/database.h"
#include "records/core/OwnRecordSet.h"
#include "records/core/RecordStore.h"
#include "records/core/RowSpool.h"
#include "tests/support/ShortSettling.h"
#include "records/core/Spreadsheet.h"
#include "records/jetfile/JetBackend.h"
#include "records/jetfile/JetSchema.h"
#include "records/server/PgBackend.h"
#include "tests/support/PgCluster.h"
#include "tests/records/core/MemoryStorage.h"

using namespace waybill;
using coretest::MemoryStorage;
using coretest::MemoryTables;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kInr = QString::fromUtf8(kRecipientTable);
const QString kExcel = QString::fromUtf8(kImportTable);

std::vector<std::pair<QString, QString>> recipient(const QString& name, const QString& mobile) {
  return {{"姓名", name}, {"手机", mobile}};
}

QStringList names(const RecordSet& set) {
  QStringList out;
  for (int r = 0; r < set.rowCount(); ++r) out << set.value(r, "姓名");
  return out;
}

enum class Kind { kJet, kMemory, kServer };
void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::kJet ? "Jet" : k == Kind::kMemory ? "Memory" : "Server"); }

class RecordCore : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("data.mdb");
    if (GetParam() == Kind::kJet) {
      ASSERT_TRUE(jet::Database::create(path.toStdString(), kDatabasePassword, databaseSchema()).ok());
      backend = std::make_shared<waybill::JetBackend>(path);
    } else if (GetParam() == Kind::kServer) {
      testpg::Cluster& cluster = testpg::shared();
      ASSERT_TRUE(cluster.ok()) << cluster.why();
      const std::string database = cluster.newDatabase();
      ASSERT_FALSE(database.empty());
      backend = std::make_shared<waybill::server::PgBackend>(QString::fromStdString(cluster.uri(database)));
    } else {
      backend = std::make_shared<coretest::MemoryBackend>(memory);
    }
  }
  std::unique_ptr<RecordStore> open() {
    waybill::StorageError error;
    auto store = RecordStore::open(backend, error);
    EXPECT_TRUE(store) << error.message.toStdString();
    return store;
  }
  // The table as a new connection reads it now.
  QStringList storedNames(const QString& table) {
    waybill::StorageError error;
    auto storage = backend->open(StorageAccess::kReadOnly, error);
    Selection selected;
    EXPECT_FALSE(storage->snapshot(Query::all(table), selected));
    const TableRows& rows = *selected.table;
    QStringList out;
    const int column = int(rows.columns.indexOf("姓名"));
    for (size_t i = 0; i < selected.rowCount(); ++i)
      out << QString::fromStdString(std::string(rows.value(selected.tableRow(i), size_t(column))));
    return out;
  }

  QTemporaryDir dir;
  QString path;
  MemoryTables memory;
  std::shared_ptr<waybill::StorageBackend> backend;
};

TEST_P(RecordCore, SetsMirrorTheirChangesAndANewConnectionReadsThem) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* set = store->ADOQuery2();
  for (const char* name : {"张伟", "李娜", "王芳"}) ASSERT_FALSE(set->append(recipient(name, "138")));
  EXPECT_EQ(set->currentRow(), 2);
  set->setCurrentRow(1);
  ASSERT_FALSE(set->changeCurrent({{"手机", "13912345678"}}));
  ASSERT_FALSE(set->deleteRow(0));
  EXPECT_EQ(names(*set), (QStringList{"李娜", "王芳"}));
  EXPECT_EQ(set->field("手机"), "13912345678");  // the row after the deleted one is current
  EXPECT_EQ(storedNames(kInr), names(*set));

  // A search narrows the set; the whole table stays in the file.
  ASSERT_FALSE(set->requery(Query::containing(kInr, "姓名", "王")));
  EXPECT_EQ(names(*set), QStringList{"王芳"});
  EXPECT_EQ(storedNames(kInr), (QStringList{"李娜", "王芳"}));
}

TEST_P(RecordCore, SeveralRowsGoInOneTransactionAllOrNone) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* set = store->ADOQuery2();
  for (const char* name : {"张伟", "李娜", "王芳", "赵敏", "刘洋"}) ASSERT_FALSE(set->append(recipient(name, "138")));
  ASSERT_FALSE(set->deleteRows({3, 1, 3}));
  EXPECT_EQ(names(*set), (QStringList{"张伟", "王芳", "刘洋"}));
  EXPECT_EQ(set->field("姓名"), "王芳");  // the row after the first deleted one is current
  EXPECT_EQ(storedNames(kInr), names(*set));

  // A row another connection removed meanwhile: the others stay too.
  waybill::StorageError error;
  auto other = backend->open(StorageAccess::kReadWrite, error);
  ASSERT_TRUE(other) << error.message.toStdString();
  ASSERT_FALSE(other->remove(kInr, set->rowKey(2)));
  EXPECT_TRUE(set->deleteRows({0, 2}));
  EXPECT_EQ(storedNames(kInr), (QStringList{"张伟", "王芳"}));
  EXPECT_EQ(names(*set), (QStringList{"张伟", "王芳", "刘洋"}));
}

TEST_P(RecordCore, ABatchSetSeesTheTableAfterItsRequeryAndNotTheMainWindowsSearch) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* recipients = store->ADOQuery2();
  ASSERT_FALSE(recipients->append(recipient("张伟", "1")));
  // Read when its window is first opened, not when it is made.
  OwnRecordSet batch(*store, kInr);
  EXPECT_FALSE(batch.set()->isOpen());
  ASSERT_FALSE(batch.readFirstTime());
  EXPECT_EQ(names(*batch.set()), QStringList{"张伟"});

  // Added after the batch set read the table: seen at its next requery.
  ASSERT_FALSE(recipients->append(recipient("李娜", "2")));
  EXPECT_EQ(names(*batch.set()), QStringList{"张伟"});
  ASSERT_FALSE(batch.requeryOnActivation());
  EXPECT_EQ(names(*batch.set()), (QStringList{"张伟", "李娜"}));

  // The main window's search narrows its own set only.
  ASSERT_FALSE(recipients->requery(Query::containing(kInr, "姓名", "李")));
  ASSERT_FALSE(batch.requery());
  EXPECT_EQ(names(*batch.set()), (QStringList{"张伟", "李娜"}));
  EXPECT_EQ(names(*recipients), QStringList{"李娜"});
}

TEST_P(RecordCore, AQueryThatCannotRunLeavesTheSetClosedWithItsColumns) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* set = store->ADOQuery2();
  ASSERT_FALSE(set->append(recipient("张伟", "1")));
  const QStringList columns = set->columnNames();
  EXPECT_EQ(columns.size(), 11);
  for (const Query& q : {Query::containing(kInr, "没有的列", "x"), Query::all("没有的表")}) {
    SCOPED_TRACE(q.statement().toStdString());
    EXPECT_TRUE(set->requery(q));
    EXPECT_FALSE(set->isOpen());
    EXPECT_EQ(set->rowCount(), 0);
    EXPECT_EQ(set->currentRow(), -1);
    EXPECT_EQ(set->columnNames(), columns);
    EXPECT_TRUE(set->append(recipient("x", "")));  // a closed set stores nothing
  }
  EXPECT_EQ(storedNames(kInr), QStringList{"张伟"});
}

TEST_P(RecordCore, AnImportReplacesTheImportedListThroughTheStorage) {
  const QString files = dir.filePath("files");
  QDir().mkpath(files);
  QProcess::execute("/usr/bin/python3", {SOURCE_DIR "/tests/records/make_orders.py", files});
  ASSERT_TRUE(QFileInfo::exists(files + "/orders.xls"));
  auto store = open();
  ASSERT_TRUE(store);
  ASSERT_FALSE(store->ADOQuery3()->append(recipient("旧名单", "")));
  ASSERT_FALSE(importSpreadsheet(*store->ADOConnection1(), files + "/orders.xls"));
  EXPECT_EQ(storedNames(kExcel), (QStringList{"张伟", "Li Na"}));
  EXPECT_TRUE(importSpreadsheet(*store->ADOConnection1(), files + "/no-quantity.xls"));
  EXPECT_EQ(storedNames(kExcel), (QStringList{"张伟", "Li Na"}));
}

// A spool keeps the rows of the moment it was filled, whichever piece a
// row is asked from and in whatever order.
TEST_P(RecordCore, ASpoolHoldsTheRowsOfOneMomentAndReadsThemBackInAnyOrder) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* set = store->ADOQuery2();
  for (int i = 0; i < 10; ++i)
    ASSERT_FALSE(set->append({{"姓名", QStringLiteral("收件人%1").arg(i)},
                              {"地址", i % 3 ? QStringLiteral("杭州市人民路%1号").arg(i) : QString()},
                              {"手机", QStringLiteral("138%1").arg(i, 8, 10, QChar('0'))}}));
  RowSpool spool;
  ASSERT_FALSE(spool.fill(*store->ADOConnection1(), kInr, 3));
  ASSERT_FALSE(set->append(recipient("后来的", "")));  // after the fill: not in it
  ASSERT_EQ(spool.rowCount(), 10);
  EXPECT_EQ(spool.columnNames(), set->columnNames());
  EXPECT_EQ(spool.currentRow(), 0);
  std::vector<int> order;
  for (int r = 0; r < 10; ++r) order.push_back(r);
  for (int r = 9; r >= 0; r -= 2) order.push_back(r);
  for (int r : order)
    for (int c = 0; c < set->columnCount(); ++c) ASSERT_EQ(spool.value(r, c), set->value(r, c)) << r << "," << c;
  spool.setCurrentRow(7);
  spool.setCurrentRow(10);  // no such row: the current one stays
  EXPECT_EQ(spool.field("姓名"), "收件人7");
  EXPECT_EQ(spool.field("没有的列"), "");
  EXPECT_EQ(spool.value(10, 0), "");
  EXPECT_FALSE(spool.readError());

  // An empty table: no rows, but its columns.
  ASSERT_FALSE(spool.fill(*store->ADOConnection1(), kExcel));
  EXPECT_TRUE(spool.isOpen());
  EXPECT_EQ(spool.rowCount(), 0);
  EXPECT_EQ(spool.currentRow(), -1);
  EXPECT_EQ(spool.columnNames().size(), 11);
  EXPECT_EQ(spool.field("姓名"), "");

  // No such table: the error, and nothing left of the last fill.
  ASSERT_FALSE(spool.fill(*store->ADOConnection1(), kInr));
  EXPECT_TRUE(spool.fill(*store->ADOConnection1(), "没有的表"));
  EXPECT_FALSE(spool.isOpen());
  EXPECT_EQ(spool.rowCount(), 0);
}

// A batch's waybill numbers go into their rows in one transaction: a row
// gone since the batch read it leaves every row as it was.
TEST_P(RecordCore, AColumnOfSeveralRowsChangesAllOrNothing) {
  auto store = open();
  ASSERT_TRUE(store);
  RecordSet* set = store->ADOQuery2();
  for (const char* name : {"张伟", "李娜", "王芳"}) ASSERT_FALSE(set->append(recipient(name, "138")));
  const std::vector<RowKey> keys = {set->rowKey(0), set->rowKey(1), set->rowKey(2)};
  ASSERT_FALSE(set->deleteRow(1));
  waybill::StorageError error;
  auto storage = backend->open(StorageAccess::kReadWrite, error);
  ASSERT_TRUE(storage) << error.message.toStdString();
  auto column = [&](const char* name) {
    QStringList out;
    RecordSet fresh(storage.get());
    EXPECT_FALSE(fresh.requery(Query::all(kInr)));
    for (int r = 0; r < fresh.rowCount(); ++r) out << fresh.value(r, QString::fromUtf8(name));
    return out;
  };
  EXPECT_TRUE(storage->changeColumn(kInr, "运单号", {{keys[0], "EA1"}, {keys[1], "EA2"}, {keys[2], "EA3"}}));
  EXPECT_EQ(column("运单号"), (QStringList{"", ""}));
  EXPECT_TRUE(storage->changeColumn(kInr, "无此列", {{keys[0], "EA1"}}));

  ASSERT_EQ(storage->changeColumn(kInr, "运单号", {{keys[2], "EA3"}, {keys[0], "EA1"}}), std::nullopt);
  EXPECT_EQ(column("运单号"), (QStringList{"EA1", "EA3"}));
  EXPECT_EQ(column("姓名"), (QStringList{"张伟", "王芳"}));
  EXPECT_EQ(column("手机"), (QStringList{"138", "138"}));
}

INSTANTIATE_TEST_SUITE_P(Storages, RecordCore, ::testing::Values(Kind::kJet, Kind::kMemory, Kind::kServer),
                         [](const auto& info) { return info.param == Kind::kJet ? "Jet" : info.param == Kind::kMemory ? "Memory" : "Server"; });

// What only a file shows.
class JetStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.filePath("data.mdb");
    ASSERT_TRUE(jet::Database::create(path.toStdString(), kDatabasePassword, databaseSchema()).ok());
    QString error;
    storage = openRecordStorage(path, StorageAccess::kReadWrite, error);
    ASSERT_TRUE(storage) << error.toStdString();
  }
  std::vector<std::string> firstColumn(const char* table) {
    auto db = std::move(jet::Database::open(path.toStdString(), kDatabasePassword, {.readOnly = true})).value();
    auto rows = db->selectAllText(table);
    std::vector<std::string> out;
    for (size_t r = 0; r < rows->rows(); ++r) out.emplace_back(rows->value(r, 0));
    return out;
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<RecordStorage> storage;
};

TEST_F(JetStorageTest, ReplacingATableIsAllOrNothing) {
  RowKey key;
  ASSERT_FALSE(storage->append(kExcel, std::vector<QString>(11, "旧"), key));
  // Two rows, then one the table cannot hold (more values than columns).
  int fed = 0;
  std::vector<std::string> values(11, "新");
  auto error = storage->replaceTable(kExcel, [&](std::vector<std::string_view>& row) {
    row.assign(values.begin(), values.end());
    if (++fed == 3) row.resize(30, "x");
    return fed <= 3;
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(firstColumn(kImportTable), std::vector<std::string>{"旧"});

  fed = 0;
  EXPECT_FALSE(storage->replaceTable(kExcel, [&](std::vector<std::string_view>& row) {
    row.assign(values.begin(), values.end());
    return ++fed <= 2;
  }));
  EXPECT_EQ(firstColumn(kImportTable), (std::vector<std::string>{"新", "新"}));
}

TEST_F(JetStorageTest, AHandleWhoseFileWasRestoredOverFailsAndAReconnectReadsTheNewFile) {
  QString error;
  auto store = waybill::openDatabaseFile(path, error);
  ASSERT_TRUE(store) << error.toStdString();
  ASSERT_FALSE(store->ADOQuery2()->append(recipient("张伟", "1")));
  const QString backup = dir.filePath("copy.bak");
  ASSERT_FALSE(waybill::JetBackend(path).backUp(backup));
  ASSERT_FALSE(store->ADOQuery2()->append(recipient("李娜", "2")));

  ASSERT_FALSE(waybill::JetBackend(path).restore(backup));
  auto refused = store->ADOQuery2()->append(recipient("王芳", "3"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->contains("replaced")) << refused->toStdString();
  EXPECT_EQ(firstColumn(kRecipientTable), std::vector<std::string>{"张伟"});

  store->disconnect();
  ASSERT_FALSE(store->reconnect());
  ASSERT_FALSE(store->ADOQuery2()->requery(Query::all(kInr)));
  EXPECT_EQ(names(*store->ADOQuery2()), QStringList{"张伟"});
}

// Pieces come in the snapshot's order and sizes, and the reader may stop.
TEST_F(JetStorageTest, ATableIsReadInPiecesOfOneSnapshot) {
  RowKey key;
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(storage->append(kInr, std::vector<QString>(11, QString::number(i)), key));
  Selection all;
  ASSERT_FALSE(storage->snapshot(Query::all(kInr), all));
  std::vector<size_t> sizes;
  std::vector<RowKey> keys;
  std::string firstValues;
  ASSERT_FALSE(storage->readInPieces(kInr, 3, [&](const TableRows& piece) {
    sizes.push_back(piece.rowCount());
    EXPECT_EQ(piece.columns, all.table->columns);
    for (size_t r = 0; r < piece.rowCount(); ++r) firstValues += piece.value(r, 0);
    keys.insert(keys.end(), piece.keys.begin(), piece.keys.end());
    return true;
  }));
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 3, 1}));
  EXPECT_EQ(keys, all.table->keys);
  EXPECT_EQ(firstValues, "0123456789");

  int calls = 0;
  EXPECT_FALSE(storage->readInPieces(kInr, 4, [&](const TableRows&) { return ++calls == 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(storage->readInPieces("没有的表", 4, [&](const TableRows&) { return true; }));
}

// The whole table read once serves every handle of the process, searches
// included, until the file changes, whoever changes it.
TEST_F(JetStorageTest, HandlesShareAWholeTableUntilTheFileChanges) {
  testfiles::ShortSettling margin;
  auto settle = testfiles::ShortSettling::settle;
  RowKey key;
  for (const char* name : {"张伟", "Li Na", "李娜", "ALI"}) {
    std::vector<QString> row(11);
    row[0] = QString::fromUtf8(name);
    ASSERT_FALSE(storage->append(kInr, row, key));
  }
  settle();
  QString error;
  auto other = openRecordStorage(path, StorageAccess::kReadWrite, error);
  ASSERT_TRUE(other);
  Selection a, b, found;
  ASSERT_FALSE(storage->snapshot(Query::all(kInr), a));
  ASSERT_FALSE(other->snapshot(Query::all(kInr), b));
  EXPECT_EQ(a.table.get(), b.table.get());
  EXPECT_EQ(a.rowCount(), 4u);

  // A search selects rows of that table, matching as the engine does.
  ASSERT_FALSE(other->snapshot(Query::containing(kInr, "姓名", "li"), found));
  EXPECT_EQ(found.table.get(), a.table.get());
  auto engine = std::move(jet::Database::open(path.toStdString(), kDatabasePassword, {.readOnly = true})).value();
  auto engineFound = engine->selectContainingText(kRecipientTable, "姓名", "li");
  ASSERT_EQ(found.rowCount(), engineFound->rows());
  for (size_t i = 0; i < found.rowCount(); ++i)
    EXPECT_EQ(found.table->value(found.tableRow(i), 0), engineFound->value(i, 0));
  engine.reset();

  // Another writer, not through any handle of ours: the next snapshot is
  // new, and rows handed out before stay as they were.
  {
    auto writer = std::move(jet::Database::open(path.toStdString(), kDatabasePassword)).value();
    std::vector<jet::Value> row(11, jet::Value::text(""));
    row[0] = jet::Value::text("王芳");
    ASSERT_TRUE(writer->append(kRecipientTable, row).ok());
  }
  Selection c, d;
  ASSERT_FALSE(storage->snapshot(Query::all(kInr), c));
  EXPECT_NE(c.table.get(), a.table.get());
  EXPECT_EQ(c.rowCount(), 5u);
  EXPECT_EQ(a.rowCount(), 4u);
  // Read while the change was too recent to tell a later one apart: not
  // shared.
  ASSERT_FALSE(other->snapshot(Query::all(kInr), d));
  EXPECT_NE(d.table.get(), c.table.get());
  settle();
  Selection e, f;
  ASSERT_FALSE(storage->snapshot(Query::all(kInr), e));
  ASSERT_FALSE(other->snapshot(Query::all(kInr), f));
  EXPECT_EQ(e.table.get(), f.table.get());
  EXPECT_EQ(f.rowCount(), 5u);

  // A restore puts another file at the path: nothing of the old one serves.
  const QString backup = dir.filePath("copy.bak");
  ASSERT_FALSE(waybill::JetBackend(path).backUp(backup));
  other.reset();
  storage.reset();
  ASSERT_FALSE(waybill::JetBackend(path).restore(backup));
  storage = openRecordStorage(path, StorageAccess::kReadWrite, error);
  Selection g;
  ASSERT_FALSE(storage->snapshot(Query::all(kInr), g));
  EXPECT_NE(g.table.get(), f.table.get());
  EXPECT_EQ(g.rowCount(), 5u);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
