// Handles of one file in one process: the program opens data.mdb once for
// its main window and once more for each batch window, and all of them read
// the file through one mapping.  Each still sees the others' commits from
// its next snapshot on, a snapshot keeps the pages it began with, and the
// file that replaces another is never read through the old one's mapping.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/jet/database.h"
#include "platform/jet/format.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
using jet::Status;
using Code = jet::Status::Code;

namespace {

const std::string kPw = waybill::kDatabasePassword;

std::vector<jet::Value> recipient(const std::string& name, size_t addressChars = 10) {
  std::vector<std::string> r(11, "");
  r[0] = name;
  r[4] = std::string(addressChars, 'a');
  return textValues(r);
}

std::string makeDatabase(const TempDir& dir, const std::string& name, int rows, const std::string& prefix) {
  std::string path = dir.file(name);
  EXPECT_TRUE(Database::create(path, kPw, waybill::databaseSchema()).ok());
  auto db = Database::open(path, kPw);
  EXPECT_TRUE(db.ok());
  EXPECT_TRUE((*db)->begin().ok());
  for (int i = 0; i < rows; ++i) EXPECT_TRUE((*db)->append("inr", recipient(prefix + std::to_string(i))).ok());
  EXPECT_TRUE((*db)->commit().ok());
  return path;
}

std::unique_ptr<Database> openOrDie(const std::string& path, jet::OpenOptions options = {}) {
  auto db = Database::open(path, kPw, options);
  EXPECT_TRUE(db.ok()) << db.status().message();
  return db.ok() ? std::move(db).value() : nullptr;
}

std::vector<std::string> names(Database& db) {
  std::vector<std::string> out;
  for (auto& r : textRows(db, "inr")) out.push_back(r[0]);
  return out;
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// How many mappings of the file with inode `inode` and the name of `path`
// the kernel lists for this process (a file no longer at its path is listed
// with " (deleted)" after it).
int mappingsOf(ino_t inode, const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, file;
    unsigned long long ino = 0;
    fields >> range >> perms >> offset >> device >> ino;
    std::getline(fields >> std::ws, file);
    if (file.ends_with(" (deleted)")) file.resize(file.size() - 10);
    if (ino == inode && std::filesystem::path(file).filename() == name) ++n;
  }
  return n;
}

int mappingsOf(const std::string& path) { return mappingsOf(inodeOf(path), path); }

}  // namespace

TEST(Sharing, HandlesOfOneFileReadThroughOneMappingAndSeeEachOthersCommits) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 3, "r");
  auto mainWindow = openOrDie(data);
  auto batch = openOrDie(data);
  auto viewer = openOrDie(data, {.readOnly = true});
  for (Database* db : {mainWindow.get(), batch.get(), viewer.get()}) EXPECT_EQ(names(*db), numbered("r", 0, 3));
  EXPECT_EQ(mappingsOf(data), 1);

  // Commits that grow the file by many pages, from either writer: the
  // others see them from their next snapshot on, through a mapping that
  // covers the grown file, and the smaller one is gone.
  const auto before = std::filesystem::file_size(data);
  ASSERT_TRUE(mainWindow->begin().ok());
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(mainWindow->append("inr", recipient("m" + std::to_string(i), 200)).ok());
  ASSERT_TRUE(mainWindow->commit().ok());
  ASSERT_GT(std::filesystem::file_size(data), before + 2 * jet::format::kPageSize);
  EXPECT_EQ(names(*batch), numbered("r", 0, 3) + numbered("m", 0, 60));
  EXPECT_EQ(names(*viewer), numbered("r", 0, 3) + numbered("m", 0, 60));
  ASSERT_TRUE(batch->append("inr", recipient("b", 3000)).ok());
  EXPECT_EQ(names(*mainWindow), numbered("r", 0, 3) + numbered("m", 0, 60) + std::vector<std::string>{"b"});
  EXPECT_EQ(names(*viewer), names(*mainWindow));
  EXPECT_EQ(mappingsOf(data), 1);

  // The mapping goes with the last handle, not before.
  mainWindow.reset();
  batch.reset();
  EXPECT_EQ(mappingsOf(data), 1);
  EXPECT_EQ(names(*viewer).size(), 64u);
  viewer.reset();
  EXPECT_EQ(mappingsOf(data), 0);
}

TEST(Sharing, ASnapshotKeepsItsMappingWhileAnotherHandleMapsTheGrownFile) {
  // The engine's own writers wait for every snapshot to end, but another
  // program (Access itself) may grow the file without asking.  The handle
  // that maps the grown file must not take the pages from under a snapshot
  // that is still reading.
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 200, "r");
  auto reader = openOrDie(data);
  auto other = openOrDie(data, {.readOnly = true});
  std::vector<std::string> seen;
  int during = -1;
  Status s = reader->scan("inr", [&](const jet::RowId&, std::vector<jet::Value>& v) {
    if (seen.empty()) {
      int fd = ::open(data.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::ftruncate(fd, off_t(std::filesystem::file_size(data) + 64 * jet::format::kPageSize)), 0);
      ::close(fd);
      EXPECT_EQ(names(*other).size(), 200u);
      during = mappingsOf(data);
    }
    seen.push_back(v[0].asText());
    return true;
  });
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(during, 2);
  EXPECT_EQ(seen, numbered("r", 0, 200));
  EXPECT_EQ(mappingsOf(data), 1);
  EXPECT_EQ(names(*reader), numbered("r", 0, 200));
}

TEST(Sharing, AFileThatReplacedAnotherIsNeverReadThroughTheOldOnesMapping) {
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 1, "old");
  const std::string backup = makeDatabase(dir, "monday.bak", 2, "monday");
  auto before = openOrDie(data);
  EXPECT_EQ(names(*before), numbered("old", 0, 1));
  const ino_t oldInode = inodeOf(data);
  ASSERT_TRUE(openOrDie(backup, {.readOnly = true})->replaceFileAt(data).ok());

  // Same path, new file: a handle opened now reads the backup's rows, and
  // the old handle's file keeps its own mapping until that handle goes.
  auto after = openOrDie(data);
  EXPECT_EQ(names(*after), numbered("monday", 0, 2));
  ASSERT_NE(inodeOf(data), oldInode);
  EXPECT_EQ(mappingsOf(data), 1);
  EXPECT_EQ(mappingsOf(oldInode, data), 1);
  EXPECT_EQ(before->selectAllText("inr").status().code(), Code::kStale);
  before.reset();
  EXPECT_EQ(mappingsOf(oldInode, data), 0);
  EXPECT_EQ(names(*after), numbered("monday", 0, 2));
}

TEST(Sharing, HandlesOnSeveralThreadsWriteAndReadOneFile) {
  // One thread per handle, as the engine allows: a writer growing the file
  // commit by commit while two readers, one read-only, read it after each
  // commit they hear of, the writer meanwhile going on with the next.  Every
  // snapshot shows a whole committed state: the first rows in order, at
  // least as many as had been committed when it began.
  TempDir dir;
  const std::string data = makeDatabase(dir, "data.mdb", 0, "");
  constexpr int kRows = 150;
  // A generous wait for the locks keeps a slow machine from ending the test
  // with Busy.
  const jet::OpenOptions patient{.readOnly = false, .busyTimeoutMs = 600000};
  auto writer = openOrDie(data, patient);
  std::vector<std::unique_ptr<Database>> readers;
  readers.push_back(openOrDie(data, patient));
  readers.push_back(openOrDie(data, {.readOnly = true, .busyTimeoutMs = 600000}));
  std::atomic<int> committed{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRows && !failed; ++i) {
      Status s = writer->append("inr", recipient("w" + std::to_string(i), 300)).status();
      if (!s.ok()) {
        ADD_FAILURE() << s.message();
        failed = true;
      }
      committed = i + 1;
    }
  });
  for (auto& reader : readers) {
    threads.emplace_back([&, db = reader.get()] {
      int heard = 0;
      while (heard < kRows && !failed) {
        const int now = committed;
        if (now == heard) {
          std::this_thread::yield();
          continue;
        }
        heard = now;
        TextRows rows;
        Status s = readTextRows(*db, "inr", rows);
        std::vector<std::string> got;
        for (auto& r : rows) got.push_back(r[0]);
        if (!s.ok() || got.size() < size_t(heard) || got != numbered("w", 0, int(got.size()))) {
          ADD_FAILURE() << (s.ok() ? "after " + std::to_string(heard) + " commits a snapshot showed " +
                                         std::to_string(got.size()) + " rows, or not in order"
                                   : s.message());
          failed = true;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_FALSE(failed);
  EXPECT_EQ(mappingsOf(data), 1);
  auto problems = writer->check();
  ASSERT_TRUE(problems.ok()) << problems.status().message();
  EXPECT_TRUE(problems->empty()) << problems->front();
}

// A writer that waits for a reader in the middle of a long read, and gives
// up, is told the file is being read: not that another program changes it,
// which would send the shop looking for a writer that is not there.
TEST(Sharing, AWriterHeldUpByAReaderIsToldTheFileIsBeingRead) {
  TempDir dir;
  const std::string path = makeDatabase(dir, "data.mdb", 20, "r");
  auto reader = openOrDie(path, {.readOnly = true});
  auto writer = openOrDie(path, {.busyTimeoutMs = 50});
  std::atomic<bool> inside{false}, done{false};
  std::thread reading([&] {
    EXPECT_TRUE(reader->selectAllTextInPieces("inr", 5, [&](jet::TextSnapshot&) {
                        inside = true;
                        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        return Status::Ok();
                      }).ok());
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto added = writer->append("inr", recipient("late"));
  done = true;
  reading.join();
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.status().code(), Code::kBusy);
  EXPECT_NE(added.status().message().find("is being read by another program"), std::string::npos)
      << added.status().message();
  EXPECT_EQ(added.status().message().find("changed"), std::string::npos) << added.status().message();
  // Once the reader is through, the write goes in.
  EXPECT_TRUE(writer->append("inr", recipient("late")).ok());
}
