// The main window over ROWS recipients (100,000 unless given): time to the
// window shown, "刷新" and a search each until the grid is drawn again,
// scrolling, opening the batch window TPdForm, and resident memory.
// Usage: window_bench [FOLDER [ROWS]]  (QT_QPA_PLATFORM=offscreen)
// FOLDER keeps the database between runs (made when missing).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

#include "app/MainUnit.h"
#include "records/jetfile/JetBackend.h"
#include "bench/Measure.h"
#include "platform/report/Fonts.h"
#include "printing/PrintWindow.h"
#include "records/core/SharedTables.h"
#include "records/jetfile/JetSchema.h"
#include "records/pages/RecordGrid.h"

namespace {

// Builds data.mdb afresh with `rows` recipients appended to table "inr", eleven text values each.
// The generator is seeded with 1, so the same ROWS gives the same contents on every run.
void makeDatabase(const std::string& path, int rows) {
  std::filesystem::remove(path);
  jet::Database::create(path, waybill::kDatabasePassword, waybill::databaseSchema());
  auto db = std::move(jet::Database::open(path, waybill::kDatabasePassword)).value();
  std::mt19937 rng(1);
  static const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
  static const char* given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军"};
  static const char* cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "南京"};
  // All rows are appended between one begin and the commit below, so the file holds either none of
  // them or all of them once commit returns.
  db->begin();
  for (int i = 0; i < rows; ++i) {
    std::string city = cities[rng() % 8];
    char phone[16], waybill[16];
    // "13" and then nine zero-padded digits: a draw of 42 gives "13000000042", eleven characters,
    // which fit in phone[16] with the terminator.
    std::snprintf(phone, sizeof phone, "13%09u", unsigned(rng() % 1000000000));
    // The waybill number is the row index padded to twelve digits, so i = 7 gives "000000000007"
    // and every row's number differs.
    std::snprintf(waybill, sizeof waybill, "%012d", i);
    // The elements of a braced list are evaluated left to right, so the rng() draws happen in a
    // fixed order. Only rows whose index is a multiple of 4 get "工作日送达" in the last column; the
    // rest leave it empty.
    std::vector<jet::Value> v = {
        jet::Value::text(std::string(surnames[rng() % 10]) + given[rng() % 10]), jet::Value::text(city),
        jet::Value::text(city + "市贸易有限公司"), jet::Value::text("310012"),
        jet::Value::text(city + "市人民路" + std::to_string(rng() % 999) + "号" + std::to_string(rng() % 30) + "栋"),
        jet::Value::text(phone), jet::Value::text("0571-88886666"), jet::Value::text("衣服"), jet::Value::text("1"),
        jet::Value::text(waybill), jet::Value::text(i % 4 ? "" : "工作日送达")};
    db->append("inr", v);
  }
  db->commit();
}

// Inserts commas every three digits counting from the right. For 100000, s is "100000" and i
// starts at 3, giving "100,000"; the next i is 0, which ends the loop.
std::string count(int n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "window-bench").string();
  const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
  const bool million = rows >= 1000000;
  std::filesystem::create_directories(folder);
  std::string path = folder + "/data.mdb";
  // An existing data.mdb is used as it is, whatever its row count, so it must hold ROWS recipients
  // or the check on the batch window ends the run with 2.
  if (!std::filesystem::exists(path)) {
    makeDatabase(path, rows);
    // A shop's file at start has not just been written: let the new one
    // settle as a day-old file is (see records/core/SharedTables.h).  Then
    // measure in a fresh process, as the program starts, not in this one
    // whose heap still holds what writing the file took.
    std::this_thread::sleep_for(waybill::SharedTables::kSettled + std::chrono::milliseconds(500));
    ::execv("/proc/self/exe", argv);
    // Reached only if execv returned, which means it failed. The restarted process finds the file
    // and goes straight to measuring.
    std::perror("window_bench: cannot start again");
    return 2;
  }
  const std::string n = count(rows);

  // From here on it is what the program does at start.
  QElapsedTimer startUp;
  // Started before QApplication is built, so the start time includes constructing the application
  // and opening the file.
  startUp.start();
  QApplication app(argc, argv);
  report::installFontSubstitutions();
  ui::ScriptedDialogs dialogs;
  QString error;
  const double beforeOpen = double(startUp.nsecsElapsed()) / 1e6;
  auto store = waybill::openDatabaseFile(QString::fromStdString(path), error);
  // The opening time is taken from the same timer as a difference, so it is part of the start
  // time, not added to it.
  const double opening = double(startUp.nsecsElapsed()) / 1e6 - beforeOpen;
  if (!store) {
    std::printf("cannot open %s: %s\n", path.c_str(), error.toStdString().c_str());
    return 2;
  }
  waybill::Environment env;
  env.programPath = QString::fromStdString(folder + "/waybill");
  waybill::TMainForm window(*store, dialogs, env);
  window.show();
  // The events are processed and the window is repainted before elapsed() is read, so the start
  // time covers the first full draw.
  QApplication::processEvents();
  window.repaint();
  bench::row("start until the main window is shown and drawn, " + n + " recipients", startUp.elapsed(), "ms",
             million ? 600 : 1000, bench::Better::kLower, 0);
  bench::row("of which opening data.mdb and reading its tables", opening, "ms", std::nullopt, bench::Better::kLower, 0);
  bench::row("resident memory with the main window open, " + n + " recipients", bench::residentMb(), "MB",
             million ? 400 : 120, bench::Better::kLower, 0);

  auto* grid = window.findChild<waybill::RecordGrid*>("DBGridEh2");
  auto* refresh = window.findChild<QPushButton*>("SpeedButton20");
  auto* find = window.findChild<QPushButton*>("SpeedButton19");
  auto* name = window.findChild<QLineEdit*>("Edit20");
  // Runs `action` seven times. Each run is followed by a direct repaint of the grid's viewport and
  // an event pass, and the middle value of the sorted times (times[3]) is returned.
  auto timed = [&](auto&& action) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer t;
      t.start();
      action();
      grid->viewport()->repaint();
      QApplication::processEvents();
      times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  bench::row("\"刷新\" until the grid is drawn again (median of 7)", timed([&] { refresh->click(); }), "ms",
             million ? 300 : 100);
  bench::row("a search by name until the grid is drawn (median of 7)", timed([&] {
               name->setText("秀英");
               find->click();
             }),
             "ms", 100);
  // After the search the list is refreshed again, so the scroll below spans all rows rather than
  // the search's matches.
  refresh->click();
  QScrollBar* bar = grid->verticalScrollBar();
  QElapsedTimer t;
  t.start();
  int steps = 0;
  // The step is maximum/300 + 1, so at most 300 steps cover the range. With a maximum of 1,000,000
  // the step is 3,334, and the 300 steps end before v reaches the maximum.
  for (int v = 0; v < bar->maximum() && steps < 300; v += bar->maximum() / 300 + 1, ++steps) {
    bar->setValue(v);
    grid->viewport()->repaint();
  }
  bench::row("one scroll step across the list, redrawn (mean of 300)", double(t.nsecsElapsed()) / 1e6 / steps, "ms", 16);

  // The batch window reads its own snapshot when first opened.
  waybill::PrintWindow* batch = window.TPdForm();
  // Replaced by show(), so open() returns without waiting for the dialog to close and the time can
  // be read.
  batch->runModal = [](QDialog* d) { d->show(); };
  t.restart();
  batch->open(QStringLiteral("EMS快递单模板"), 9, 592);
  QApplication::processEvents();
  batch->repaint();
  const double batchOpening = double(t.nsecsElapsed()) / 1e6;
  if (batch->recipients()->rowCount() != rows) {
    std::printf("the batch window holds %d rows, not %d\n", batch->recipients()->rowCount(), rows);
    return 2;
  }
  bench::row("opening the batch window TPdForm until drawn", batchOpening, "ms", 400, bench::Better::kLower, 0);
  bench::row("resident memory with the batch window open too", bench::residentMb(), "MB", std::nullopt, bench::Better::kLower, 0);
  return bench::exitCode();
}
