// A restore started while another program writes the database, over real
// processes: `jet append` holding its transaction open on its standard
// input, and `waybill restore`.  Whatever the timing, nothing reports
// success for work that is then lost: either the restore gives up ("busy")
// and the appended rows are kept, or the writer fails clearly and the
// restored file is exact, or the two ran one after the other.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <iostream>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"

using namespace waybill;

namespace {

std::vector<std::string> names(const QString& path) {
  std::vector<std::string> out;
  auto db = jet::Database::open(path.toStdString(), kDatabasePassword, {.readOnly = true});
  EXPECT_TRUE(db.ok()) << db.status().message();
  if (!db.ok()) return out;
  auto rows = (*db)->selectAllText("inr");
  EXPECT_TRUE(rows.ok()) << rows.status().message();
  for (size_t r = 0; rows.ok() && r < rows->rows(); ++r) out.emplace_back(rows->value(r, 0));
  return out;
}

std::vector<std::string> series(const std::string& prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

void makeDatabase(const QString& path, const std::vector<std::string>& rows) {
  ASSERT_TRUE(jet::Database::create(path.toStdString(), kDatabasePassword, databaseSchema()).ok());
  auto db = jet::Database::open(path.toStdString(), kDatabasePassword);
  ASSERT_TRUE(db.ok());
  for (const std::string& name : rows) {
    std::vector<jet::Value> v(11, jet::Value::text(""));
    v[0] = jet::Value::text(name);
    ASSERT_TRUE((*db)->append("inr", v).ok());
  }
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(RestoreRace, ARestoreWhileAnotherProgramAppendsLosesNothingItReportedAsDone) {
  const auto original = series("orig", 5), monday = series("monday", 2), appended = series("app", 50);
  int refused = 0, writerFailed = 0, oneAfterTheOther = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QTemporaryDir dir;
    const QString data = dir.filePath("data.mdb"), backup = dir.filePath("monday.bak");
    makeDatabase(data, original);
    makeDatabase(backup, monday);

    QProcess writer;
    writer.start(JET_TOOL, {"append", "--password", kDatabasePassword, data, "inr"});
    ASSERT_TRUE(writer.waitForStarted());
    for (const std::string& name : appended)
      writer.write(QByteArray::fromStdString("{\"姓名\":\"" + name + "\"}\n"));
    // Into the pipe now: without an event loop QProcess only writes when asked.
    ASSERT_TRUE(writer.waitForBytesWritten(5000));
    // The restore starts at different moments of the writer's life; the
    // writer commits either only after the restore has ended, or while the
    // restore may still be waiting for it.
    QThread::msleep(std::array{0, 30, 120}[round % 3]);
    const bool commitAfterRestore = round % 2 == 0;
    QProcess restore;
    restore.start(WAYBILL, {"restore", backup, "--db", data});
    ASSERT_TRUE(restore.waitForStarted());
    if (commitAfterRestore) {
      ASSERT_TRUE(restore.waitForFinished(20000));
      writer.closeWriteChannel();
    } else {
      QThread::msleep(50);
      writer.closeWriteChannel();
      ASSERT_TRUE(restore.waitForFinished(20000));
    }
    ASSERT_TRUE(writer.waitForFinished(20000));

    const QString said = QString::fromUtf8(restore.readAllStandardOutput() + restore.readAllStandardError());
    const QString writerSaid = QString::fromUtf8(writer.readAllStandardError());
    const bool restored = restore.exitCode() == 0, wrote = writer.exitCode() == 0;
    const auto now = names(data);
    QProcess check;
    check.start(JET_TOOL, {"check", "--password", kDatabasePassword, data});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();

    if (!restored) {
      ++refused;
      EXPECT_TRUE(said.contains("数据恢复失败，请重新恢复！")) << said.toStdString();
      EXPECT_TRUE(said.contains("another program")) << said.toStdString();
      EXPECT_TRUE(wrote) << writerSaid.toStdString();
      EXPECT_EQ(now, joined(original, appended));
    } else if (!wrote) {
      ++writerFailed;
      EXPECT_TRUE(writerSaid.contains("replaced")) << writerSaid.toStdString();
      EXPECT_EQ(now, monday);
    } else {
      ++oneAfterTheOther;
      EXPECT_TRUE(said.contains("数据恢复成功！")) << said.toStdString();
      // A writer whose transaction stayed open until the restore had ended
      // can only have begun after it, on the restored file.
      if (commitAfterRestore) EXPECT_EQ(now, joined(monday, appended));
      else EXPECT_TRUE(now == monday || now == joined(monday, appended));
    }
  }
  std::cout << "refused " << refused << ", writer failed " << writerFailed << ", one after the other "
            << oneAfterTheOther << "\n";
}
