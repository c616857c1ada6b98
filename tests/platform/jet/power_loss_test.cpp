// The power fails in the middle of a transaction: whatever the disk kept of
// the writes that were not synced, the file opens (playing its journal
// back), is sound, and holds the rows from before the transaction or from
// after it, never a mix, never a row lost or made up.
//
// A killed process (crash_test.cpp) loses nothing the kernel took; a power
// cut loses what was not synced, tears writes and reorders them.  Here the
// engine writes through FaultEnv, which remembers what each sync made
// durable; the power is cut before every sync, just after it, and before
// random writes, and the disk is left as a real one could be.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/fault_env.h"
#include "tests/platform/jet/random_ops.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using jet::Database;
using jet::Status;
using Loss = FaultEnv::Loss;

namespace {

const std::string kPw = waybill::kDatabasePassword;

// What a run of cuts found.
struct Findings {
  size_t cuts = 0;
  size_t before = 0, after = 0;  // cuts that left the state before or after the transaction
  size_t lost = 0, invented = 0;  // rows, against the nearer of the two states
  size_t damaged = 0;             // cuts after which the file did not open or check
  size_t readersCompared = 0;
  std::string first;  // the first fault, in words

  bool clean() const { return lost == 0 && invented == 0 && damaged == 0; }
  void fault(const std::string& what) {
    if (first.empty()) first = what;
  }
};

// Rows of `a` missing from `b`, as multisets.
size_t missing(TextRows a, TextRows b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  TextRows diff;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diff));
  return diff.size();
}

// Both outside readers agree with our engine, value for value, on `path`.
bool readersAgree(const std::string& path, std::string* out) {
  return run("/usr/bin/python3 " SOURCE_DIR "/tests/readers/compare_readers.py '" + path + "' --password " + kPw +
                 " --jet " JET_TOOL " 2>&1",
             out) == 0;
}

class PowerLoss {
 public:
  explicit PowerLoss(uint32_t seed) : rng_(seed), path_(dir_.file("data.mdb")) {
    EXPECT_TRUE(Database::create(path_, kPw, waybill::databaseSchema()).ok());
  }

  // A fault put in on purpose (see FaultEnv::skipSyncsOf).
  FaultEnv& env() { return env_; }
  // How many recovered files to hand to the outside readers, spread over the run.
  void compareWithReaders(size_t files) { readerSamples_ = files; }

  // Runs transactions until `transactions` are done or `stopAtFault` and
  // one cut found a fault.
  Findings run(size_t transactions, bool stopAtFault) {
    for (uint64_t n = 0; n < transactions && !(stopAtFault && !findings_.clean()); ++n) transaction(n);
    return findings_;
  }

 private:
  void transaction(uint64_t number) {
    number_ = number;
    const std::string image = readFile(path_);
    const Op op = makeOp(number, model_.size());
    TextRows after = model_;
    applyModel(after, op);

    // Once whole, counting its events.
    env_.forget();
    ASSERT_TRUE(apply(op).ok());
    const std::vector<FaultEnv::Event> events = env_.events();
    const std::string afterImage = readFile(path_);

    // The cuts: before and just after every sync, and before a few writes.
    std::vector<std::pair<uint64_t, Loss>> cuts;
    for (uint64_t e = 0; e < events.size(); ++e) {
      if (events[e] != FaultEnv::Event::kSync && events[e] != FaultEnv::Event::kSyncFolder) continue;
      for (Loss loss : FaultEnv::kLosses) cuts.push_back({e, loss});
      cuts.push_back({e + 1, randomLoss()});
    }
    for (int i = 0; i < 3; ++i) cuts.push_back({rng_() % (events.size() + 1), randomLoss()});

    for (auto [at, loss] : cuts) {
      writeFile(path_, image);
      std::remove((path_ + "-journal").c_str());
      cut(op, at, loss, after);
      if (::testing::Test::HasFatalFailure()) return;
    }
    writeFile(path_, afterImage);
    model_ = std::move(after);
  }

  Loss randomLoss() { return FaultEnv::kLosses[rng_() % 3]; }

  // Opens the file through the env and applies `op`.
  Status apply(const Op& op) {
    auto db = Database::open(path_, kPw, {.env = &env_});
    if (!db.ok()) return db.status();
    std::vector<jet::RowId> ids = rowIds(**db, "inr");
    return applyDb(**db, ids, op);
  }

  void cut(const Op& op, uint64_t at, Loss loss, const TextRows& after) {
    env_.forget();
    env_.cutBefore(at);
    Status s = apply(op);
    ASSERT_TRUE(s.ok() || env_.powerFailed()) << s.message();
    ASSERT_TRUE(env_.powerCut(loss, rng_).ok());
    ++findings_.cuts;
    const bool hot = env_.info(path_ + "-journal").ok();
    // Now and then the power fails again while the journal is played back.
    if (hot && rng_() % 4 == 0) {
      env_.cutBefore(rng_() % 12);
      { auto again = Database::open(path_, kPw, {.env = &env_}); }
      ASSERT_TRUE(env_.powerCut(randomLoss(), rng_).ok());
    }
    env_.forget();

    const std::string where = "transaction " + std::to_string(number_) + ", cut before event " +
                              std::to_string(at) + " (loss " + std::to_string(int(loss)) + ")";
    auto db = Database::open(path_, kPw);
    if (!db.ok()) {
      ++findings_.damaged;
      findings_.fault(where + ": does not open: " + db.status().message());
      return;
    }
    auto problems = (*db)->check();
    if (!problems.ok() || !problems->empty()) {
      ++findings_.damaged;
      findings_.fault(where + ": " + (problems.ok() ? (*problems)[0] : problems.status().message()));
      return;
    }
    TextRows now;
    if (Status r = readTextRows(**db, "inr", now); !r.ok()) {
      ++findings_.damaged;
      findings_.fault(where + ": " + r.message());
      return;
    }
    for (const char* table : {waybill::kSenderTable, waybill::kImportTable})
      if (!textRows(**db, table).empty()) findings_.fault(where + ": rows in " + table);
    if (now == model_) {
      ++findings_.before;
    } else if (now == after) {
      ++findings_.after;
    } else {
      const size_t fromBefore = missing(model_, now) + missing(now, model_);
      const size_t fromAfter = missing(after, now) + missing(now, after);
      const TextRows& nearer = fromBefore <= fromAfter ? model_ : after;
      findings_.lost += missing(nearer, now);
      findings_.invented += missing(now, nearer);
      findings_.fault(where + ": the rows are neither before nor after");
      // Rows equal as multisets but in another order count as neither.
      if (missing(nearer, now) == 0 && missing(now, nearer) == 0) ++findings_.damaged;
      return;
    }
    // The outside readers, on files whose journal was played back, spread
    // over the run.
    if (hot && readerSamples_ > 0 && findings_.cuts >= nextReaderCut_) {
      db->reset();
      std::string out;
      if (!readersAgree(path_, &out)) {
        ++findings_.damaged;
        findings_.fault(where + ": the outside readers disagree: " + out);
      }
      ++findings_.readersCompared;
      --readerSamples_;
      nextReaderCut_ = findings_.cuts + 300;
    }
  }

  TempDir dir_;
  std::mt19937 rng_;
  std::string path_;
  FaultEnv env_;
  TextRows model_;
  uint64_t number_ = 0;  // of the transaction under way
  Findings findings_;
  size_t readerSamples_ = 0;
  size_t nextReaderCut_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Findings& f) {
  return os << f.cuts << " power cuts: " << f.before << " left the state before the transaction, " << f.after
            << " after it; " << f.lost << " rows lost, " << f.invented << " invented, " << f.damaged
            << " files damaged; " << f.readersCompared << " recovered files read alike by mdbtools and mdb-reader";
}

}  // namespace

TEST(PowerLoss, EveryCutLeavesTheStateBeforeOrAfter) {
  PowerLoss run(2027);
  run.compareWithReaders(6);
  const Findings f = run.run(150, false);
  std::cout << f << "\n";
  EXPECT_GE(f.cuts, 2000u);
  EXPECT_GT(f.before, 0u);
  EXPECT_GT(f.after, 0u);
  EXPECT_GT(f.readersCompared, 0u);
  EXPECT_TRUE(f.clean()) << f.first;
}

// The same test finds the fault of a journal that is not synced before the
// database's pages are written.
TEST(PowerLoss, FindsAJournalWrittenWithoutItsSync) {
  PowerLoss run(2027);
  run.env().skipSyncsOf("-journal");
  const Findings f = run.run(20, false);
  std::cout << "without the journal's sync: " << f << "\n";
  EXPECT_GT(f.lost + f.invented + f.damaged, 0u) << "a journal that was never synced went unnoticed";
  std::cout << "first fault: " << f.first << "\n";
}
