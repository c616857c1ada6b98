/*
 * Each test gets a fresh database file, made with the program's password and schema in its own
 * temporary folder, and an environment pointing at that folder with a fixed date and a recorded
 * URL opener. start() then opens the file as the store and shows the main window over it, so it
 * must come before any helper that reaches the window. Helpers write rows straight into the file
 * and read them back as text, and drive the window by object name: typing, clicking buttons, rows,
 * row headers and actions.
 */
#include "tests/gui/GuiFixture.h"
#include "records/jetfile/JetBackend.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include "platform/ui/Look.h"
#include "records/pages/RecordGrid.h"
#include "records/jetfile/JetSchema.h"

namespace guitest {

void MainWindowTest::SetUp() {
  ASSERT_TRUE(dir.isValid());
  dbPath = dir.filePath("data.mdb");
  jet::Status s = jet::Database::create(dbPath.toStdString(), waybill::kDatabasePassword, waybill::databaseSchema());
  ASSERT_TRUE(s.ok()) << s.message();
  QDir(dir.path()).mkdir("Desktop");
  env.programPath = dir.filePath("waybill");
  env.desktopDir = dir.filePath("Desktop");
  // A fixed date keeps any output that depends on today the same on every run.
  env.today = [] { return QDate(2026, 12, 11); };
  // URLs the program asks to open are only recorded in `opened`, for tests to check.
  env.openUrl = [this](const QUrl& u) { opened.push_back(u); };
}

void MainWindowTest::TearDown() {
  // The window goes first: it was built over *store.
  window.reset();
  store.reset();
}

// Each cell goes in as text, through a connection of its own, before or between start() calls.
void MainWindowTest::seed(const char* table, const std::vector<Row>& rows) {
  auto db = jet::Database::open(dbPath.toStdString(), waybill::kDatabasePassword);
  ASSERT_TRUE(db.ok());
  for (const Row& r : rows) {
    std::vector<jet::Value> v;
    for (const std::string& s : r) v.push_back(jet::Value::text(s));
    ASSERT_TRUE((*db)->append(table, v).ok());
  }
}

void MainWindowTest::start() {
  QString error;
  store = waybill::openDatabaseFile(dbPath, error);
  ASSERT_TRUE(store) << error.toStdString();
  window = std::make_unique<waybill::TMainForm>(*store, dialogs, env);
  window->show();
  QApplication::processEvents();
}

// A read-only connection of its own, so it shows what the program has written to the file, not
// what the window displays.
std::vector<Row> MainWindowTest::stored(const char* table) {
  auto db = jet::Database::open(dbPath.toStdString(), waybill::kDatabasePassword, {.readOnly = true});
  EXPECT_TRUE(db.ok());
  auto snap = (*db)->selectAllText(table);
  std::vector<Row> rows;
  for (size_t r = 0; r < snap->rows(); ++r) {
    Row row;
    for (size_t c = 0; c < snap->columns; ++c) row.emplace_back(snap->value(r, c));
    rows.push_back(row);
  }
  return rows;
}

void MainWindowTest::type(const char* box, const QString& text) {
  QLineEdit* e = edit(box);
  e->setFocus();
  // Latin text as keys, Chinese as an input method commits it.
  QString ascii;
  auto flush = [&] {
    if (!ascii.isEmpty()) QTest::keyClicks(e, ascii);
    ascii.clear();
  };
  for (QChar c : text) {
    // Code points below 0x7F go in runs of key clicks; flushing each run before a commit keeps the
    // order, so "A张B" gives clicks "A", a commit of "张", then clicks "B".
    if (c.unicode() < 0x7F) {
      ascii += c;
      continue;
    }
    flush();
    QInputMethodEvent commit;
    commit.setCommitString(QString(c));
    QApplication::sendEvent(e, &commit);
  }
  flush();
}

void MainWindowTest::click(const char* name) {
  QAbstractButton* b = window->findChild<QAbstractButton*>(QString::fromUtf8(name));
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
  QTest::mouseClick(b, Qt::LeftButton);
}

void MainWindowTest::clickRow(const char* grid, int row) {
  auto* g = find<waybill::RecordGrid>(grid);
  // Clicks the middle of the row's first cell, in viewport coordinates.
  QRect r = g->visualRect(g->model()->index(row, 0));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

void MainWindowTest::doubleClickRow(const char* grid, int row) {
  auto* g = find<waybill::RecordGrid>(grid);
  QRect r = g->visualRect(g->model()->index(row, 0));
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

void MainWindowTest::selectRows(const char* grid, std::initializer_list<int> rows) {
  auto* g = find<waybill::RecordGrid>(grid);
  // As clicks on the indicator column with Ctrl held.
  for (int row : rows) {
    // The middle of the row's header section; x = 4 lands inside the header.
    int y = g->verticalHeader()->sectionViewportPosition(row) + g->verticalHeader()->sectionSize(row) / 2;
    QTest::mouseClick(g->verticalHeader()->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(4, y));
  }
}

void MainWindowTest::trigger(const char* action) {
  QAction* a = window->findChild<QAction*>(QString::fromUtf8(action));
  ASSERT_NE(a, nullptr) << action;
  a->trigger();
}

}  // namespace guitest

int main(int argc, char** argv) {
  // Offscreen unless told otherwise: the window-manager tests run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before the look is installed and before any test makes a widget.
  QApplication app(argc, argv);
  // As the program starts: Chinese, in its face.
  ui::installProgramLook();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
