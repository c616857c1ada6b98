// The store on a PostgreSQL server, against a real server the test starts
// itself (tests/support/PgCluster.h): what only a server shows.  The
// record core's own tests run over it too (tests/records/core).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

#include "platform/jet/database.h"
#include "records/core/FailureReason.h"
#include "records/core/RecordSet.h"
#include "records/core/RecordStore.h"
#include "records/jetfile/JetBackend.h"
#include "records/jetfile/JetSchema.h"
#include "records/server/PgBackend.h"
#include "records/server/PgStorage.h"
#include "tests/support/PgCluster.h"

using namespace waybill;
using server::PgBackend;

namespace {

// The recipient table's name as a QString, passed to every storage call and Query in these tests.
const QString kInr = QString::fromUtf8(kRecipientTable);

// A row as wide as recipientColumns() with only column 0, the name, and column 5, the mobile, set;
// every other value stays an empty string. Later tests read stored[5] and the SQL column "手机" as
// the same value.
std::vector<QString> recipient(const QString& name, const QString& mobile = {}) {
  std::vector<QString> row(recipientColumns().size());
  row[0] = name;
  row[5] = mobile;
  return row;
}

// Column 0 of each selected row, in the selection's order. Storage calls here give back something
// empty or false on success, which is why a successful snapshot is checked with EXPECT_FALSE.
QStringList names(RecordStorage& s, const Query& q) {
  Selection selected;
  EXPECT_FALSE(s.snapshot(q, selected));
  QStringList out;
  // With no table in the selection the list is empty, and nothing is dereferenced.
  if (!selected.table) return out;
  for (std::size_t i = 0; i < selected.rowCount(); ++i)
    out << QString::fromStdString(std::string(selected.table->value(selected.tableRow(i), 0)));
  return out;
}

// Each test gets a database of its own in the shared cluster and a backend pointed at it; every
// call to open() makes a separate read-write handle, so a test holding two handles behaves like
// two computers.
class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failing here skips the test body, so a cluster that did not start reports why instead of
    // failing every step.
    ASSERT_TRUE(cluster.ok()) << cluster.why();
    database = cluster.newDatabase();
    ASSERT_FALSE(database.empty());
    backend = std::make_unique<PgBackend>(QString::fromStdString(cluster.uri(database)));
  }
  std::unique_ptr<RecordStorage> open() {
    StorageError error;
    auto s = backend->open(StorageAccess::kReadWrite, error);
    EXPECT_TRUE(s) << error.message.toStdString();
    return s;
  }
  // First cell of a query run over a raw connection of its own. A failed query, or one that
  // returns no rows, gives the error text in parentheses, so the mismatch shows in the test's
  // output instead of crashing it.
  std::string scalar(const std::string& sql) {
    StorageError error;
    auto db = server::PgConnection::open(QString::fromStdString(cluster.uri(database)), error);
    auto r = db ? db->run(sql, {}, error) : std::nullopt;
    return r && PQntuples(r->get()) ? PQgetvalue(r->get(), 0, 0) : "(" + error.message.toStdString() + ")";
  }

  // The cluster is shared by every test in the process; only the database differs between tests.
  testpg::Cluster& cluster = testpg::shared();
  std::string database;
  std::unique_ptr<PgBackend> backend;
  // Holds the Jet files and backups a test writes, and is removed together with the fixture.
  QTemporaryDir dir;
};

TEST_F(Server, AnEmptyDatabaseGetsTheProgramsTablesAndOneOfOtherColumnsIsRefused) {
  auto s = open();
  ASSERT_TRUE(s);
  QStringList columns;
  ASSERT_FALSE(s->columns(kInr, columns));
  EXPECT_EQ(columns.size(), int(recipientColumns().size()));  // the server's key and version stay hidden
  RowKey key = 0;
  ASSERT_FALSE(s->append(kInr, recipient("张伟"), key));
  Selection selected;
  ASSERT_FALSE(s->snapshot(Query::all(kInr), selected));
  EXPECT_EQ(selected.table->columns, columns);
  EXPECT_EQ(std::string(selected.table->value(0, 0)), "张伟");

  // A database that already has a table called inr with other columns is refused with kNotOurs,
  // and the message names the table.
  const std::string other = cluster.newDatabase();
  ASSERT_EQ(cluster.sql(other, "CREATE TABLE inr (id int, name text)"), "");
  StorageError error;
  EXPECT_FALSE(PgBackend(QString::fromStdString(cluster.uri(other))).open(StorageAccess::kReadWrite, error));
  EXPECT_EQ(error.code, StorageError::Code::kNotOurs);
  EXPECT_TRUE(error.message.contains("inr") || error.message.contains("outr")) << error.message.toStdString();
  // cluster.sql gives "" when the statement runs, so the table is still there with its own id
  // column.
  EXPECT_EQ(cluster.sql(other, "SELECT id FROM inr"), "");  // left as it was
}

// A database whose character type makes no trigrams of Chinese would have
// every search of a name read the whole table: refused while still empty.
TEST_F(Server, ADatabaseWhoseLocaleCannotIndexChineseIsRefusedEmpty) {
  // Made from template0 so the C locale can be chosen; the open that follows must refuse it while
  // it is still empty.
  ASSERT_EQ(cluster.sql("postgres", "CREATE DATABASE ctype_c TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"), "");
  StorageError error;
  EXPECT_FALSE(PgBackend(QString::fromStdString(cluster.uri("ctype_c"))).open(StorageAccess::kReadWrite, error));
  EXPECT_EQ(error.code, StorageError::Code::kNotOurs);
  EXPECT_TRUE(error.message.contains("LC_CTYPE C") && error.message.contains("C.UTF-8")) << error.message.toStdString();
  // A non-empty result means the SELECT failed: the refused open made no inr table.
  EXPECT_NE(cluster.sql("ctype_c", "SELECT 1 FROM inr"), "");  // no table made
}

// %, _ and \ are plain characters, A-Z fold and nothing else does: the
// same rows found as data.mdb finds them.
TEST_F(Server, SearchesMatchLiterallyAsTheFileDoes) {
  auto s = open();
  ASSERT_TRUE(s);
  // The same rows go into a Jet file as well, so both stores answer each search and their answers
  // can be compared.
  const QString path = dir.filePath("data.mdb");
  ASSERT_TRUE(jet::Database::create(path.toStdString(), kDatabasePassword, databaseSchema()).ok());
  QString jetError;
  auto file = openRecordStorage(path, StorageAccess::kReadWrite, jetError);
  ASSERT_TRUE(file);
  // LIKE wildcards, a backslash, names where one contains another, ASCII and non-ASCII case, a tab
  // and a line break: everything a search could treat as something other than a plain character.
  const QStringList values = {"100%", "1000", "a_b", "axb", "back\\slash", "王芳", "王芳芳", "Zhang San", "ZHANG", "Äbc",
                              "äbc", "tab\there", "line\nbreak"};
  for (const QString& v : values) {
    RowKey key;
    ASSERT_FALSE(s->append(kInr, recipient(v), key));
    ASSERT_FALSE(file->append(kInr, recipient(v), key));
  }
  // Each needle must select the same names from the server as from the file.
  for (const QString& needle : {"%", "_", "\\", "王芳", "芳芳", "zhang", "äbc", "Ä", "\t", "\n", "10", "x"}) {
    const Query q = Query::containing(kInr, QStringLiteral("姓名"), needle);
    EXPECT_EQ(names(*s, q), names(*file, q)) << needle.toStdString();
  }
  EXPECT_EQ(names(*s, Query::containing(kInr, QStringLiteral("姓名"), "%")), QStringList{"100%"});
  // Query::all returns the rows in the order they were appended, with tabs and line breaks intact.
  EXPECT_EQ(names(*s, Query::all(kInr)), values);  // tabs and line breaks come back whole
}

TEST_F(Server, ABackupIsADataMdbAndARestoreReplacesTheTablesAllOrNothing) {
  auto s = open();
  ASSERT_TRUE(s);
  RowKey key;
  for (const char* name : {"张伟", "李娜"}) ASSERT_FALSE(s->append(kInr, recipient(name, "138"), key));
  const QString bak = dir.filePath("shop.bak");
  // The backup is a Jet file, which mdb-export can read without any server.
  ASSERT_FALSE(backend->backUp(bak));
  // Read by an independent reader, without the server.
  QProcess mdb;
  // mdb-export writes the named table as CSV; the server's waybill_key column must not appear in
  // it.
  mdb.start("mdb-export", {bak, "inr"});
  ASSERT_TRUE(mdb.waitForFinished());
  const QString exported = QString::fromUtf8(mdb.readAllStandardOutput());
  EXPECT_TRUE(exported.contains("张伟") && exported.contains("李娜")) << exported.toStdString();
  EXPECT_FALSE(exported.contains("waybill_key"));

  // Added after the backup, so a restore that works visibly drops it.
  ASSERT_FALSE(s->append(kInr, recipient("王芳"), key));
  // Something that is not a backup changes nothing.
  const QString junk = dir.filePath("junk.bak");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(8192, 'x'));
  f.close();
  // restoreRefusal gives a reason for a file that is no backup, restore reports an error too, and
  // the three rows remain.
  EXPECT_TRUE(backend->restoreRefusal(junk));
  EXPECT_TRUE(backend->restore(junk));
  EXPECT_EQ(names(*s, Query::all(kInr)), (QStringList{"张伟", "李娜", "王芳"}));

  // Restoring the real backup brings back exactly its two rows, and a handle opened before the
  // restore already sees them.
  ASSERT_FALSE(backend->restore(bak));
  EXPECT_EQ(names(*s, Query::all(kInr)), (QStringList{"张伟", "李娜"}));  // the open handle sees the new rows
}

TEST_F(Server, CopyToServerMovesEveryRowIntoEmptyTablesOnly) {
  const QString path = dir.filePath("data.mdb");
  ASSERT_TRUE(jet::Database::create(path.toStdString(), kDatabasePassword, databaseSchema()).ok());
  {
    QString error;
    auto file = openRecordStorage(path, StorageAccess::kReadWrite, error);
    ASSERT_TRUE(file);
    std::vector<QString> sender(senderColumns().size(), QStringLiteral("寄"));
    RowKey key;
    ASSERT_FALSE(file->append(QString::fromUtf8(kSenderTable), sender, key));
    int n = 0;
    // The feed is called once per row until it returns false; `name` is static because the views
    // left in `row` must stay valid after the lambda returns. Each of the 2500 names holds a tab
    // and a backslash, which the copy has to carry through unchanged.
    ASSERT_FALSE(file->replaceTable(kInr, [&](std::vector<std::string_view>& row) {
      static std::string name;
      if (n == 2500) return false;
      name = "客户" + std::to_string(n++) + "\t带\\符号";
      row.assign(recipientColumns().size(), std::string_view());
      row[0] = name;
      return true;
    }));
  }
  // One count per table: counts[0] is the sender table with its single row, counts[1] is inr, and
  // counts[2] is a third table that was left empty.
  std::vector<server::CopyCount> counts;
  ASSERT_FALSE(server::copyToServer(path, QString::fromStdString(cluster.uri(database)), counts));
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].rows, 1);
  EXPECT_EQ(counts[1].rows, 2500);
  EXPECT_EQ(counts[2].rows, 0);
  auto s = open();
  ASSERT_TRUE(s);
  const QStringList copied = names(*s, Query::all(kInr));
  ASSERT_EQ(copied.size(), 2500);
  EXPECT_EQ(copied[1234], QStringLiteral("客户1234\t带\\符号"));

  // A second copy would mix two lists: refused, and nothing added.
  auto again = server::copyToServer(path, QString::fromStdString(cluster.uri(database)), counts);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->message.contains("not empty")) << again->message.toStdString();
  // The refused second copy leaves the count at 2500.
  EXPECT_EQ(scalar("SELECT count(*) FROM inr"), "2500");
  // The copy made its trigram indexes again after the rows: all four there.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE tablename = 'inr' AND indexdef LIKE '%gin_trgm_ops%'"), "4");
}

// Every value of every row, with its key, as one handle's snapshot has it.
std::vector<std::pair<RowKey, std::vector<std::string>>> rowsOf(const Selection& selected) {
  // Pairs of key and all column values for each selected row, in selection order; an empty result
  // when the selection has no table.
  std::vector<std::pair<RowKey, std::vector<std::string>>> out;
  for (std::size_t i = 0; selected.table && i < selected.rowCount(); ++i) {
    const std::size_t r = selected.tableRow(i);
    std::vector<std::string> values;
    for (int c = 0; c < selected.table->columns.size(); ++c) values.emplace_back(selected.table->value(r, std::size_t(c)));
    out.emplace_back(selected.table->keys[r], std::move(values));
  }
  return out;
}

// The whole recipient table as one handle's snapshot returns it.
std::vector<std::pair<RowKey, std::vector<std::string>>> everything(RecordStorage& s) {
  Selection selected;
  EXPECT_FALSE(s.snapshot(Query::all(kInr), selected));
  return rowsOf(selected);
}

// A handle that has read the table once and reads it again after another handle's changes must see
// exactly what a freshly opened handle sees.
TEST_F(Server, ATableReadAgainAfterOtherComputersChangesIsWhatAFreshReadSees) {
  auto reader = open(), writer = open();
  ASSERT_TRUE(reader && writer);
  std::vector<RowKey> keys(6);
  for (int i = 0; i < 6; ++i)
    ASSERT_FALSE(writer->append(kInr, recipient(QStringLiteral("客户%1").arg(i), QStringLiteral("1380000000%1").arg(i)), keys[i]));
  // The changes pile up: each case runs on the table the cases before it left behind.
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"nothing", [] {}},
      {"an append", [&] { RowKey k; ASSERT_FALSE(writer->append(kInr, recipient(QStringLiteral("新\t客户")), k)); }},
      {"a change", [&] { ASSERT_FALSE(writer->change(kInr, keys[2], recipient(QStringLiteral("改过的名字更长一些"), "139"))); }},
      {"a removal", [&] { ASSERT_FALSE(writer->remove(kInr, keys[0])); }},
      {"another removal", [&] { ASSERT_FALSE(writer->remove(kInr, keys[5])); }},
      {"a change, a removal and appends at once",
       [&] {
         // Empties the 手机 value of one row through the column-wide update, rather than through a
         // whole-row change.
         ASSERT_FALSE(writer->changeColumn(kInr, QStringLiteral("手机"), {{keys[3], QStringLiteral("")}}));
         ASSERT_FALSE(writer->remove(kInr, keys[1]));
         RowKey k;
         ASSERT_FALSE(writer->append(kInr, recipient(QStringLiteral("甲")), k));
         // A row with an empty name, so an empty first value is carried through as well.
         ASSERT_FALSE(writer->append(kInr, recipient(QString()), k));
       }},
      {"the table replaced", [&] {
         // Three identical rows; feedValues turns the QStrings into bytes kept in `buffers` and
         // points `row` at them.
         std::vector<QString> values = recipient(QStringLiteral("换过"));
         std::vector<std::string> buffers;
         int n = 0;
         ASSERT_FALSE(writer->replaceTable(kInr, [&](std::vector<std::string_view>& row) {
           if (n++ == 3) return false;
           feedValues(values, buffers, row);
           return true;
         }));
       }},
      {"the table emptied", [&] {
         // A feed that stops at once replaces the table with nothing, emptying it.
         ASSERT_FALSE(writer->replaceTable(kInr, [](std::vector<std::string_view>&) { return false; }));
       }},
  };
  // The first read fills the reader's cache, so every later read is a reread after changes.
  everything(*reader);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    auto fresh = open();
    ASSERT_TRUE(fresh);
    const auto seen = everything(*reader);
    EXPECT_EQ(seen, everything(*fresh));
    // And its own write seen at once, as the next read of the same handle.
    RowKey own;
    // The reader's own append must show up at once, last and with its key; it is removed again so
    // the next case starts from the writer's changes alone.
    ASSERT_FALSE(reader->append(kInr, recipient(QStringLiteral("自己的")), own));
    const auto after = everything(*reader);
    ASSERT_EQ(after.size(), seen.size() + 1);
    EXPECT_EQ(after.back().first, own);
    ASSERT_FALSE(reader->remove(kInr, own));
  }
}

TEST_F(Server, FourProcessesAppendingAtOnceStoreEveryRow) {
  // Opening once in the parent creates the tables before the four children race to write.
  ASSERT_TRUE(open());  // the tables, made once
  std::vector<pid_t> children;
  for (int p = 0; p < 4; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child opens its own backend, and so its own connection, after the fork, and reports any
    // failed append in its exit code; _exit skips the gtest and Qt teardown that belongs to the
    // parent.
    if (pid == 0) {
      StorageError error;
      auto s = backend->open(StorageAccess::kReadWrite, error);
      int failures = s ? 0 : 1;
      for (int i = 0; s && i < 1000; ++i) {
        RowKey key;
        failures += s->append(kInr, recipient(QStringLiteral("p%1-%2").arg(p).arg(i)), key) ? 1 : 0;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4000 rows with 4000 distinct names means no append was lost or stored twice.
  EXPECT_EQ(scalar("SELECT count(*) FROM inr"), "4000");
  EXPECT_EQ(scalar("SELECT count(DISTINCT \"姓名\") FROM inr"), "4000");
}

// A server stopped at once in the middle of an import and of a batch's
// numbering: each says it failed, and the table holds the before or the
// after, never a part.
TEST_F(Server, AServerStoppedMidWriteLeavesTheTableBeforeOrAfter) {
  auto s = open();
  ASSERT_TRUE(s);
  std::vector<RowKey> keys;
  for (int i = 0; i < 3; ++i) {
    RowKey key;
    ASSERT_FALSE(s->append(kInr, recipient(QStringLiteral("旧%1").arg(i)), key));
    keys.push_back(key);
  }
  int fed = 0;
  // A 50000-row import with the server stopped at the 30000th row; `name` is static so the views
  // in `row` stay valid between calls.
  auto failed = s->replaceTable(kInr, [&](std::vector<std::string_view>& row) {
    static std::string name = "新";
    if (fed == 50000) return false;
    if (++fed == 30000) EXPECT_EQ(cluster.stopImmediately(), "");
    row.assign(recipientColumns().size(), std::string_view());
    row[0] = name;
    return true;
  });
  // The import must report its failure, and after the restart the three old rows are still there,
  // unchanged.
  EXPECT_TRUE(failed);
  ASSERT_EQ(cluster.start(), "");
  EXPECT_EQ(scalar("SELECT count(*) FROM inr"), "3");
  EXPECT_EQ(scalar("SELECT min(\"姓名\") FROM inr"), "旧0");

  // Numbering 20,000 rows, the server stopped while it goes.
  s = open();
  ASSERT_TRUE(s);
  int n = 0;
  // 20000 rows with every column empty, to be numbered below.
  ASSERT_FALSE(s->replaceTable(kInr, [&](std::vector<std::string_view>& row) {
    if (n++ == 20000) return false;
    row.assign(recipientColumns().size(), std::string_view());
    return true;
  }));
  Selection all;
  ASSERT_FALSE(s->snapshot(Query::all(kInr), all));
  std::vector<std::pair<RowKey, QString>> numbers;
  // Pairs each row's key with SF followed by its index, giving 20000 distinct numbers.
  for (std::size_t i = 0; i < all.rowCount(); ++i) numbers.emplace_back(all.table->keys[i], QStringLiteral("SF%1").arg(i));
  // The server is stopped 300 ms into the update, from another thread; either outcome is allowed,
  // and only a partial one fails.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cluster.stopImmediately(), "");
  });
  auto numbered = s->changeColumn(kInr, QStringLiteral("运单号"), numbers);
  stopper.join();
  ASSERT_EQ(cluster.start(), "");
  const std::string withNumber = scalar("SELECT count(*) FROM inr WHERE \"运单号\" <> ''");
  // A reported failure must leave no row numbered, and a success must leave all 20000 numbered.
  if (numbered) {
    EXPECT_EQ(withNumber, "0") << numbered->toStdString();
  } else {
    EXPECT_EQ(withNumber, "20000");
  }
}

TEST_F(Server, TheShopsRoleWorksAndMayWriteNothingElse) {
  ASSERT_TRUE(open());  // the owner makes the tables
  // SOURCE_DIR is a path supplied at build time. The script grants CONNECT on a database named
  // waybill, so that grant is pointed at this test's database before the script runs.
  QFile sql(QStringLiteral(SOURCE_DIR "/tools/server-role.sql"));
  ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
  std::string statements = sql.readAll().toStdString();
  const std::string db = "GRANT CONNECT ON DATABASE waybill ";
  statements.replace(statements.find(db), db.size(), "GRANT CONNECT ON DATABASE " + database + " ");
  ASSERT_EQ(cluster.sql(database, statements), "");
  // A table the owner makes, which the shop's role must not be able to write.
  ASSERT_EQ(cluster.sql(database, "CREATE TABLE other (x text)"), "");

  PgBackend shop(QString::fromStdString(cluster.uri(database, "waybill_shop", "change-me")));
  StorageError error;
  auto s = shop.open(StorageAccess::kReadWrite, error);
  ASSERT_TRUE(s) << error.message.toStdString();
  RowKey key;
  // Each kind of write the program uses, plus a backup, must work with only the grants the script
  // gives.
  ASSERT_FALSE(s->append(kInr, recipient("张伟"), key));
  ASSERT_FALSE(s->change(kInr, key, recipient("张伟", "139")));
  ASSERT_FALSE(s->changeColumn(kInr, QStringLiteral("运单号"), {{key, "SF1"}}));
  ASSERT_FALSE(s->replaceTable(QString::fromUtf8(kImportTable), [](std::vector<std::string_view>&) { return false; }));
  ASSERT_FALSE(s->remove(kInr, key));
  ASSERT_FALSE(shop.backUp(dir.filePath("shop.bak")));

  // A raw connection under the same role, to try writes the program itself never makes.
  auto raw = server::PgConnection::open(QString::fromStdString(cluster.uri(database, "waybill_shop", "change-me")), error);
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->run("INSERT INTO other VALUES ($1)", {"x"}, error));
  EXPECT_EQ(error.code, StorageError::Code::kDenied) << error.message.toStdString();
  EXPECT_FALSE(raw->run("DROP TABLE inr", {}, error));

  // A wrong password is a refusal, told as such.
  EXPECT_FALSE(PgBackend(QString::fromStdString(cluster.uri(database, "waybill_shop", "wrong")))
                   .open(StorageAccess::kReadWrite, error));
  // A wrong password is reported as kDenied, just like the refused INSERT above.
  EXPECT_EQ(error.code, StorageError::Code::kDenied) << error.message.toStdString();
}

// Runs the event loop until `done` or five seconds have passed.
bool waitFor(const std::function<bool()>& done) {
  // Processes events in slices of up to 50 ms until `done` holds or 5 s have passed; the final
  // call to done() decides the result, so a condition met at the last moment still counts.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

// What another program stores shows without "刷新": the current row stays
// the row it was and is not announced again (boxes showing it keep what
// was typed), and a removed row goes.
TEST_F(Server, AnotherProgramsChangesShowWithoutRefreshKeepingTheCurrentRow) {
  StorageError error;
  // A backend of its own with the same target; RecordStore takes shared ownership of it.
  std::shared_ptr<StorageBackend> shared = std::make_shared<PgBackend>(backend->target());
  auto store = RecordStore::open(shared, error);
  ASSERT_TRUE(store) << error.message.toStdString();
  // The set returned by ADOQuery2 holds the recipient table's rows: the child's append to kInr
  // shows up in it.
  RecordSet* set = store->ADOQuery2();
  for (const char* name : {"张伟", "王芳", "刘洋"}) ASSERT_FALSE(set->append({{"姓名", name}}));
  // The current row and the third row's key are noted before the other process writes.
  set->setCurrentRow(1);
  const RowKey current = set->rowKey(1);
  const RowKey third = set->rowKey(2);
  // Must stay at zero: a change made elsewhere must not move the current row or announce it again.
  QSignalSpy moved(set, &RecordSet::currentChanged);

  // The child, acting as another program, appends a row and removes the third one, then exits with
  // 0 only if both succeeded.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    StorageError e;
    auto other = PgBackend(backend->target()).open(StorageAccess::kReadWrite, e);
    RowKey key;
    const bool ok = other && !other->append(kInr, recipient("李娜"), key) && !other->remove(kInr, third);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Three rows again: the removed third row is gone and the appended one has taken its place at
  // index 2.
  ASSERT_TRUE(waitFor([&] { return set->rowCount() == 3 && set->value(2, "姓名") == "李娜"; }));
  EXPECT_EQ(set->value(0, "姓名"), "张伟");
  EXPECT_EQ(set->rowKey(set->currentRow()), current);
  EXPECT_EQ(moved.count(), 0);
}

TEST_F(Server, ALostServerIsSaidWritesFailWholeAndItComesBackByItself) {
  StorageError error;
  std::shared_ptr<StorageBackend> shared = std::make_shared<PgBackend>(backend->target());
  auto store = RecordStore::open(shared, error);
  ASSERT_TRUE(store) << error.message.toStdString();
  RecordSet* set = store->ADOQuery2();
  ASSERT_FALSE(set->append({{"姓名", "张伟"}}));
  // Each signal must fire exactly once across the stop and the restart.
  QSignalSpy lost(store.get(), &RecordStore::connectionLost);
  QSignalSpy restored(store.get(), &RecordStore::connectionRestored);

  ASSERT_EQ(cluster.stopImmediately(), "");
  EXPECT_TRUE(waitFor([&] { return lost.count() == 1; }));
  // While the server is down the append returns a message saying why, and no row is added to the
  // set.
  auto refused = set->append({{"姓名", "王芳"}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->isEmpty());
  EXPECT_EQ(set->rowCount(), 1);

  // Once the server is back the store reconnects by itself, without being asked.
  ASSERT_EQ(cluster.start(), "");
  EXPECT_TRUE(waitFor([&] { return restored.count() == 1; }));
  auto again = set->append({{"姓名", "王芳"}});
  EXPECT_FALSE(again) << again->toStdString();
  // Ordered by key, the table holds exactly the two names: the refused append left nothing behind.
  EXPECT_EQ(scalar("SELECT string_agg(\"姓名\", ',' ORDER BY waybill_key) FROM inr"), "张伟,王芳");
}

// Two computers change one recipient: the later save is told, with both
// rows, and stores nothing until the user chooses; each choice does what
// it says, and a choice that meets yet another change is asked again.
TEST_F(Server, TheSecondChangeOfARowIsAConflictNotALostChange) {
  // Both choices run on the same database; emptying the table at the start of each round keeps
  // them apart.
  for (const bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "keep theirs");
    auto first = open(), second = open();
    ASSERT_TRUE(first && second);
    RowKey key;
    ASSERT_FALSE(first->replaceTable(kInr, [](std::vector<std::string_view>&) { return false; }));
    ASSERT_FALSE(first->append(kInr, recipient("张伟", "138"), key));
    // Two sets over two handles, both having read the same row.
    RecordSet mine(first.get()), theirs(second.get());
    ASSERT_FALSE(mine.requery(Query::all(kInr)));
    ASSERT_FALSE(theirs.requery(Query::all(kInr)));

    ASSERT_FALSE(theirs.changeCurrent({{"手机", "139"}}));
    std::optional<RowConflict> conflict;
    // My change comes second, so it returns an error and fills `conflict` instead of storing
    // anything.
    ASSERT_TRUE(mine.changeCurrent({{"地址", "北京路1号"}}, &conflict));
    ASSERT_TRUE(conflict);
    EXPECT_FALSE(conflict->gone);
    EXPECT_EQ(conflict->stored[5], "139");
    // `stored` is the row now on the server, and `yours` is that row with my edit applied, so
    // differing() lists only the 地址 column.
    EXPECT_EQ(conflict->stored[mine.columnIndex("地址")], "");
    // Mine is theirs with my edit put in: their new mobile is not undone.
    EXPECT_EQ(conflict->yours[5], "139");
    EXPECT_EQ(conflict->yours[mine.columnIndex("地址")], "北京路1号");
    EXPECT_EQ(conflict->differing(), std::vector<int>{mine.columnIndex("地址")});
    EXPECT_EQ(scalar("SELECT \"手机\" || '/' || \"地址\" FROM inr"), "139/");  // nothing of mine stored yet

    if (overwrite) {
      // Yet another change meanwhile: asked again, with that row.
      ASSERT_FALSE(theirs.changeCurrent({{"手机", "137"}}));
      std::optional<RowConflict> again;
      // A third change made between my question and my answer brings a new conflict holding the
      // 137 row.
      ASSERT_TRUE(mine.overwrite(*conflict, &again));
      ASSERT_TRUE(again);
      EXPECT_EQ(again->stored[5], "137");
      EXPECT_EQ(again->yours[mine.columnIndex("地址")], "北京路1号");
      // The conflict is passed as a copy because the call writes into `again`, which it would
      // otherwise also be reading from.
      ASSERT_FALSE(mine.overwrite(RowConflict(*again), &again));
      EXPECT_FALSE(again);
      EXPECT_EQ(scalar("SELECT \"手机\" || '/' || \"地址\" FROM inr"), "137/北京路1号");
      // With the overwrite stored, the set shows my value too.
      EXPECT_EQ(mine.value(0, "地址"), "北京路1号");
      // My row, now stored, is the one I saw: my next change needs no question.
      ASSERT_FALSE(mine.changeCurrent({{"城市", "上海"}}));
      // ... and theirs, read before it, gets one.
      EXPECT_TRUE(theirs.changeCurrent({{"城市", "广州"}}, &conflict));
      EXPECT_TRUE(conflict);
    } else {
      // keepStored takes the server's row into the set and writes nothing.
      mine.keepStored(*conflict);
      EXPECT_EQ(mine.value(0, "手机"), "139");
      EXPECT_EQ(mine.value(0, "地址"), "");
      EXPECT_EQ(scalar("SELECT \"手机\" || '/' || \"地址\" FROM inr"), "139/");
      // The row kept is the stored one, so the next change goes through.
      ASSERT_FALSE(mine.changeCurrent({{"地址", "北京路1号"}}));
      EXPECT_EQ(scalar("SELECT \"手机\" || '/' || \"地址\" FROM inr"), "139/北京路1号");
    }
  }
}

// A row added through a set and changed at another computer before the
// set is read again: the set's first change of it asks too.
TEST_F(Server, AChangeOfARowJustAddedHereIsCheckedToo) {
  auto first = open(), second = open();
  ASSERT_TRUE(first && second);
  RecordSet mine(first.get());
  ASSERT_FALSE(mine.requery(Query::all(kInr)));
  ASSERT_FALSE(mine.append({{"姓名", "张伟"}, {"手机", "138"}}));
  // A row just appended through the set has version 1, so the set has a version to check its first
  // change against.
  ASSERT_EQ(mine.rowVersion(mine.currentRow()), 1u);
  // The change comes from another handle and bypasses the set, which still holds version 1.
  ASSERT_FALSE(second->change(kInr, mine.rowKey(mine.currentRow()), recipient("张伟", "139")));

  std::optional<RowConflict> conflict;
  ASSERT_TRUE(mine.changeCurrent({{"地址", "北京路1号"}}, &conflict));
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->stored[5], "139");
  EXPECT_EQ(scalar("SELECT \"手机\" || '/' || \"地址\" FROM inr"), "139/");
}

TEST_F(Server, ARowRemovedAtOneComputerIsNotRecreatedByAChangeAtAnother) {
  auto first = open(), second = open();
  ASSERT_TRUE(first && second);
  RowKey key;
  ASSERT_FALSE(first->append(kInr, recipient("张伟", "138"), key));
  RecordSet mine(first.get());
  ASSERT_FALSE(mine.requery(Query::all(kInr)));
  ASSERT_FALSE(second->remove(kInr, key));

  std::optional<RowConflict> conflict;
  // The change of a row removed elsewhere reports that the row is no longer stored, and gives a
  // conflict with `gone` set.
  auto error = mine.changeCurrent({{"手机", "139"}}, &conflict);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->contains("no longer stored")) << error->toStdString();
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(conflict->gone);
  // Overwriting is no way back in either.
  EXPECT_TRUE(mine.overwrite(*conflict));
  EXPECT_EQ(scalar("SELECT count(*) FROM inr"), "0");
}

// The server's own refusals, as a shop reads them in the windows.
TEST_F(Server, TheServersRefusalsAreSaidInChinese) {
  ASSERT_TRUE(open());
  // A role that may read the program's tables but not write them.
  ASSERT_EQ(cluster.sql(database, "CREATE ROLE clerk LOGIN PASSWORD 'right'; GRANT SELECT ON outr, inr, excel TO clerk"), "");
  // The socket directory is used to build a target on port 1, where nothing listens.
  const std::string socket = cluster.socketDir();
  struct Case {
    std::string target;
    std::function<std::optional<QString>(RecordStorage&)> write;
    QString chinese;
  };
  const std::vector<Case> cases = {
      {cluster.uri(database, "clerk", "wrong"), nullptr, "服务器不接受用户“clerk”的密码。"},
      {cluster.uri("nosuchshop"), nullptr, "服务器上没有数据库“nosuchshop”。"},
      {"postgresql:///" + database + "?host=" + socket + "&port=1", nullptr, "服务器拒绝连接"},
      {cluster.uri(database, "clerk", "right"),
       [](RecordStorage& s) {
         RowKey key;
         return s.append(kInr, recipient("张伟"), key);
       },
       "服务器不允许这个用户改动表“inr”。"},
  };
  for (const Case& c : cases) {
    StorageError error;
    auto s = PgBackend(QString::fromStdString(c.target)).open(StorageAccess::kReadWrite, error);
    QString reason = error.message;
    // With a handle open and a write to try, the reason is that write's error; if the write
    // succeeds, the reason is empty and the check fails.
    if (s && c.write) reason = c.write(*s).value_or(QString());
    // startsWith, because chineseReason may add details after the fixed sentence.
    EXPECT_TRUE(chineseReason(reason).startsWith(c.chinese)) << reason.toStdString() << " → " << chineseReason(reason).toStdString();
  }
}

}  // namespace

// Also needed by waitFor's processEvents and by the QSignalSpy checks, which rely on the Qt event
// loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// A large table is read in two halves over two connections sharing one
// snapshot: the same rows, values and versions as one reading, in key
// order though changed rows were stored out of it.
TEST_F(Server, ATableReadInTwoHalvesIsWhatOneReadSees) {
  // 3000 rows, each mobile being 138 followed by n padded to eight digits; n = 42 gives
  // 13800000042.
  auto writer = open();
  ASSERT_TRUE(writer);
  int n = 0;
  std::vector<std::string> buffers;
  ASSERT_FALSE(writer->replaceTable(kInr, [&](std::vector<std::string_view>& row) {
    if (n == 3000) return false;
    feedValues(recipient(QStringLiteral("客户%1").arg(n), QStringLiteral("138%1").arg(n, 8, 10, QChar('0'))), buffers, row);
    ++n;
    return true;
  }));
  const auto first = everything(*writer);
  ASSERT_EQ(first.size(), 3000u);
  // Rows moved out of key order: changed ones, and new ones stored where
  // removed ones were.
  for (int i = 0; i < 3000; i += 97)
    ASSERT_FALSE(writer->change(kInr, first[std::size_t(i)].first, recipient(QStringLiteral("改%1").arg(i))));
  // Removes rows 50, 350, …, 2750 (10 rows); the VACUUM frees their space so the 20 appends can be
  // stored there.
  for (int i = 50; i < 3000; i += 300) ASSERT_FALSE(writer->remove(kInr, first[std::size_t(i)].first));
  ASSERT_EQ(cluster.sql(database, "VACUUM inr"), "");
  for (int i = 0; i < 20; ++i) {
    RowKey k;
    ASSERT_FALSE(writer->append(kInr, recipient(QStringLiteral("新%1").arg(i)), k));
  }
  // Checks that, in physical order, the key goes backwards at least once; otherwise the table
  // would already be in key order and the test would prove nothing.
  ASSERT_NE(scalar("SELECT count(*) FROM (SELECT waybill_key < lag(waybill_key) OVER (ORDER BY ctid) AS back FROM inr) s "
                   "WHERE back"),
            "0");

  // Sets the static threshold for reading in halves, opens a new handle, and returns that handle's
  // rows together with their versions.
  auto read = [&](std::size_t halvesFrom, std::vector<RowVersion>& versions) {
    server::PgStorage::setHalvesFrom(halvesFrom);
    auto s = open();
    Selection selected;
    EXPECT_FALSE(s->snapshot(Query::all(kInr), selected));
    versions = selected.table ? selected.table->versions : std::vector<RowVersion>();
    return rowsOf(selected);
  };
  std::vector<RowVersion> oneVersions, halvesVersions;
  // A threshold of size_t(-1) is never reached, so the table is read in one go; a threshold of 1
  // splits any table into halves.
  const auto one = read(std::size_t(-1), oneVersions);
  const auto halves = read(1, halvesVersions);
  // Put back to 8192 so that later tests in the process do not keep reading in halves.
  server::PgStorage::setHalvesFrom(8192);
  // 3000 rows, minus the 10 removed, plus the 20 appended, gives 3010.
  ASSERT_EQ(one.size(), 3000u - 10 + 20);
  // Pairs sort by key first, so this checks the rows come back in key order.
  EXPECT_TRUE(std::is_sorted(one.begin(), one.end()));
  EXPECT_EQ(halves, one);
  EXPECT_EQ(halvesVersions, oneVersions);
  // No connection is left idle inside a transaction once the halves that shared a snapshot have
  // been read.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'idle in transaction'"), "0");
}
