// The print journal of a busy shop: SHEETS sheets (100,000 unless given) in
// batches of 300, each with every value it printed.  Measures journalling
// a sheet, opening "打印记录" over the whole journal until its list is
// drawn, narrowing it by a name, and resident memory with it open.
// Usage: journal_bench [FOLDER [SHEETS]]  (QT_QPA_PLATFORM=offscreen)
// FOLDER keeps the journal between runs (made anew each run).
// journal_server_bench, built from this file with ON_SERVER, measures the
// same on a throw-away local server started as the tests start theirs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>
#include <random>

#include "bench/Measure.h"
#include "printing/journal/JournalWindow.h"
#include "sheets/PrintJournal.h"
#include "platform/ui/Dialogs.h"
#ifdef ON_SERVER
#include "sheets/server/ServerJournal.h"
#include "tests/support/PgCluster.h"
#endif

using namespace waybill;

namespace {

// A recipient as the shops' lists hold them: about 30 characters of address.
JournalPage sheet(std::mt19937& rng, int i) {
  static const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
  static const char* given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军"};
  static const char* cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "南京"};
  const QString city = QString::fromUtf8(cities[rng() % 8]);
  JournalPage p;
  p.table = QStringLiteral("inr");
  p.rowKey = RowKey(i + 1);
  p.row = i % 300;
  p.name = QString::fromUtf8(surnames[rng() % 10]) + QString::fromUtf8(given[rng() % 10]);
  p.mobile = QStringLiteral("13%1").arg(unsigned(rng() % 1000000000), 9, 10, QLatin1Char('0'));
  p.waybillNo = QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0'));
  p.address = QStringLiteral("%1市人民路%2号%3栋%4单元").arg(city).arg(rng() % 999).arg(rng() % 30).arg(rng() % 6);
  p.recipient = {{"姓名", p.name},      {"城市", city},           {"收件单位", city + "市贸易有限公司"},
                 {"邮编", "310012"},    {"地址", p.address},      {"手机", p.mobile},
                 {"电话", "0571-88886666"}, {"内件品名", "衣服"}, {"数量", "1"},
                 {"运单号", p.waybillNo}, {"备注", i % 4 ? "" : "工作日送达"}};
  p.sender = {{"姓名", "晨帆网店"}, {"地址", "广州市天河区体育西路1号"}, {"手机", "13600001111"}};
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath("journal-bench");
  const int sheets = argc > 2 ? std::atoi(argv[2]) : 100000;
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QString error;
#ifdef ON_SERVER
  testpg::Cluster cluster;
  if (!cluster.ok()) {
    std::fprintf(stderr, "%s\n", cluster.why().c_str());
    return 2;
  }
  auto journal = server::openServerJournal(QString::fromStdString(cluster.uri(cluster.newDatabase())), error);
#else
  auto journal = PrintJournal::open(QDir(folder).filePath("print-journal.sqlite"), error);
#endif
  if (!journal) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  const std::string n = QLocale(QLocale::English).toString(sheets).toStdString();

  std::mt19937 rng(1);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < sheets;) {
    const qint64 job = journal->beginJob({"TPdForm", 9, "CUPS-PDF", true});
    for (int page = 1; page <= 300 && i < sheets; ++page, ++i) journal->addPage(job, page, sheet(rng, i));
    journal->endJob(job, 0, QString::fromLatin1(kJobCompleted));
  }
  const double perSheetUs = double(t.nsecsElapsed()) / 1000.0 / sheets;
  bench::row("journalling one sheet with all its values (mean over " + n + ")", perSheetUs, "µs", 100.0,
             bench::Better::kLower, 1);
#ifndef ON_SERVER
  bench::fact("size of the journal file", QStringLiteral("%1 MB").arg(QFileInfo(journal->path()).size() / 1048576.0, 0, 'f', 1).toStdString());
#endif

  ui::ScriptedDialogs dialogs;
  JournalWindow window([&] { return journal.get(); }, dialogs, {});
  window.runModal = [](QDialog* d) { d->show(); };
  t.restart();
  window.open();
  window.table()->viewport()->repaint();
  bench::row("opening \"打印记录\" over " + n + " sheets until the list is drawn", t.nsecsElapsed() / 1e6, "ms", 1000.0,
             bench::Better::kLower, 0);
  bench::fact("sheets listed", std::to_string(window.model()->rowCount()));
  bench::row("resident memory with \"打印记录\" open", bench::residentMb(), "MB", 150.0, bench::Better::kLower, 0);

  window.findChild<QLineEdit*>("nameEdit")->setText(QStringLiteral("王芳"));
  t.restart();
  window.refresh();
  window.table()->viewport()->repaint();
  bench::row("narrowing the list to a name until it is drawn", t.nsecsElapsed() / 1e6, "ms", 300.0,
             bench::Better::kLower, 0);
  bench::fact("sheets of that name", std::to_string(window.model()->rowCount()));
  return bench::exitCode();
}
