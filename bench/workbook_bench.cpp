// Benchmark of xls::Workbook reading the lists shops hand in: 60,000 orders
// of realistic Chinese text in 11 columns as an .xlsx and as a GBK CSV,
// against readers a shop could use instead (Gnumeric's ssconvert, xlsx2csv,
// openpyxl, Python's csv module, SheetJS); then CSV lists of 10,000 and
// 500,000 rows, for the time per row and the memory.  Beside the reading,
// the whole import as the program does it, from either file into the
// excel table of a fresh data.mdb.
//
// The .xlsx is laid out as Excel and WPS save a workbook, since that is
// what shops hand in: the texts once each in the shared string table, in
// UTF-8, and compact cells that point into it (<c r="A2" t="s"><v>12</v></c>),
// the mobile numbers and counts as numbers.  libxlsxwriter's normal mode
// writes it so (its constant-memory mode and openpyxl write inline strings
// instead, openpyxl with every Chinese character as a character reference,
// a layout that makes the sheet's XML many times its text and that no
// shop's file has).
// Usage: workbook_bench [FOLDER]
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QString>

#include "bench/Measure.h"
#include "bench/Recipients.h"
#include "platform/xls/workbook.h"
#include "records/jetfile/JetBackend.h"
#include "records/core/OrderImport.h"
#include "records/core/RecordStorage.h"
#include "records/jetfile/JetSchema.h"
#include "xlsxwriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string sourceDir() { return BENCH_DIR; }

Rows orders(int count) {
  Rows rows = {bench::kRecipientTitles};
  std::mt19937 rng(7);
  for (int i = 0; i < count; ++i) rows.push_back(bench::recipient(rng, i));
  return rows;
}

std::string csvText(const Rows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) out += ',';
      if (row[c].find_first_of(",\"\n") != std::string::npos) {
        out += '"';
        for (char ch : row[c]) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        out += '"';
      } else {
        out += row[c];
      }
    }
    out += "\r\n";
  }
  return out;
}

std::string toGbk(const std::string& utf8) {
  iconv_t cd = ::iconv_open("GBK", "UTF-8");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  ::iconv(cd, &in, &inLeft, &o, &outLeft);
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

void save(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The rows as Excel saves them (see above): texts shared, 手机 and 数量
// numbers.  False when libxlsxwriter failed.
bool writeXlsx(const std::string& path, const Rows& rows) {
  lxw_workbook* book = workbook_new(path.c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "订单");
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      if (v.empty()) continue;
      if (r > 0 && (c == 5 || c == 8))
        worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), std::stod(v), nullptr);
      else
        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.c_str(), nullptr);
    }
  return workbook_close(book) == LXW_NO_ERROR;
}

int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The best of `times` runs of a command; -1 when it fails.
double bestOfCommand(int times, const std::string& command) {
  double best = 1e18;
  for (int i = 0; i < times; ++i) {
    auto t = Clock::now();
    if (run(command) != 0) return -1;
    best = std::min(best, ms(Clock::now() - t));
  }
  return best;
}

// Opening the file and reading its first sheet, checked against the rows
// it was made of; the best of `times`.
double bestOfOurs(int times, const std::string& path, const Rows& rows) {
  double best = 1e18;
  for (int i = 0; i < times; ++i) {
    auto t = Clock::now();
    auto book = xls::Workbook::open(path);
    if (!book.ok()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), book.status().message().c_str());
      std::exit(2);
    }
    auto sheet = book->readSheet(0);
    best = std::min(best, ms(Clock::now() - t));
    if (!sheet.ok() || sheet->rows() != rows.size()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), sheet.ok() ? "wrong row count" : sheet.status().message().c_str());
      std::exit(2);
    }
    for (std::size_t r = 0; r < rows.size(); r += 997)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (sheet->cell(r, c) != rows[r][c]) {
          std::fprintf(stderr, "%s: row %zu column %zu reads \"%s\"\n", path.c_str(), r, c,
                       std::string(sheet->cell(r, c)).c_str());
          std::exit(2);
        }
  }
  return best;
}

// The whole import as 开始导入 and `waybill import` do it: the file opened
// and its first sheet read, its titles mapped as the program proposes, and
// the orders put in place of excel's rows in one transaction; each time
// into a fresh data.mdb (made untimed).  The best of `times`, checked for
// the number of orders that arrived.
double bestOfImport(int times, const std::string& path, const std::string& db, std::size_t orders) {
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "import of %s: %s\n", path.c_str(), what.c_str());
    std::exit(2);
  };
  double best = 1e18;
  for (int i = 0; i < times; ++i) {
    fs::remove(db);
    if (auto s = jet::Database::create(db, waybill::kDatabasePassword, waybill::databaseSchema()); !s.ok())
      fail(s.message());
    QString error;
    auto storage = waybill::openRecordStorage(QString::fromStdString(db), waybill::StorageAccess::kReadWrite, error);
    if (!storage) fail(error.toStdString());

    auto t = Clock::now();
    waybill::OrderFile file;
    if (auto e = waybill::OrderFile::open(QString::fromStdString(path), {}, file)) fail(e->toStdString());
    waybill::OrderSheet sheet;
    if (auto e = file.read(0, sheet)) fail(e->toStdString());
    const waybill::ImportMapping mapping = waybill::proposeMapping(sheet.titles);
    if (auto e = waybill::importOrders(*storage, sheet, mapping)) fail(e->toStdString());
    best = std::min(best, ms(Clock::now() - t));

    waybill::Selection imported;
    if (auto e = storage->snapshot(waybill::Query::all(QString::fromUtf8(waybill::kImportTable)), imported))
      fail(e->toStdString());
    if (imported.rowCount() != orders)
      fail(std::to_string(imported.rowCount()) + " orders arrived, not " + std::to_string(orders));
  }
  fs::remove(db);
  return best;
}

// This process's high-water mark of resident memory, in MB.
double peakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// The memory of reading `path`, in a fresh process (this program with
// --peak), past what that process held before, in MB: its peak, and what
// the sheet read holds once the reading is done.
struct Memory {
  double peak = -1, sheet = -1;
};
Memory memoryOfReading(const std::string& path) {
  std::string command = "/proc/" + std::to_string(::getpid()) + "/exe --peak '" + path + "'";
  FILE* p = ::popen(command.c_str(), "r");
  Memory m;
  if (!p) return m;
  if (std::fscanf(p, "%lf %lf", &m.peak, &m.sheet) != 2) m = {};
  ::pclose(p);
  return m;
}

int peakMode(const std::string& path) {
  double before = bench::residentMb();
  auto book = xls::Workbook::open(path);
  if (!book.ok()) return 2;
  auto sheet = book->readSheet(0);
  if (!sheet.ok()) return 2;
  std::printf("%.1f %.1f\n", peakMb() - before, bench::residentMb() - before);
  return 0;
}

std::size_t sheetXmlBytes(const std::string& xlsx) {
  // Beside the file: the bench's own folder is named after this process too.
  std::string out = xlsx + ".sheet1.xml";
  std::size_t size = 0;
  if (std::system(("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml > '" + out + "' 2>/dev/null").c_str()) == 0)
    size = fs::file_size(out);
  fs::remove(out);
  return size;
}

// A reader beside ours: its time, and our speed-up over it.
struct Other {
  std::string name;
  double ms;
};

// Returns the fastest of them, or a negative number when all failed.
double compare(const std::string& file, double ours, const std::vector<Other>& others) {
  double fastest = 1e18;
  for (const Other& o : others) {
    if (o.ms < 0) {
      bench::fact(o.name + " on the " + file, "failed or not installed");
      continue;
    }
    bench::row(o.name + " on the " + file + " (best of 3)", o.ms, "ms");
    fastest = std::min(fastest, o.ms);
  }
  if (fastest < 1e18)
    bench::row("our speed-up on the " + file + " over the fastest of them", fastest / ours, "×", 5,
               bench::Better::kHigher);
  return fastest < 1e18 ? fastest : -1;
}

// The whole import of `file` (a row), and how it stands against the
// fastest other reader's conversion alone, which puts nothing anywhere.
void importRow(const std::string& file, double import, double fastestOther) {
  bench::row("import of 60,000 orders from the " + file + " into excel (best of 3)", import, "ms");
  if (fastestOther > 0)
    bench::row("our whole import from the " + file + " against the fastest other reader's conversion alone",
               fastestOther / import, "×", std::nullopt, bench::Better::kHigher);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak") return peakMode(argv[2]);
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("workbook-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string here = sourceDir();
  const std::string python = "/usr/bin/python3 '" + here + "/workbook_readers.py'";
  const std::string sheetjs = "node '" + here + "/sheetjs_read.cjs'";
  const bool haveSheetjs = fs::exists(here + "/node_modules/xlsx");

  const Rows rows = orders(60000);
  const std::string gbkCsv = (dir / "orders-gbk.csv").string();
  const std::string xlsx = (dir / "orders.xlsx").string();
  const std::string text = csvText(rows);
  save(gbkCsv, toGbk(text));
  if (!writeXlsx(xlsx, rows)) {
    std::fprintf(stderr, "libxlsxwriter could not write %s\n", xlsx.c_str());
    return 2;
  }
  char facts[96];
  std::snprintf(facts, sizeof facts, "%.1f MB (its sheet's XML %.1f MB)", fs::file_size(xlsx) / 1e6,
                sheetXmlBytes(xlsx) / 1e6);
  bench::fact("the .xlsx of 60,000 × 11, laid out as Excel saves it (libxlsxwriter)", facts);
  std::snprintf(facts, sizeof facts, "%.1f MB", fs::file_size(gbkCsv) / 1e6);
  bench::fact("the GBK CSV of the same rows", facts);

  // .xlsx
  const std::string out = (dir / "out.csv").string();
  double ours = bestOfOurs(5, xlsx, rows);
  bench::row("our reading of the .xlsx (`Workbook::open` and `readSheet`, best of 5)", ours, "ms");
  const double fastestOnXlsx = compare(".xlsx", ours,
          {{"`ssconvert` to CSV", bestOfCommand(3, "ssconvert --export-type=Gnumeric_stf:stf_csv '" + xlsx + "' '" + out + "'")},
           {"`xlsx2csv`", bestOfCommand(3, "xlsx2csv '" + xlsx + "' '" + out + "'")},
           {"openpyxl, read-only", bestOfCommand(3, python + " openpyxl '" + xlsx + "'")},
           {"SheetJS (`xlsx` 0.18.5)", haveSheetjs ? bestOfCommand(3, sheetjs + " '" + xlsx + "'") : -1}});

  // GBK CSV
  ours = bestOfOurs(5, gbkCsv, rows);
  bench::row("our reading of the GBK CSV (encoding and separator decided, best of 5)", ours, "ms");
  const double fastestOnCsv = compare("GBK CSV", ours,
          {{"`ssconvert` to CSV", bestOfCommand(3, "ssconvert --import-encoding=GBK --export-type=Gnumeric_stf:stf_csv '" +
                                                       gbkCsv + "' '" + out + "'")},
           {"Python's csv module", bestOfCommand(3, python + " csv '" + gbkCsv + "' gbk")},
           {"SheetJS (`xlsx` 0.18.5)", haveSheetjs ? bestOfCommand(3, sheetjs + " '" + gbkCsv + "' 936") : -1}});

  // The whole import, from each file.
  const std::string db = (dir / "data.mdb").string();
  importRow(".xlsx", bestOfImport(3, xlsx, db, rows.size() - 1), fastestOnXlsx);
  importRow("GBK CSV", bestOfImport(3, gbkCsv, db, rows.size() - 1), fastestOnCsv);

  // Time per row and memory, 10,000 against 500,000 rows.
  double perRow[2], peak[2];
  const int counts[2] = {10000, 500000};
  for (int k = 0; k < 2; ++k) {
    Rows many = orders(counts[k]);
    std::string path = (dir / ("orders-" + std::to_string(counts[k]) + ".csv")).string();
    save(path, toGbk(csvText(many)));
    double t = bestOfOurs(k == 0 ? 15 : 3, path, many);
    perRow[k] = t * 1000.0 / counts[k];
    peak[k] = memoryOfReading(path).peak;
    char what[96];
    std::snprintf(what, sizeof what, "our reading of a GBK CSV of %d rows, per row", counts[k]);
    bench::row(what, perRow[k], "µs", std::nullopt, bench::Better::kLower, 2);
    std::snprintf(what, sizeof what, "peak memory reading it, past what was held before (%.0f MB file)",
                  fs::file_size(path) / 1e6);
    bench::row(what, peak[k], "MB");
  }
  bench::row("time per row, 500,000 rows against 10,000", perRow[1] / perRow[0], "×", 1.5, bench::Better::kLower, 2);

  // Laid out as Excel lays it out, the sheet's XML is compact: what is
  // read from it takes a good part of its size, so the peak is set against
  // the two together, which holding the XML whole beside the sheet would
  // pass.
  const double xml = sheetXmlBytes(xlsx) / 1e6;
  const Memory xlsxMemory = memoryOfReading(xlsx);
  bench::row("peak memory reading the .xlsx, past what was held before", xlsxMemory.peak, "MB");
  bench::row("of which the sheet read, held after", xlsxMemory.sheet, "MB");
  bench::row("that peak against its sheet's XML and the sheet read, together (the XML is never held whole)",
             xlsxMemory.peak / (xml + xlsxMemory.sheet), "×", 1, bench::Better::kLower, 2);

  if (argc <= 1) fs::remove_all(dir);
  return bench::exitCode();
}
