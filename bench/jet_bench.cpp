// Benchmarks of the storage engine on a 100,000-row recipient table of
// realistic Chinese text.  Prints one line per measurement with its target;
// exits 1 when a target is missed.  Usage: jet_bench [FOLDER]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/Recipients.h"
#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"

namespace {

using Clock = std::chrono::steady_clock;
// Converts a steady-clock duration to fractional milliseconds, so 1,500 microseconds gives 1.5.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Turns one generated recipient's strings into text values for an append; the generator's state
// and the index decide the row.
std::vector<jet::Value> recipient(std::mt19937& rng, int i) {
  std::vector<jet::Value> values;
  for (std::string& text : bench::recipient(rng, i)) values.push_back(jet::Value::text(std::move(text)));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Without FOLDER the files go to a temporary folder named by the process id, so simultaneous
  // runs do not share a file.
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("jet-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "data.mdb").string();
  // Removing any earlier file lets create start from nothing; setup failures return 2, and
  // otherwise bench::exitCode decides the exit.
  fs::remove(path);
  const std::string pw = waybill::kDatabasePassword;
  if (!jet::Database::create(path, pw, waybill::databaseSchema()).ok()) return 2;
  auto db = std::move(jet::Database::open(path, pw)).value();
  std::mt19937 rng(1);
  const int kRows = 100000;

  auto t0 = Clock::now();
  // The appends sit between begin and commit, so the time includes the single commit.
  db->begin();
  for (int i = 0; i < kRows; ++i)
    if (!db->append("inr", recipient(rng, i)).ok()) return 2;
  if (!db->commit().ok()) return 2;
  bench::row("append 100,000 rows in one transaction", ms(Clock::now() - t0), "ms", 2000);
  char size[32];
  // 12,345,678 bytes prints as 12.3 MB.
  std::snprintf(size, sizeof size, "%.1f MB", double(fs::file_size(path)) / 1e6);
  bench::fact("size of the file", size);

  // Reading everything, against mdb-export on the same file.
  double best = 1e9;
  size_t rows = 0;
  for (int r = 0; r < 5; ++r) {
    auto t = Clock::now();
    auto all = db->selectAllText("inr");
    best = std::min(best, ms(Clock::now() - t));
    rows = all->rows();
  }
  // A read with the wrong row count would make the timing meaningless, so the run stops.
  if (rows != size_t(kRows)) return 2;
  bench::row("read all 100,000 rows as text (`selectAllText`, best of 5)", best, "ms");
  double theirs = 1e9;
  for (int r = 0; r < 3; ++r) {
    auto t = Clock::now();
    int rc = std::system(("mdb-export '" + path + "' inr > /dev/null").c_str());
    // If mdb-export fails, for example when it is not installed, theirs stays 1e9 and both
    // comparison rows are skipped.
    if (rc != 0) break;
    theirs = std::min(theirs, ms(Clock::now() - t));
  }
  if (theirs < 1e9) {
    bench::row("`mdb-export` of the same table (best of 3)", theirs, "ms");
    bench::row("reading speed-up over mdb-export", theirs / best, "×", 3, bench::Better::kHigher);
  }

  // A substring search over one column.
  std::vector<double> times;
  size_t found = 0;
  for (int r = 0; r < 11; ++r) {
    auto t = Clock::now();
    auto hits = db->selectContainingText("inr", "姓名", "秀英");
    times.push_back(ms(Clock::now() - t));
    found = hits->rows();
  }
  std::sort(times.begin(), times.end());
  // Of 11 sorted times, index 5 is the median.
  bench::row("substring search over `姓名`, 100,000 rows (`selectContainingText`, median of 11)", times[times.size() / 2], "ms", 30);
  bench::fact("rows it found", std::to_string(found));

  // One durable append at a time, each its own transaction.
  times.clear();
  for (int r = 0; r < 101; ++r) {
    auto t = Clock::now();
    // Indices continue from kRows so each row is new; with no begin, each append is its own
    // durable transaction.
    if (!db->append("inr", recipient(rng, kRows + r)).ok()) return 2;
    times.push_back(ms(Clock::now() - t));
  }
  std::sort(times.begin(), times.end());
  bench::row("one durable single-row append (median of 101)", times[times.size() / 2], "ms", 10, bench::Better::kLower, 2);

  auto problems = db->check();
  if (!problems.ok() || !problems->empty()) {
    std::printf("the file is not sound afterwards\n");
    return 2;
  }
  // The database is closed before its folder is removed, which happens only for the folder this
  // run named.
  db.reset();
  if (argc <= 1) fs::remove_all(dir);
  return bench::exitCode();
}
