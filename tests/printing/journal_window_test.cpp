// The window "打印记录" over a real journal in a temporary data folder: the
// list newest first, its filters, the export read back by xlrd, the notice
// of a damaged journal, and reprints read back by poppler, which must put
// every word where the first print put it.
#include <sqlite3.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "platform/report/Output.h"
#include "sheets/windows/JournaledPrint.h"
#include "sheets/RecordSetSource.h"
#include "printing/journal/JournalWindow.h"
#include "records/core/Schema.h"
#include "templates/TemplateLibrary.h"
#include "sheets/server/ServerJournal.h"
#include "tests/gui/GuiFixture.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PdfTools.h"
#include "sheets/ThermalLabel.h"

using namespace guitest;
using namespace waybill;

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so 0.2 mm is 0.2 × 72 / 25.4 ≈ 0.567 pt. Two
// words whose corners differ by no more than this count as drawn in the same place.
constexpr double kTolerancePt = 0.2 * 72 / 25.4;  // 0.2 mm

// Letters only: poppler gives no text for some digits of the CJK face.
Row senderRow() {
  Row r;
  // Each sender cell is "S", a letter for its column, then "q": column 0 gives "Saq" and column 1
  // "Sbq". Every value differs, so a misplaced field shows up as a different word.
  for (size_t c = 0; c < senderColumns().size(); ++c) r.push_back(std::string("S") + char('a' + c) + "q");
  return r;
}
Row recipientRow(int k) {
  Row r;
  // Recipient k takes the letter 'k' + k at its end, so the first column of recipients 0, 1 and 2
  // reads "Rak", "Ral" and "Ram". Those are the names the reprint tests look for on each page.
  for (size_t c = 0; c < recipientColumns().size(); ++c) r.push_back(std::string("R") + char('a' + c) + char('k' + k));
  return r;
}

JournalValues valuesOf(const std::vector<std::string>& columns, const Row& row) {
  // Pairs each column name with the cell at the same index. The row needs at least as many cells
  // as there are columns.
  JournalValues v;
  for (size_t c = 0; c < columns.size(); ++c)
    v.emplace_back(QString::fromStdString(columns[c]), QString::fromStdString(row[c]));
  return v;
}

// A sheet as a print window journals it: the row, its four columns of the
// list, and every value of both rows.
JournalPage sheetOf(const Row& recipient, const JournalValues& sender, int row) {
  JournalPage p;
  p.table = QString::fromUtf8(kRecipientTable);
  p.row = row;
  auto column = [&](const char* name) {
    const auto& cols = recipientColumns();
    // Finds the column by its name in recipientColumns and reads the cell at that index, so the
    // four listed fields follow wherever the schema puts them.
    return QString::fromStdString(recipient[size_t(std::find(cols.begin(), cols.end(), name) - cols.begin())]);
  };
  p.name = column("姓名");
  p.mobile = column("手机");
  p.waybillNo = column("运单号");
  p.address = column("地址");
  // Keeps the recipient's full values beside the four listed ones. The main-window reprint test
  // compares these with what the journal returns.
  p.recipient = valuesOf(recipientColumns(), recipient);
  p.sender = sender;
  return p;
}
JournalPage sheet(const char* name, const char* waybillNo) {
  // Starts from an empty row of the schema's width. Indices 0, 4, 5 and 9 hold 姓名, 地址, 手机 and 运单号,
  // as the name, address, mobile and waybill cells listed by the first test show.
  Row r(recipientColumns().size());
  r[0] = name;
  r[4] = std::string("地址 ") + name;
  r[5] = "13800000000";
  r[9] = waybillNo;
  return sheetOf(r, {}, 0);
}

// The journal stamps its sheets with the clock; a test moves a job to the
// day it needs by changing the file, as another program could: the job
// begins at `when`, and its sheet k is drawn k - 1 seconds later.
void backdate(const QString& path, qint64 job, const QDateTime& when) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  // Times are milliseconds since the epoch. For a job at 09:30, page 3 gets 09:30 + 2 × 1000 ms,
  // which the list shows as 09:30:02.
  const QByteArray sql = QStringLiteral("UPDATE jobs SET began = %1 WHERE id = %2;"
                                        "UPDATE pages SET drawn = %1 + (page - 1) * 1000 WHERE job = %2;")
                             .arg(when.toMSecsSinceEpoch())
                             .arg(job)
                             .toUtf8();
  char* error = nullptr;
  // sqlite3_exec sets error only when a statement fails. Its text goes with the failed
  // expectation, and it is freed either way, since sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

qint64 journalJob(PrintJournal& journal, const JournalJob& where, const std::vector<JournalPage>& pages,
                  const char* result = kJobCompleted) {
  // The job is begun first because pages are added under its id. A non-positive id means the
  // journal did not record the job.
  const qint64 job = journal.beginJob(where);
  EXPECT_GT(job, 0);
  // Pages are numbered from 1 in the order given. These are the numbers the list shows under 第几张.
  for (size_t i = 0; i < pages.size(); ++i) journal.addPage(job, int(i + 1), pages[i]);
  // Closes the job with the given result, which is completed unless the caller says otherwise.
  journal.endJob(job, 0, QString::fromLatin1(result));
  return job;
}

// A reprint's jobs written to PDF files one after the other, each sheet
// reported as drawn, as the printer's path reports them.
std::function<JournalWindow::Output(const QString&)> pdfOutputs(const QString& folder, QStringList* written) {
  // Ignores the printer name the window passes. Each call makes a new output for the next file.
  return [folder, written](const QString&) {
    JournalWindow::Output o;
    // The number comes from the files written so far, so the first reprint goes to reprint-1.pdf
    // and the second to reprint-2.pdf. The path is recorded before printing, so a test can find
    // it.
    o.destination = QDir(folder).filePath(QStringLiteral("reprint-%1.pdf").arg(written->size() + 1));
    o.toPrinter = false;
    written->append(o.destination);
    o.print = [path = o.destination](const report::Report& r, const report::PrintJob& job,
                                     const report::Progress& progress) {
      report::PrintOutcome out;
      out.printer = path;
      out.error = report::writePdf(r, path, progress);
      // Only a written file reports its sheets. Each band is reported as drawn, with pagesSent
      // counting 1, 2, …, so the journal learns of the reprint's sheets as it would from a
      // printer.
      if (out.error.isEmpty())
        for (int band = 0; band < r.bandCount(); ++band) job.pageDrawn(band, ++out.pagesSent);
      return out;
    };
    return o;
  };
}

std::vector<pdftools::Word> wordsOn(const std::vector<pdftools::Word>& all, int page) {
  std::vector<pdftools::Word> out;
  for (const pdftools::Word& w : all)
    if (w.page == page) out.push_back(w);
  return out;
}

// Page `pageA` of `a` and page `pageB` of `b` carry the same words at the
// same places.
void expectSameSheet(const QString& a, int pageA, const QString& b, int pageB) {
  const auto first = wordsOn(pdftools::words(a), pageA), second = wordsOn(pdftools::words(b), pageB);
  // An empty page would make the loop below pass with nothing compared, so the first page must
  // carry words.
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size()) << "page " << pageA << " and " << pageB;
  // The words are compared in the order pdftools lists them. Equal text at each index, with
  // top-left corners within the tolerance, means both pages carry the same sheet.
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].text, second[i].text);
    EXPECT_NEAR(first[i].xMin, second[i].xMin, kTolerancePt) << first[i].text.toStdString();
    EXPECT_NEAR(first[i].yMin, second[i].yMin, kTolerancePt) << first[i].text.toStdString();
  }
}

bool pageHas(const QString& pdf, int page, const std::string& word) {
  // Matches a whole word exactly, on the given page only.
  for (const pdftools::Word& w : wordsOn(pdftools::words(pdf), page))
    if (w.text.toStdString() == word) return true;
  return false;
}

void clickRows(QTableView* table, std::initializer_list<int> rows) {
  // Clears the selection, then Ctrl-clicks the centre of each row's first cell. The selection ends
  // up as exactly the rows given, added one by one.
  table->clearSelection();
  for (int row : rows)
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(table->model()->index(row, 0)).center());
}

QStringList columnTexts(const JournalWindow& w, JournalColumn c) {
  QStringList out;
  // Reads each row's display text in column c, so the result is what the table shows, not the
  // stored value.
  for (int r = 0; r < w.model()->rowCount(); ++r) out << w.model()->index(r, int(c)).data().toString();
  return out;
}

// The data folder of a test: a journal of its own, never the user's.
class TemporaryDataHome {
 public:
  // Saves the old value before pointing XDG_DATA_HOME at the folder. The saved value is null if
  // the variable was unset. Resetting the shared journal makes the next PrintJournal::shared()
  // open under the new folder, instead of reusing a journal opened earlier.
  explicit TemporaryDataHome(const QString& folder) : saved_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    PrintJournal::resetShared();
  }
  ~TemporaryDataHome() {
    // The shared journal is dropped before the variable is restored, so nothing opened in the test
    // folder outlives it. A null saved value means the variable was unset, so it is unset again.
    PrintJournal::resetShared();
    if (saved_.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", saved_);
  }

 private:
  QByteArray saved_;
};

class JournalWindowTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so home has already redirected XDG_DATA_HOME when the
  // journal opens at its default path.
  void SetUp() override {
    QString error;
    journal = PrintJournal::open(PrintJournal::defaultPath(), error);
    ASSERT_TRUE(journal) << error.toStdString();
  }
  void makeWindow(JournalWindow::SettingsOf settingsOf = {}) {
    // The window calls the getter each time it needs the journal. It therefore sees whichever
    // journal the member holds, including one a test puts there before making the window.
    window = std::make_unique<JournalWindow>([this] { return journal.get(); }, dialogs, std::move(settingsOf));
    // Showing the dialog instead of running it modally lets open() return, so the test can go on
    // driving the window.
    window->runModal = [](QDialog* d) { d->show(); };
  }
  // Three jobs on two days: template 1 from TDdForm, template 9 from
  // TPdForm, and labels from TPrdForm; names and waybill numbers with the
  // characters to which LIKE and regular expressions give a meaning.
  void fill() {
    const qint64 a = journalJob(*journal, {"TDdForm", 1, "HP-LaserJet", true},
                                {sheet("张三", "EMS001"), sheet("李四", "EMS002")}, kJobAborted);
    // Marks one sheet of the aborted job as done. 张三, page 1, then reads 已完成 and 李四, page 2, reads
    // 已中止: the last two results the first test checks.
    journal->updateResult(a, QString::fromLatin1(kJobAborted), 1);
    const qint64 b = journalJob(*journal, {"TPdForm", 9, "/home/shop/顺丰.pdf", false},
                                {sheet("王_五", "SF_01"), sheet("王某五", "SF%02"), sheet("赵%六", "SFX03")},
                                kJobCancelled);
    // The label job has template 0 and is left pending. Opening the window therefore asks the
    // queue about it.
    const qint64 c = journalJob(*journal, {"TPrdForm", 0, "Zebra", true}, {sheet("A.B", "LB.1"), sheet("AxB", "LBX1")},
                                kJobPending);
    // Backdating after all three jobs are written fixes their days: two jobs on 5 December and one
    // on 1 December. The label job starts latest, so its sheets list first.
    backdate(journal->path(), a, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    backdate(journal->path(), b, QDateTime(QDate(2026, 12, 5), QTime(9, 30)));
    backdate(journal->path(), c, QDateTime(QDate(2026, 12, 5), QTime(15, 0)));
  }

  // Members are built in order, so dir exists before home uses its path. They are destroyed in
  // reverse: window, journal, then home resets the shared journal and restores the variable, and
  // dir is removed last.
  QTemporaryDir dir;
  TemporaryDataHome home{dir.filePath("xdg")};
  ui::ScriptedDialogs dialogs;
  std::unique_ptr<PrintJournal> journal;
  std::unique_ptr<JournalWindow> window;
};

}  // namespace

TEST_F(JournalWindowTest, ListsEverySheetNewestFirstAndAsksTheQueueAboutPendingJobsOnOpening) {
  fill();
  makeWindow();
  // The tester checks the model's indices and signals through the refresh and open below. In
  // Warning mode a breach is logged instead of stopping the test.
  QAbstractItemModelTester tester(window->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  // A refresh alone does not ask the queue, so the pending label job still reads 等待中.
  window->refresh();
  const QStringList all = {"AxB", "A.B", "赵%六", "王某五", "王_五", "李四", "张三"};
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), all);
  EXPECT_EQ(columnTexts(*window, JournalColumn::kResult)[0], "等待中");
  // Opening asks the queue about pending jobs. The label job had no queue number, so its result
  // becomes 未知.
  window->open();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "打印记录");
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), all);
  QStringList titles;
  for (int c = 0; c < kJournalColumns; ++c) titles << window->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles,
            QStringList({"时间", "窗口/模板", "打印机或文件", "电脑", "第几张", "姓名", "手机", "运单号", "地址", "结果"}));
  // One computer's journal offers no choice of computer.
  EXPECT_FALSE(window->findChild<QComboBox*>("computerCombo")->isVisible());
  const QString here = PrintJournal::thisComputer();
  auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < kJournalColumns; ++c) cells << window->model()->index(r, c).data().toString();
    return cells;
  };
  // The label job had no number in the queue: nothing more can be learnt
  // of it.  Of the aborted job, the sheet the printer finished is done.
  EXPECT_EQ(row(0), QStringList({"2026-12-05 15:00:01", "热敏快递单模板（批量）", "Zebra", here, "2", "AxB",
                                 "13800000000", "LBX1", "地址 AxB", "未知"}));
  // Row 0 was AxB, page 2 of the label job, drawn one second after 15:00. Row 2 is 赵%六, page 3 of
  // job b, drawn two seconds after 09:30.
  EXPECT_EQ(row(2), QStringList({"2026-12-05 09:30:02", "顺丰快递单模板 模板二（批量）", "/home/shop/顺丰.pdf", here, "3",
                                 "赵%六", "13800000000", "SFX03", "地址 赵%六", "已取消"}));
  EXPECT_EQ(row(5)[1], "EMS快递单模板（单张）");
  // The last two rows are job a, oldest: 李四, the unfinished page 2, then 张三, the finished page 1.
  EXPECT_EQ(columnTexts(*window, JournalColumn::kResult).mid(5), QStringList({"已中止", "已完成"}));
  EXPECT_EQ(window->findChild<QLabel*>("countLabel")->text(), "共 7 张");
  // The template filter offers the templates listed.
  auto* templates = window->findChild<QComboBox*>("templateCombo");
  QStringList offered;
  for (int i = 0; i < templates->count(); ++i) offered << templates->itemText(i);
  // 全部 comes first, then the templates of the listed jobs. The label template carries no number
  // before its name.
  EXPECT_EQ(offered, QStringList({"全部", "热敏快递单模板", "1  EMS快递单模板", "9  顺丰快递单模板 模板二"}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(JournalWindowTest, EachFilterNarrowsTheListAndTakesItsTextLiterally) {
  fill();
  makeWindow();
  window->open();
  auto* allDays = window->findChild<QCheckBox*>("allDaysCheck");
  auto* day = window->findChild<QDateEdit*>("dayEdit");
  auto* templates = window->findChild<QComboBox*>("templateCombo");
  auto* name = window->findChild<QLineEdit*>("nameEdit");
  auto* waybillNo = window->findChild<QLineEdit*>("waybillEdit");
  ASSERT_TRUE(allDays && day && templates && name && waybillNo);
  struct Case {
    std::optional<QDate> day;
    std::optional<int> templateNumber;
    const char* name;
    const char* waybillNo;
    QStringList listed;
  } cases[] = {
      {{}, {}, "", "", {"AxB", "A.B", "赵%六", "王某五", "王_五", "李四", "张三"}},
      {QDate(2026, 12, 1), {}, "", "", {"李四", "张三"}},
      {QDate(2026, 12, 5), {}, "", "", {"AxB", "A.B", "赵%六", "王某五", "王_五"}},
      {QDate(2026, 12, 3), {}, "", "", {}},
      {{}, 9, "", "", {"赵%六", "王某五", "王_五"}},
      {{}, 0, "", "", {"AxB", "A.B"}},
      {{}, {}, "王_五", "", {"王_五"}},
      {{}, {}, "_", "", {"王_五"}},
      {{}, {}, "%", "", {"赵%六"}},
      {{}, {}, ".", "", {"A.B"}},
      {{}, {}, "三", "", {"张三"}},
      {{}, {}, "", "SF_", {"王_五"}},
      {{}, {}, "", "%0", {"王某五"}},
      {{}, {}, "", ".", {"A.B"}},
      {QDate(2026, 12, 5), 9, "王", "", {"王某五", "王_五"}},
      {{}, {}, "三", "002", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.day ? c.day->toString("yyyy-MM-dd").toStdString() : "any day") << " / "
                                    << (c.templateNumber ? std::to_string(*c.templateNumber) : "any template")
                                    << " / '" << c.name << "' / '" << c.waybillNo << "'");
    // With no day, the date edit keeps its last date, but allDays is checked, so that date is
    // ignored.
    if (c.day) day->setDate(*c.day);
    allDays->setChecked(!c.day);
    // An optional holding 0 still has a value, so the case with 0 selects the entry whose data is
    // 0, the label template, not index 0 (全部). findData gives -1 for a missing entry, which the
    // next line stops.
    templates->setCurrentIndex(c.templateNumber ? templates->findData(*c.templateNumber) : 0);
    ASSERT_GE(templates->currentIndex(), 0);
    name->setText(QString::fromUtf8(c.name));
    waybillNo->setText(QString::fromUtf8(c.waybillNo));
    // One refresh applies every filter together, which the combined cases rely on.
    window->refresh();
    EXPECT_EQ(columnTexts(*window, JournalColumn::kName), c.listed);
    EXPECT_EQ(window->findChild<QLabel*>("countLabel")->text(), QStringLiteral("共 %1 张").arg(c.listed.size()));
  }
  // Typed text filters by itself after a pause.
  allDays->setChecked(true);
  templates->setCurrentIndex(0);
  waybillNo->clear();
  name->clear();
  window->refresh();
  name->setFocus();
  // No refresh follows the typing. The list must change by itself, and qWaitFor polls for up to
  // 5000 ms until it does.
  QTest::keyClicks(name, "A.");
  const QStringList typed = {"A.B"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return columnTexts(*window, JournalColumn::kName) == typed; }, 5000))
      << columnTexts(*window, JournalColumn::kName).join("|").toStdString();
}

TEST_F(JournalWindowTest, ExportWritesTheListedRowsAsTheTableShowsThem) {
  fill();
  makeWindow();
  window->open();
  auto* templates = window->findChild<QComboBox*>("templateCombo");
  // Choosing template 9 narrows the list at once to job b's three sheets.
  templates->setCurrentIndex(templates->findData(9));
  ASSERT_EQ(window->model()->rowCount(), 3);
  // The name has no extension. The export writes 记录.xls, the file read below.
  dialogs.fileNames = {dir.filePath("记录")};
  window->findChild<QToolButton*>("exportButton")->click();
  EXPECT_EQ(dialogs.takeTexts(), QStringList({"打印记录导出成功！"}));
  const QString file = dir.filePath("记录.xls");
  // xlrd reads the file back. The script prints one JSON array: every row's values, followed by
  // every row's cell types.
  const QString dump = pdftools::run(
      "/usr/bin/python3",
      {"-c",
       "import json, sys, xlrd\n"
       "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
       "print(json.dumps([[s.cell(r, c).value for c in range(s.ncols)] for r in range(s.nrows)]"
       " + [[s.cell_type(r, c) for c in range(s.ncols)] for r in range(s.nrows)], ensure_ascii=False))",
       file});
  const QJsonArray read = QJsonDocument::fromJson(dump.toUtf8()).array();
  // A title row and three sheet rows make 4, and their type rows make 4 more.
  ASSERT_EQ(read.size(), 8) << dump.toStdString();  // 4 rows, then their cells' kinds
  QStringList titles;
  for (const QJsonValue& v : read[0].toArray()) titles << v.toString();
  EXPECT_EQ(titles, journalColumnTitles());
  for (int r = 0; r < 3; ++r) {
    QStringList cells;
    for (const QJsonValue& v : read[r + 1].toArray()) cells << v.toString();
    QStringList shown;
    for (int c = 0; c < kJournalColumns; ++c) shown << window->model()->index(r, c).data().toString();
    EXPECT_EQ(cells, shown);
    // In xlrd, cell type 1 is text, so even the mobile and waybill numbers are written as text,
    // exactly as shown.
    for (const QJsonValue& kind : read[4 + r + 1].toArray()) EXPECT_EQ(kind.toInt(), 1) << "every cell is text";
  }
  // A folder where the file would go: the standard error box, no file.
  QDir().mkpath(dir.filePath("folder.xls"));
  dialogs.fileNames = {dir.filePath("folder.xls")};
  window->findChild<QToolButton*>("exportButton")->click();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kStop);
  // The directory is still there: the failed export did not replace it.
  EXPECT_TRUE(QFileInfo(dir.filePath("folder.xls")).isDir());
  // Cancelled: nothing asked, nothing written.
  dialogs.shown.clear();
  // No file name is left in the script, so the save dialog counts as cancelled.
  window->findChild<QToolButton*>("exportButton")->click();
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(JournalWindowTest, ADamagedJournalSetAsideIsToldOnceAndNoJournalListsNothing) {
  // Closes the journal so its file can be overwritten.
  journal.reset();
  QFile damaged(PrintJournal::defaultPath());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // 8192 bytes of 'x' are not an SQLite database, so opening must set the file aside.
  damaged.write(QByteArray(8192, 'x'));
  damaged.close();
  QString error;
  journal = PrintJournal::open(PrintJournal::defaultPath(), error);
  // Opening still yields a journal, now carrying a notice about the damaged file.
  ASSERT_TRUE(journal && journal->notice()) << error.toStdString();
  makeWindow();
  window->open();
  window->hide();
  // The second open of the same window must not repeat the notice.
  window->open();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, *journal->notice());
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kWarning);
  EXPECT_EQ(window->model()->rowCount(), 0);
  // Told by one window, it is not told by the next (nor by a print).
  JournalWindow second([this] { return journal.get(); }, dialogs, {});
  second.runModal = [](QDialog* d) { d->show(); };
  second.open();
  EXPECT_EQ(dialogs.shown.size(), 1u);

  // A getter that returns null stands for a journal that could not be opened at all.
  JournalWindow none([] { return static_cast<PrintJournal*>(nullptr); }, dialogs, {});
  none.runModal = [](QDialog* d) { d->show(); };
  none.open();
  EXPECT_EQ(none.model()->rowCount(), 0);
  EXPECT_TRUE(none.findChild<QLabel*>("countLabel")->text().startsWith("打印记录无法打开"));
  EXPECT_FALSE(none.findChild<QToolButton*>("reprintButton")->isEnabled());
}

// Without a window of its class in the session a sheet reprints in its
// template's own layout; a template gone from the library is refused.
TEST_F(JournalWindowTest, AReprintWithoutItsWindowUsesTheTemplatesOwnLayout) {
  const Row sender = senderRow();
  const std::vector<Row> recipients = {recipientRow(0), recipientRow(1)};
  const WaybillTemplate& t = TemplateLibrary::instance().get(PrintWindowKind::TPedForm, 16);
  // The first print: the report of template 16 at its own layout, a band
  // per recipient.
  struct Rows : report::RecordSource {
    // Gives the report two rows. The report moves the source to each band's row, and the field
    // function reads current to pick that band's recipient.
    bool isOpen() const override { return true; }
    int rowCount() const override { return 2; }
    void moveTo(int row) override { current = row; }
    int current = 0;
  } rows;
  WaybillReport first(t, {}, [&](const FieldSlot& s) {
    // Sender fields always read the one sender row. Recipient fields read the row the report last
    // moved to.
    const Row& row = s.role == Role::kSender ? sender : recipients[size_t(rows.current)];
    const auto& cols = s.role == Role::kSender ? senderColumns() : recipientColumns();
    const auto c = size_t(std::find(cols.begin(), cols.end(), s.column.toStdString()) - cols.begin());
    return WaybillReport::memoLines(s, {}, QString::fromStdString(row[c]));
  });
  first.report().source = &rows;
  const QString original = dir.filePath("original.pdf");
  ASSERT_TRUE(report::writePdf(first.report(), original).isEmpty());
  // Journals the first print with both sheets' full values and the original file as its
  // destination, as a print window would.
  journalJob(*journal, {"TPedForm", 16, original, false},
             {sheetOf(recipients[0], valuesOf(senderColumns(), sender), 0),
              sheetOf(recipients[1], valuesOf(senderColumns(), sender), 1)});
  // This job names template 150; the refusal message below shows it is not in the library.
  journalJob(*journal, {"TPdForm", 150, "HP", true}, {sheet("无模板", "X1")});

  // The settings lookup returns nothing for every window, so a reprint has only the template's own
  // layout to use.
  makeWindow([](const QString&) { return std::nullopt; });
  QStringList written;
  window->output = pdfOutputs(dir.path(), &written);
  window->open();
  // Newest first: row 0 is the template 150 sheet, and rows 1 and 2 are template 16's pages 2 and
  // 1.
  ASSERT_EQ(window->model()->rowCount(), 3);
  // Nothing is selected yet, so reprinting is disabled.
  EXPECT_FALSE(window->findChild<QToolButton*>("reprintButton")->isEnabled());
  clickRows(window->table(), {0});
  window->findChild<QToolButton*>("reprintButton")->click();
  EXPECT_EQ(dialogs.takeTexts(), QStringList({"模板 150 已不在模板库中，无法重新打印."}));
  EXPECT_TRUE(written.isEmpty());

  // Row 2 is recipient 0's sheet, the first page of the original.
  clickRows(window->table(), {2});
  window->findChild<QToolButton*>("reprintButton")->click();
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(pdftools::pageCount(written[0]), 1);
  // Confirms the original's first page holds Rak, so the layout comparison is made against the
  // right sheet.
  ASSERT_TRUE(pageHas(original, 0, "Rak"));
  expectSameSheet(original, 0, written[0], 0);
}

// Through the program: the main window's data menu opens the window, whose
// reprints take the shifts and font the print and label windows hold now.
class JournalFromMainWindow : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Runs after the base SetUp, which provides dir.
    home = std::make_unique<TemporaryDataHome>(dir.filePath("xdg"));
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    // The base tear-down runs first, so the main window is gone before the shared journal is
    // dropped and the variable restored.
    home.reset();
  }
  JournalWindow* openJournal() {
    JournalWindow* w = window->journalWindow();
    w->runModal = [](QDialog* d) { d->show(); };
    // Both hooks are set before the menu action opens the window.
    w->output = pdfOutputs(dir.path(), &written);
    trigger("printJournal");
    return w;
  }
  std::unique_ptr<TemporaryDataHome> home;
  QStringList written;
};

TEST_F(JournalFromMainWindow, TheDataMenuEndsWithThePrintJournal) {
  start();
  QStringList items;
  for (QAction* a : window->menu("PopupMenu3")->actions())
    if (!a->isSeparator()) items << a->objectName() + ":" + a->text();
  EXPECT_EQ(items, QStringList({"N1:数据备份", "N2:数据恢复", "databaseConnection:数据库连接…", "copyToServer:复制到服务器…",
                                "shippingExport:导出发货单", "printJournal:打印记录"}));
  JournalWindow* w = openJournal();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->model()->rowCount(), 0);
  // The shared journal lives under the redirected folder, never in the user's data.
  EXPECT_EQ(PrintJournal::shared()->path(), QDir(dir.filePath("xdg")).filePath("waybill/print-journal.sqlite"));
}

TEST_F(JournalFromMainWindow, AReprintPrintsTheChosenSheetsAsTheirPrintWindowDidAndJournalsThem) {
  const Row sender = senderRow();
  const std::vector<Row> recipients = {recipientRow(0), recipientRow(1), recipientRow(2)};
  seed("outr", {sender});
  seed("inr", recipients);
  start();
  PrintJournal* journal = PrintJournal::shared();
  ASSERT_TRUE(journal);
  // TPdForm on template 9, moved and in a font of the user's.
  PrintWindow* batch = window->TPdForm();
  // A runModal that does nothing lets open() return at once.
  batch->runModal = [](QDialog*) {};
  batch->open("顺丰快递单模板", 9, 592);
  batch->findChild<QLineEdit*>("Edit1")->setText("6");
  batch->findChild<QToolButton*>("SpeedButton5")->click();
  batch->findChild<QLineEdit*>("Edit2")->setText("-4");
  // Each shift takes effect through its button. The reprint must reproduce these shifts and the
  // font below, not the template's defaults.
  batch->findChild<QToolButton*>("SpeedButton6")->click();
  QFont font("黑体");
  font.setPixelSize(16);
  // The font dialog opened by SpeedButton1 returns this scripted font.
  dialogs.fonts.push_back(font);
  batch->findChild<QToolButton*>("SpeedButton1")->click();
  // Its batch, as "直接打印" draws it, to a PDF.
  auto first = batch->makeReport(9);
  // The report made from the window's current state is drawn over the window's recipients, as a
  // direct print would draw it.
  RecordSetSource source(batch->recipients());
  first->report().source = &source;
  const QString original = dir.filePath("original.pdf");
  ASSERT_TRUE(report::writePdf(first->report(), original).isEmpty());
  // Journalled as the window journals what it prints.
  std::vector<JournalPage> sheets;
  // Builds each sheet the way the window journals it, from recipient row r.
  for (int r = 0; r < 3; ++r) sheets.push_back(journalPage(*batch->recipients(), r, *store->ADOQuery1()));
  const qint64 job = journalJob(*journal, {"TPdForm", 9, original, false}, sheets);

  JournalWindow* w = openJournal();
  ASSERT_EQ(w->model()->rowCount(), 3);
  // Newest first, row 0 is the third sheet and row 2 the first.
  clickRows(w->table(), {0, 2});  // the third sheet and the first
  w->findChild<QToolButton*>("reprintButton")->click();
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.takeTexts().join("|").toStdString();
  ASSERT_EQ(written.size(), 1);
  ASSERT_EQ(pdftools::pageCount(written[0]), 2);
  // In the order they first printed.
  ASSERT_TRUE(pageHas(original, 0, "Rak") && pageHas(original, 2, "Ram"));
  expectSameSheet(original, 0, written[0], 0);
  // The reprint keeps first-print order: original page 0 becomes reprint page 0, and original page
  // 2 becomes reprint page 1.
  expectSameSheet(original, 2, written[0], 1);

  // Journalled as a new job of the same window and template.
  ASSERT_EQ(w->model()->rowCount(), 5);
  // The three journalled sheets plus the two reprinted ones make five rows, with the reprint's on
  // top.
  const std::vector<JournalEntry>& listed = w->model()->entries();
  for (int i = 0; i < 2; ++i) {
    const JournalEntry& e = listed[size_t(i)];
    EXPECT_NE(e.job, job);
    EXPECT_EQ(e.where.window, "TPdForm");
    EXPECT_EQ(e.where.templateNumber, 9);
    EXPECT_EQ(e.where.destination, written[0]);
    EXPECT_FALSE(e.where.toPrinter);
    EXPECT_EQ(e.result, kJobCompleted);
    // Newest first, listed[0] is the reprint's page 2 (Ram) and listed[1] its page 1 (Rak).
    EXPECT_EQ(e.page, 2 - i);
  }
  EXPECT_EQ(listed[0].row.name, "Ram");
  EXPECT_EQ(listed[1].row.name, "Rak");
  // The list holds what it shows; the journal keeps every value again.
  EXPECT_TRUE(listed[1].row.recipient.empty());
  // Reading the journal directly gives the full values. kept[1] is the reprinted Rak sheet, whose
  // values must equal those of the first journalled sheet.
  const std::vector<JournalEntry> kept = journal->entries({}, 2);
  EXPECT_EQ(kept[1].row.recipient, sheets[0].recipient);
  EXPECT_EQ(kept[1].row.sender, sheets[0].sender);
}

TEST_F(JournalFromMainWindow, ALabelReprintsThroughTheLabelReportWithItsShiftAndItsFirstDate) {
  const Row sender = senderRow();
  const std::vector<Row> recipients = {recipientRow(0), recipientRow(1)};
  seed("outr", {sender});
  seed("inr", recipients);
  start();
  PrintJournal* journal = PrintJournal::shared();
  ASSERT_TRUE(journal);
  ThermalWindow* labels = window->thermalWindows()[1];  // TPrdForm: every recipient
  labels->runModal = [](QDialog*) {};
  labels->open("热敏快递单模板");
  labels->findChild<QLineEdit*>("Edit1")->setText("7");
  labels->findChild<QToolButton*>("SpeedButton3")->click();
  labels->findChild<QLineEdit*>("Edit2")->setText("5");
  labels->findChild<QToolButton*>("SpeedButton4")->click();
  // The batch as its preview draws it, dated the test's today.
  const QString original = dir.filePath("labels.pdf");
  // The preview hook writes the drawn report to a PDF instead of showing it.
  labels->showPreview = [&](const report::Report& r, QWidget*) { ASSERT_TRUE(report::writePdf(r, original).isEmpty()); };
  labels->previewCurrent();
  ASSERT_EQ(pdftools::pageCount(original), 2);
  const qint64 job = journalJob(*journal, {"TPrdForm", 0, "Zebra", true},
                                {journalPage(*labels->recipients(), 0, *store->ADOQuery1()),
                                 journalPage(*labels->recipients(), 1, *store->ADOQuery1())});
  // Dating the job today at 16:20 keeps its day the same as the day the preview drew. The reprint,
  // which carries the first print's date, can then match word for word.
  backdate(journal->path(), job, QDateTime(env.today(), QTime(16, 20)));

  JournalWindow* w = openJournal();
  ASSERT_EQ(w->model()->rowCount(), 2);
  // Both sheets are chosen, and they come out in first-print order, as in the batch reprint test.
  clickRows(w->table(), {0, 1});
  w->findChild<QToolButton*>("reprintButton")->click();
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.takeTexts().join("|").toStdString();
  ASSERT_EQ(written.size(), 1);
  ASSERT_EQ(pdftools::pageCount(written[0]), 2);
  ASSERT_TRUE(pageHas(original, 1, "Ral"));
  expectSameSheet(original, 0, written[0], 0);
  expectSameSheet(original, 1, written[0], 1);
}

TEST_F(JournalWindowTest, TheDaysToKeepAreTheJournalsAndCleaningRemovesTheOlderSheetsAfterAQuestion) {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 old = journalJob(*journal, {"TDdForm", 1, "HP", true}, {sheet("旧", "A1")});
  const qint64 recent = journalJob(*journal, {"TDdForm", 1, "HP", true}, {sheet("新", "A2")});
  // Ten days and two days back fall on either side of the five days kept below.
  backdate(journal->path(), old, now.addDays(-10));
  backdate(journal->path(), recent, now.addDays(-2));
  makeWindow();
  window->open();
  auto* keep = window->findChild<QSpinBox*>("keepDaysSpin");
  ASSERT_TRUE(keep);
  // A fresh journal keeps 180 days.
  EXPECT_EQ(keep->value(), 180);
  keep->setValue(5);
  // Changing the spin box writes the value through to the journal at once.
  EXPECT_EQ(journal->keepDays(), 5);
  // Cancelled: nothing goes.
  dialogs.answers = {ui::Answer::kCancel};
  window->findChild<QPushButton*>("pruneButton")->click();
  EXPECT_EQ(dialogs.takeTexts(), QStringList({"删除 5 天以前打印的记录？"}));
  EXPECT_EQ(window->model()->rowCount(), 2);
  // With the scripted answers used up, this question goes ahead, as the deletion notice shows.
  // Only the ten-day-old sheet is removed.
  window->findChild<QPushButton*>("pruneButton")->click();
  EXPECT_EQ(dialogs.takeTexts(), QStringList({"删除 5 天以前打印的记录？", "已删除 1 张的记录。"}));
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), QStringList({"新"}));
}

// A shop's journal on its server: the window lists what every computer
// printed, each sheet with the computer that printed it.
TEST_F(JournalWindowTest, OnAServerEverySheetSaysWhichComputerPrintedIt) {
  testpg::Cluster& cluster = testpg::shared();
  ASSERT_TRUE(cluster.ok()) << cluster.why();
  // Each test gets a new database in the shared cluster, so no earlier sheets are listed.
  const QString url = QString::fromStdString(cluster.uri(cluster.newDatabase()));
  QString error;
  // Two journals share the database under different computer names, as two computers of one shop
  // would.
  auto back = server::openServerJournal(url, error, report::cupsQueue(), "仓库");
  ASSERT_TRUE(back) << error.toStdString();
  // The window reads the 前台 journal, yet it lists the sheets of both computers.
  journal = server::openServerJournal(url, error, report::cupsQueue(), "前台");
  ASSERT_TRUE(journal) << error.toStdString();
  journalJob(*journal, {"TDdForm", 1, "HP-LaserJet", true}, {sheet("张三", "EMS001")});
  journalJob(*back, {"TPdForm", 9, "Zebra", true}, {sheet("李四", "SF002"), sheet("王五", "SF003")});
  makeWindow();
  window->refresh();
  // The 仓库 job was written later, so its sheets list first.
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), QStringList({"王五", "李四", "张三"}));
  EXPECT_EQ(columnTexts(*window, JournalColumn::kComputer), QStringList({"仓库", "仓库", "前台"}));
  EXPECT_EQ(window->model()->headerData(int(JournalColumn::kComputer), Qt::Horizontal).toString(), "电脑");

  // The filter offers the shop's computers; one chosen narrows the list.
  window->open();
  auto* computers = window->findChild<QComboBox*>("computerCombo");
  ASSERT_TRUE(computers);
  // With more than one computer listed, the computer filter is shown; with one computer it stays
  // hidden.
  EXPECT_TRUE(computers->isVisible());
  QStringList offered;
  for (int i = 0; i < computers->count(); ++i) offered << computers->itemText(i);
  EXPECT_EQ(offered, QStringList({"全部", "仓库", "前台"}));
  // Choosing a computer narrows the list at once, without a refresh.
  computers->setCurrentIndex(computers->findText("前台"));
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), QStringList({"张三"}));
  computers->setCurrentIndex(0);
  EXPECT_EQ(columnTexts(*window, JournalColumn::kName), QStringList({"王五", "李四", "张三"}));
}
