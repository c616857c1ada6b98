// The power-loss test is only as good as its file system: what FaultEnv
// keeps after a cut must be what a disk may keep, no more and no less.
#include "tests/platform/jet/fault_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Env;
using Loss = FaultEnv::Loss;

namespace {

constexpr size_t kSector = 512;

void writeThrough(Env& env, const std::string& path, uint64_t at, const std::string& bytes, bool sync) {
  auto f = env.open(path, Env::Mode::kReadWrite);
  ASSERT_TRUE(f.ok()) << f.status().message();
  ASSERT_TRUE((*f)->write(at, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).ok());
  if (sync) ASSERT_TRUE((*f)->sync().ok());
}

}  // namespace

// Four synced sectors of 'a', then four unsynced of 'b' over them and one
// more past the end: each loss keeps what it says, in whole sectors.
TEST(FaultEnv, KeepsWhatWasSyncedAndOfTheRestWhatEachLossAllows) {
  TempDir dir;
  const std::string path = dir.file("f");
  writeFile(path, "");
  const std::string synced(4 * kSector, 'a');
  std::mt19937 rng(5);
  for (Loss loss : FaultEnv::kLosses) {
    for (int round = 0; round < 50; ++round) {
      writeFile(path, "");
      FaultEnv env;
      writeThrough(env, path, 0, synced, true);
      writeThrough(env, path, 0, std::string(5 * kSector, 'b'), false);
      ASSERT_TRUE(env.powerCut(loss, rng).ok());
      const std::string after = readFile(path);
      ASSERT_GE(after.size(), synced.size());
      ASSERT_EQ(after.size() % kSector, 0u);
      bool seenOld = false;
      for (size_t s = 0; s < after.size() / kSector; ++s) {
        const std::string sector = after.substr(s * kSector, kSector);
        const bool isNew = sector == std::string(kSector, 'b');
        const bool isOld = s < 4 ? sector == std::string(kSector, 'a') : sector == std::string(kSector, '\0');
        ASSERT_TRUE(isNew || isOld) << "sector " << s << " is torn inside";
        if (loss == Loss::kUnsyncedDropped) EXPECT_FALSE(isNew) << "an unsynced write survived";
        // A torn write keeps a prefix of its sectors.
        if (loss == Loss::kTornPrefix && isNew) EXPECT_FALSE(seenOld) << "sector " << s << " after a lost one";
        seenOld = seenOld || !isNew;
      }
      if (loss == Loss::kUnsyncedDropped) EXPECT_EQ(after, synced);
    }
  }
}

// A file made, or removed, without the folder's sync may be undone by the
// cut; with it, it stays.
TEST(FaultEnv, FolderChangesLastOnlyOnceTheFolderIsSynced) {
  TempDir dir;
  std::mt19937 rng(7);
  for (bool folderSynced : {false, true}) {
    const std::string made = dir.file("made"), gone = dir.file("gone");
    std::filesystem::remove(made);
    writeFile(gone, "old");
    FaultEnv env;
    {
      auto f = env.open(made, Env::Mode::kCreate);
      ASSERT_TRUE(f.ok());
      ASSERT_TRUE((*f)->write(0, reinterpret_cast<const uint8_t*>("new"), 3).ok());
      ASSERT_TRUE((*f)->sync().ok());
    }
    ASSERT_TRUE(env.remove(gone).ok());
    if (folderSynced) ASSERT_TRUE(env.syncFolder(made).ok());
    ASSERT_TRUE(env.powerCut(Loss::kUnsyncedDropped, rng).ok());
    EXPECT_EQ(std::filesystem::exists(made), folderSynced);
    EXPECT_EQ(std::filesystem::exists(gone), !folderSynced);
    if (folderSynced) EXPECT_EQ(readFile(made), "new");
    else EXPECT_EQ(readFile(gone), "old");
  }
}

// Once the power is cut, nothing more reaches the disk.
TEST(FaultEnv, AfterTheCutEveryChangeFailsAndChangesNothing) {
  TempDir dir;
  const std::string path = dir.file("f");
  writeFile(path, "abc");
  FaultEnv env;
  env.cutBefore(1);
  auto f = env.open(path, Env::Mode::kReadWrite);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE((*f)->write(0, reinterpret_cast<const uint8_t*>("x"), 1).ok());
  EXPECT_FALSE(env.powerFailed());
  EXPECT_FALSE((*f)->write(1, reinterpret_cast<const uint8_t*>("y"), 1).ok());
  EXPECT_FALSE((*f)->sync().ok());
  EXPECT_FALSE(env.remove(path).ok());
  EXPECT_TRUE(env.powerFailed());
  EXPECT_EQ(readFile(path), "xbc");  // as a killed process leaves it
}

// A new database appears whole or not at all: made through the fault env
// and cut before each of its writes, syncs, creations, removals and
// renames, with each kind of loss, the name data.mdb holds afterwards
// either nothing or a sound file of the three tables.  With the syncs of
// the file being made left out, some cut leaves a torn file under the
// name: the test can tell.
TEST(FaultEnv, ANewDatabaseAppearsWholeOrNotAtAllWhereverThePowerFails) {
  struct Outcome {
    size_t whole = 0, none = 0, torn = 0;
  };
  auto cutEverywhere = [](bool skipSyncs) {
    size_t events = 0;
    {
      TempDir dir;
      FaultEnv env;
      EXPECT_TRUE(
          jet::Database::create(dir.file("data.mdb"), waybill::kDatabasePassword, waybill::databaseSchema(), &env).ok());
      events = env.events().size();
    }
    std::mt19937 rng(27);
    Outcome o;
    for (size_t cut = 0; cut <= events; ++cut) {
      for (FaultEnv::Loss loss : FaultEnv::kLosses) {
        TempDir dir;
        const std::string path = dir.file("data.mdb");
        FaultEnv env;
        if (skipSyncs) env.skipSyncsOf("data.mdb.new");
        env.cutBefore(cut);
        jet::Status made = jet::Database::create(path, waybill::kDatabasePassword, waybill::databaseSchema(), &env);
        if (cut == events) EXPECT_TRUE(made.ok()) << made.message();
        EXPECT_TRUE(env.powerCut(loss, rng).ok());
        if (!std::filesystem::exists(path)) {
          ++o.none;
          continue;
        }
        auto db = jet::Database::open(path, waybill::kDatabasePassword);
        auto problems = db.ok() ? (*db)->check() : jet::Result<std::vector<std::string>>(db.status());
        if (problems.ok() && problems->empty() && waybill::schemaMismatch(**db).empty()) ++o.whole;
        else ++o.torn;
      }
    }
    return o;
  };
  const Outcome synced = cutEverywhere(false);
  EXPECT_EQ(synced.torn, 0u);
  EXPECT_GT(synced.whole, 0u);
  EXPECT_GT(synced.none, 0u);
  EXPECT_GT(cutEverywhere(true).torn, 0u);
}
