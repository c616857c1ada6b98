// Benchmark of the spreadsheet layer on a 60,000-row recipient list of
// realistic Chinese text (11 columns, as the program exports them): our
// writer, our reader, and Gnumeric's ssconvert turning the same file into
// CSV for comparison.  Prints the times; asserts nothing.
// Usage: xls_bench [FOLDER]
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
#include "platform/xls/reader.h"
#include "platform/xls/writer.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Returns the command's exit status, or -1 when the shell did not end by a normal exit.
int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("xls-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "recipients.xls").string();
  const std::string csv = (dir / "recipients.csv").string();

  const int kRows = 60000;
  std::vector<std::vector<std::string>> rows = {bench::kRecipientTitles};
  std::mt19937 rng(1);
  for (int i = 0; i < kRows; ++i) rows.push_back(bench::recipient(rng, i));

  // Starting at 1e9 lets the first run's time always become the minimum.
  double write = 1e9;
  // Each of the three writes replaces the same file. Only the fastest time is kept, but every
  // write's status is checked.
  for (int r = 0; r < 3; ++r) {
    auto t = Clock::now();
    xls::Status st = xls::writeSheet(path, "Sheet1", rows);
    write = std::min(write, ms(Clock::now() - t));
    if (!st.ok()) {
      std::fprintf(stderr, "write failed: %s\n", st.message().c_str());
      return 2;
    }
  }
  bench::row("write 60,000 × 11 (`writeSheet`, best of 3, fsync and rename included)", write, "ms", 2000);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", double(fs::file_size(path)) / 1e6);
  bench::fact("size of the file", size);

  double read = 1e9;
  std::size_t cells = 0;
  for (int r = 0; r < 5; ++r) {
    auto t = Clock::now();
    auto sheet = xls::readSheet(path, "Sheet1");
    // The clock is read before the spot checks, so comparing cells is not part of the reading
    // time.
    read = std::min(read, ms(Clock::now() - t));
    if (!sheet.ok()) {
      std::fprintf(stderr, "read failed: %s\n", sheet.status().message().c_str());
      return 2;
    }
    // Computed from the last read and shown in the row's label.
    cells = sheet->rows() * sheet->columns();
    // Compares every 997th row, starting with the title row 0, in all 11 columns. For 60,001 rows
    // that is rows 0, 997, … 59,820, 61 rows in all.
    for (std::size_t i = 0; i < rows.size(); i += 997)
      for (std::size_t c = 0; c < 11; ++c)
        if (sheet->cell(i, c) != rows[i][c]) {
          std::fprintf(stderr, "row %zu column %zu reads back wrong\n", i, c);
          return 2;
        }
  }
  bench::row("read them back (`readSheet`, best of 5, " + std::to_string(cells) + " cells)", read, "ms", 700);

  double gnumeric = 1e9;
  for (int r = 0; r < 3; ++r) {
    auto t = Clock::now();
    // The tool's output is discarded, and each run overwrites the same CSV. A failure ends the run
    // only after its time has been taken.
    int rc = run("ssconvert --export-type=Gnumeric_stf:stf_csv '" + path + "' '" + csv + "' >/dev/null 2>&1");
    gnumeric = std::min(gnumeric, ms(Clock::now() - t));
    if (rc != 0) {
      std::fprintf(stderr, "ssconvert failed (%d)\n", rc);
      return 2;
    }
  }
  bench::row("`ssconvert` of the same file to CSV (best of 3)", gnumeric, "ms");
  // Above 1 means our reader took less time than ssconvert's conversion did.
  bench::row("reading speed-up over ssconvert", gnumeric / read, "×", 3, bench::Better::kHigher);

  // Only a folder made in the temporary directory is removed; a FOLDER given on the command line
  // keeps both files.
  if (argc <= 1) fs::remove_all(dir);
  return bench::exitCode();
}
