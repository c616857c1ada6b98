// The store on a PostgreSQL server with ROWS recipients (1,000,000 unless
// given), on a throw-away local server this benchmark starts itself (initdb
// in a temporary folder, a Unix socket only, stopped after):
//   - copy-to-server of data.mdb's tables;
//   - the main window's start over the server against its start over the
//     same rows in data.mdb, each a fresh process, in the same run;
//   - a search by 姓名 and by 手机 until the grid is drawn again, and the
//     plan the server chose for it;
//   - the time from an append at another connection until the main
//     window's set shows the row.
// Usage: server_bench [FOLDER [ROWS]]  (QT_QPA_PLATFORM=offscreen)
// FOLDER keeps data.mdb between runs (made when missing).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "app/MainUnit.h"
#include "bench/Measure.h"
#include "bench/Recipients.h"
#include "platform/report/Fonts.h"
#include "records/core/SharedTables.h"
#include "records/jetfile/JetBackend.h"
#include "records/jetfile/JetSchema.h"
#include "records/pages/RecordGrid.h"
#include "records/server/PgBackend.h"
#include "records/server/PgConnection.h"
#include "tests/support/PgCluster.h"

namespace {

// The needles of the searches: a full name of four characters, as a clerk
// types one, and eight digits of one recipient's mobile number.
const QString kNameNeedle = QStringLiteral("欧阳秀英");

std::string phoneNeedle(const std::string& phone) { return phone.substr(3, 8); }

void makeDatabase(const std::string& path, int rows, std::string& somePhone) {
  std::filesystem::remove(path);
  jet::Database::create(path, waybill::kDatabasePassword, waybill::databaseSchema());
  auto db = std::move(jet::Database::open(path, waybill::kDatabasePassword)).value();
  std::mt19937 rng(26);
  db->begin();
  std::vector<jet::Value> values;
  for (int i = 0; i < rows; ++i) {
    const std::vector<std::string> r = bench::recipient(rng, i);
    values.clear();
    for (const std::string& v : r) values.push_back(jet::Value::text(v));
    db->append("inr", values);
    if (i == rows / 2) somePhone = r[5];
  }
  db->commit();
}

std::string count(int n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The plan the server makes for the search of `column`, its scan nodes only.
std::string planOf(const QString& uri, const std::string& column, const std::string& needle) {
  waybill::StorageError error;
  auto db = waybill::server::PgConnection::open(uri, error);
  if (!db) return "no connection: " + error.message.toStdString();
  auto r = db->run("EXPLAIN SELECT waybill_key FROM inr WHERE " + waybill::server::identifier(column) + " ILIKE $1",
                   {"%" + needle + "%"}, error);
  if (!r) return "no plan: " + error.message.toStdString();
  std::string scans;
  for (int i = 0; i < PQntuples(r->get()); ++i) {
    std::string line = PQgetvalue(r->get(), i, 0);
    if (line.find("Scan") == std::string::npos) continue;
    line.erase(0, line.find_first_not_of(" ->"));
    line.erase(std::min(line.find("  ("), line.size()));
    scans += (scans.empty() ? "" : "; ") + line;
  }
  return scans;
}

// One start of the program in this (fresh) process, over data.mdb or over
// the server: prints "start MS opening MS"; over the server it then times
// the searches and how soon another connection's append is shown.
int startOnce(const std::string& kind, const QString& where, const std::string& phone, int argc, char** argv) {
  QElapsedTimer startUp;
  startUp.start();
  QApplication app(argc, argv);
  report::installFontSubstitutions();
  ui::ScriptedDialogs dialogs;
  const double beforeOpen = double(startUp.nsecsElapsed()) / 1e6;
  std::unique_ptr<waybill::RecordStore> store;
  QString error;
  if (kind == "file") {
    store = waybill::openDatabaseFile(where, error);
  } else {
    waybill::StorageError e;
    store = waybill::RecordStore::open(std::make_shared<waybill::server::PgBackend>(where), e);
    error = e.message;
  }
  const double opening = double(startUp.nsecsElapsed()) / 1e6 - beforeOpen;
  if (!store) {
    std::printf("cannot open %s: %s\n", where.toStdString().c_str(), error.toStdString().c_str());
    return 2;
  }
  waybill::Environment env;
  env.programPath = QDir::temp().filePath(QStringLiteral("waybill"));
  waybill::TMainForm window(*store, dialogs, env);
  window.show();
  QApplication::processEvents();
  window.repaint();
  std::printf("start %.1f opening %.1f\n", double(startUp.nsecsElapsed()) / 1e6, opening);
  std::fflush(stdout);
  if (kind == "file") return 0;

  auto* grid = window.findChild<waybill::RecordGrid*>("DBGridEh2");
  waybill::RecordSet* recipients = store->ADOQuery2();
  auto search = [&](const QString& column, const QString& needle, int& found) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer t;
      t.start();
      if (auto e = recipients->requery(waybill::Query::containing(QStringLiteral("inr"), column, needle))) {
        std::printf("search failed: %s\n", e->toStdString().c_str());
        return -1.0;
      }
      grid->viewport()->repaint();
      QApplication::processEvents();
      times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    found = recipients->rowCount();
    return median(times);
  };
  int byName = 0, byPhone = 0;
  const double name = search(QStringLiteral("姓名"), kNameNeedle, byName);
  const double mobile = search(QStringLiteral("手机"), QString::fromStdString(phoneNeedle(phone)), byPhone);
  std::printf("search-name %.2f %d\nsearch-phone %.2f %d\n", name, byName, mobile, byPhone);
  std::fflush(stdout);
  if (auto e = recipients->requery(waybill::Query::all(QStringLiteral("inr")))) {
    std::printf("cannot read all again: %s\n", e->toStdString().c_str());
    return 2;
  }

  // Another computer: a connection of its own appends one recipient; the
  // time runs until this window's set holds it and the grid is drawn.
  waybill::StorageError e;
  std::unique_ptr<waybill::RecordStorage> other = waybill::server::PgBackend(where).open(waybill::StorageAccess::kReadWrite, e);
  if (!other) {
    std::printf("no second connection: %s\n", e.message.toStdString().c_str());
    return 2;
  }
  QTimer tick;  // wakes the loop below while it waits for the notification
  tick.start(2);
  std::vector<double> shown;
  for (int i = 0; i < 20; ++i) {
    // Settle between rounds, as a shop's changes come seconds apart.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int before = recipients->rowCount();
    std::vector<QString> row(11, QStringLiteral("同步%1").arg(i));
    waybill::RowKey key = 0;
    QElapsedTimer t;
    t.start();
    if (auto failed = other->append(QStringLiteral("inr"), row, key)) {
      std::printf("append failed: %s\n", failed->toStdString().c_str());
      return 2;
    }
    while (recipients->rowCount() == before && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    grid->viewport()->repaint();
    if (recipients->rowCount() != before + 1 || recipients->rowKey(recipients->rowCount() - 1) != key) {
      std::printf("the other connection's row was not shown (%d rows, were %d)\n", recipients->rowCount(), before);
      return 2;
    }
    shown.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("shown %.1f %.1f\n", median(shown), *std::max_element(shown.begin(), shown.end()));
  return 0;
}

// Runs this program again as one start; its printed words by name.
std::map<std::string, std::vector<double>> startFresh(const char* self, const std::string& kind, const QString& where,
                                                      const std::string& phone) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QString::fromUtf8(self), {QStringLiteral("--start"), QString::fromStdString(kind), where, QString::fromStdString(phone)});
  p.waitForFinished(600000);
  std::map<std::string, std::vector<double>> out;
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  if (p.exitCode() != 0) {
    std::printf("%s start failed: %s\n", kind.c_str(), text.toStdString().c_str());
    std::exit(2);
  }
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    const QStringList words = line.split(' ');
    for (int i = 0; i + 1 < words.size(); i += 2)
      out[words[i].toStdString()].push_back(words[i + 1].toDouble());
    if (words.size() == 3) out[words[0].toStdString()].push_back(words[2].toDouble());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--start") return startOnce(argv[2], QString::fromUtf8(argv[3]), argv[4], 1, argv);
  std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "server-bench").string();
  const int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const std::string n = count(rows);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/data.mdb", phoneFile = folder + "/phone";
  std::string phone;
  if (!std::filesystem::exists(path) || !std::filesystem::exists(phoneFile)) {
    makeDatabase(path, rows, phone);
    std::ofstream(phoneFile) << phone;
    // A shop's file at start has not just been written (records/core/SharedTables.h).
    std::this_thread::sleep_for(waybill::SharedTables::kSettled + std::chrono::milliseconds(500));
  }
  std::ifstream(phoneFile) >> phone;

  testpg::Cluster cluster;
  if (!cluster.ok()) {
    std::printf("no server: %s\n", cluster.why().c_str());
    return 2;
  }
  const std::string database = cluster.newDatabase();
  const QString uri = QString::fromStdString(cluster.uri(database));

  QElapsedTimer t;
  t.start();
  std::vector<waybill::server::CopyCount> counts;
  if (auto e = waybill::server::copyToServer(QString::fromStdString(path), uri, counts)) {
    std::printf("copy-to-server failed: %s\n", e->message.toStdString().c_str());
    return 2;
  }
  bench::row("copy-to-server of " + n + " recipients (data.mdb to an empty server, one transaction)",
             double(t.nsecsElapsed()) / 1e9, "s", 15, bench::Better::kLower, 1);
  // What the server has after the copy, as a shop's server has it after a
  // day: its statistics gathered.
  if (std::string e = cluster.sql(database, "VACUUM ANALYZE"); !e.empty())
    std::printf("VACUUM failed: %s\n", e.c_str());

  // Starts alternate, three of each, so that neither has the warmer machine.
  std::vector<double> fileStarts, serverStarts, fileOpen, serverOpen;
  std::map<std::string, std::vector<double>> last;
  for (int i = 0; i < 3; ++i) {
    auto f = startFresh(argv[0], "file", QString::fromStdString(path), phone);
    fileStarts.push_back(f["start"].at(0));
    fileOpen.push_back(f["opening"].at(0));
    auto s = startFresh(argv[0], "server", uri, phone);
    serverStarts.push_back(s["start"].at(0));
    serverOpen.push_back(s["opening"].at(0));
    for (auto& [k, v] : s) last[k].insert(last[k].end(), v.begin(), v.end());
  }
  const double fileStart = median(fileStarts), serverStart = median(serverStarts);
  bench::row("start until the main window is drawn, " + n + " recipients in data.mdb (median of 3)", fileStart, "ms",
             std::nullopt, bench::Better::kLower, 0);
  bench::row("of which opening data.mdb and reading its tables", median(fileOpen), "ms", std::nullopt, bench::Better::kLower, 0);
  bench::row("start until the main window is drawn, " + n + " recipients on the server (median of 3)", serverStart, "ms",
             std::nullopt, bench::Better::kLower, 0);
  bench::row("of which connecting and reading the tables", median(serverOpen), "ms", std::nullopt, bench::Better::kLower, 0);
  bench::row("the server's start over data.mdb's", serverStart / fileStart, "×", 2, bench::Better::kLower, 2);

  // Each search: the median of the three processes' medians of 7.
  auto searchRow = [&](const std::string& what, const std::string& key, const std::string& plan) {
    const std::vector<double>& v = last[key];  // time, found, time, found, ...
    std::vector<double> times;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) times.push_back(v[i]);
    bench::row(what + " until the grid is drawn (median of 7)", median(times), "ms", 100, bench::Better::kLower, 1);
    bench::fact("rows it found", count(int(v.at(1))));
    bench::fact("the server's plan for it", plan.empty() ? "(none)" : plan);
  };
  searchRow("a search by 姓名 for \"" + kNameNeedle.toStdString() + "\" over " + n, "search-name",
            planOf(uri, "姓名", kNameNeedle.toStdString()));
  searchRow("a search by 手机 for 8 digits over " + n, "search-phone", planOf(uri, "手机", phoneNeedle(phone)));
  std::vector<double> shown;
  for (std::size_t i = 0; i < last["shown"].size(); i += 2) shown.push_back(last["shown"][i]);
  bench::row("an append at another connection until this window's set shows it (median of 20)", median(shown), "ms",
             1000, bench::Better::kLower, 0);
  return bench::exitCode();
}
