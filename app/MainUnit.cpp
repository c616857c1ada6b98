/*
 * Builds the program's frameless main window and wires its commands. The constructor makes the
 * drawn frame (a title picture that drags the window, minimise and close pictures, three stacked
 * record pages, a status bar), then the toolbar, then the hidden print and thermal windows, and
 * only then the popup menus, because the menus hold pointers to those windows. Toolbar buttons and
 * menus are found again by object name through button() and menu(), so those names tie the parts
 * together. The data commands go through the shared RecordStore and its backend, and restore
 * closes every connection before the file is replaced.
 */
#include "app/MainUnit.h"

#include <QDir>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include "app/ConnectionDialog.h"
#include "app/CourierTemplateMenu.h"
#include "app/DatabaseChoice.h"
#include "app/DesktopEntry.h"
#include "app/ConnectionDialog.h"
#include "app/DatabaseChoice.h"
#include "app/HelpWindow.h"
#include "records/server/PgBackend.h"
#include "records/server/PgConnection.h"
#include "records/core/FailureReason.h"
#include "records/core/Spreadsheet.h"
#include "platform/report/Fonts.h"
#include "records/core/ShippingFile.h"
#include "records/core/Schema.h"
#include "sheets/Couriers.h"
#include "platform/ui/Artwork.h"
#include "records/core/Product.h"
#include "templates/TemplateLibrary.h"
#include "templates/designer/TemplateDesigner.h"
#include "templates/designer/TemplateManager.h"

namespace waybill {

namespace {

// One toolbar button: the object name that button() looks it up by, its x offset inside the
// toolbar, and its caption, which also picks its icon.
struct ToolbarButton {
  const char* name;
  int left;
  const char* caption;
};
// Most offsets are 73 apart, the button width, so the buttons sit side by side; the last one
// starts at 737 and ends at 810, inside the 990-wide toolbar.
const ToolbarButton kToolbar[] = {
    {"SpeedButton1", 8, "寄件信息"},    {"SpeedButton2", 81, "收件信息"},  {"SpeedButton3", 154, "单张打印"},
    {"SpeedButton4", 227, "批量打印"},  {"SpeedButton25", 300, "热敏打印"}, {"SpeedButton5", 372, "Excel导入"},
    {"SpeedButton6", 445, "数据导出"},  {"SpeedButton7", 518, "数据管理"},  {"SpeedButton8", 591, "隐藏日期"},
    {"SpeedButton9", 664, "帮助主题"},  {"SpeedButton10", 737, "退出软件"},
};

}  // namespace

// The order of steps matters: buildToolbar uses toolbar_ and the pages made by buildFrame, and
// buildMenus needs the print and thermal windows to exist.
TMainForm::TMainForm(RecordStore& store, ui::Dialogs& dialogs, Environment env)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), store_(store), dialogs_(dialogs), env_(std::move(env)) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(kProductFullName));
  setWindowIcon(ui::artwork::programIcon());
  // The same size as Panel1, which covers the whole window.
  setFixedSize(992, 685);
  setFont(report::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  // Without an opener from the environment, the desktop's one is used, so later calls to
  // env_.openUrl never meet an empty function.
  if (!env_.openUrl) env_.openUrl = [](const QUrl& u) { QDesktopServices::openUrl(u); };
  buildFrame();
  buildToolbar();
  // The windows of the start-up order after the main window, hidden.
  for (size_t i = 0; i < printWindows_.size(); ++i)
    printWindows_[i] = new PrintWindow(kPrintWindows[i], store_, dialogs_, this);
  // Each index is cast to ThermalWindowKind, so the array order follows that enum's order.
  for (size_t i = 0; i < thermalWindows_.size(); ++i)
    thermalWindows_[i] = new ThermalWindow(ThermalWindowKind(i), store_, dialogs_, this);
  // The thermal windows take their date from the environment rather than the system clock.
  for (ThermalWindow* w : thermalWindows_) w->today = [this] { return env_.today(); };
  buildMenus();
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // An application-wide shortcut, so F1 also works while a print window has the focus.
  f1->setContext(Qt::ApplicationShortcut);
  connect(f1, &QShortcut::activated, this, &TMainForm::openHelp);
  // A shared store out of reach is said where the eye goes, until it is back.
  auto* first = findChild<QLabel*>(QStringLiteral("StatusPanel1"));
  // StatusPanel1 is found by the name buildFrame gives it; its first text is kept so it can be put
  // back once the connection returns.
  const QString motto = first->text();
  connect(&store_, &RecordStore::connectionLost, this, [first] {
    first->setText(QStringLiteral("  与数据库服务器的连接已断开，正在重新连接……保存的修改会失败。"));
    first->setStyleSheet(QStringLiteral("color: #c00000;"));
  });
  connect(&store_, &RecordStore::connectionRestored, this, [first, motto] {
    first->setText(motto);
    first->setStyleSheet(QString());
  });
  // So does a file of another program kept as it is: every write is refused.
  if (const QString why = store_.backend().readOnlyReason(); !why.isEmpty()) {
    first->setText(QStringLiteral("  ") + why);
    first->setStyleSheet(QStringLiteral("color: #c00000;"));
  }
  // Runs last, because it uses senderPage_ and the backend's read-only state.
  creationHandler();
}

void TMainForm::buildFrame() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(0, 0, 992, 685);
  panel->setFrameShape(QFrame::Box);
  panel->setStyleSheet(QStringLiteral("#Panel1 { border: 1px solid #3a6ea5; background: #eef4fb; }"));

  title_ = new QLabel(panel);
  title_->setObjectName(QStringLiteral("Image1"));
  title_->setPixmap(ui::artwork::titlePicture());
  title_->setGeometry(1, 1, 989, 66);
  // With these filters the three pictures act as a title bar and buttons; eventFilter handles
  // their mouse events.
  title_->installEventFilter(this);
  minimise_ = new QLabel(panel);
  minimise_->setObjectName(QStringLiteral("Image2"));
  minimise_->setPixmap(ui::artwork::minimisePicture());
  minimise_->setGeometry(942, 5, 19, 19);
  minimise_->setCursor(Qt::PointingHandCursor);
  minimise_->setToolTip(QStringLiteral("最小化"));
  minimise_->installEventFilter(this);
  close_ = new QLabel(panel);
  close_->setObjectName(QStringLiteral("Image3"));
  close_->setPixmap(ui::artwork::closePicture());
  close_->setGeometry(965, 5, 19, 19);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setToolTip(QStringLiteral("关闭"));
  close_->installEventFilter(this);

  // The pages lie under the toolbar, which hides where their tabs would be.
  pages_ = new QStackedWidget(panel);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  // Starts at y 150, just below the toolbar (68 plus 80).
  pages_->setGeometry(3, 150, 982, 505);
  // The pages work on the store's shared record sets: ADOQuery1 for senders and ADOQuery2 for
  // recipients, while ADOQuery3, the imported list, is also handed to the recipient page.
  senderPage_ = new SenderPage(dialogs_, store_.ADOQuery1(), store_.DataSource1(), pages_);
  recipientPage_ = new RecipientPage(dialogs_, store_.ADOQuery2(), store_.DataSource2(), pages_);
  importPage_ = new ImportPage(dialogs_, store_, pages_);
  // A callback, so the import page reads the sender the sender page remembers at the moment it
  // needs it.
  importPage_->setRememberedSender([this] { return senderPage_->rememberedSender(); });
  recipientPage_->setImportedList(store_.ADOQuery3());
  // Reads the 城市 field of the sender set's current row each time it is asked.
  recipientPage_->setSenderCity([this] { return store_.ADOQuery1()->field(QStringLiteral("城市")); });
  pages_->addWidget(senderPage_);
  pages_->addWidget(recipientPage_);
  pages_->addWidget(importPage_);
  pages_->setCurrentWidget(recipientPage_);
  // Each page's switch target is the other, so the sender and recipient pages can hand over to
  // each other.
  senderPage_->setSwitchTarget(recipientPage_);
  recipientPage_->setSwitchTarget(senderPage_);
  senderPage_->setClock([this] { return env_.today(); });
  // The grids' chosen rows print alone through the batch window of their
  // table, in the template it shows, so that they are journalled, follow
  // the printer correction and may be taken up again like any batch.
  recipientPage_->setPrintSelected([this](std::vector<RowKey> keys) { TPdForm()->printRecords(keys); });
  importPage_->setPrintSelected([this](std::vector<RowKey> keys) { TPedForm()->printRecords(keys); });
  importPage_->setShippingExport([this] { exportShipping(); });

  toolbar_ = new QFrame(panel);
  toolbar_->setObjectName(QStringLiteral("Panel2"));
  toolbar_->setGeometry(0, 68, 990, 80);
  toolbar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  toolbar_->setLineWidth(2);
  toolbar_->setStyleSheet(QStringLiteral(
      "#Panel2 { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fdfeff, stop:1 #dce8f5);"
      " border: 2px outset #c8d8ea; }"));
  // Kept above its sibling widgets in the panel.
  toolbar_->raise();

  auto* status = new QFrame(panel);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setGeometry(1, 655, 986, 25);
  status->setStyleSheet(QStringLiteral("#StatusBar1 { background: #e4ecf6; border-top: 1px solid #b0c4de; }"
                                       "QLabel { border-right: 1px solid #b0c4de; padding-left: 2px; }"));
  const QString texts[] = {QStringLiteral("  以“好用、实用、易用”为设计理念！"), QStringLiteral(" 快捷键:帮助F1"),
                           QStringLiteral(" 网站:") + QString::fromUtf8(kProductWebsite)};
  // 600 + 150 + 236 = 986, the status bar's width, so the three panels start at x 0, 600 and 750
  // and fill it.
  const int widths[] = {600, 150, 236};
  int x = 0;
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(texts[i], status);
    // The constructor looks up StatusPanel1 by this name; if it is renamed, findChild returns null
    // there.
    l->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    l->setGeometry(x, 0, widths[i], 25);
    l->setFont(report::pixelFont(QStringLiteral("宋体"), 12));
    x += widths[i];
  }
}

// Only the buttons that need no menu are connected here; buildMenus connects the print, data and
// help buttons once their menus exist.
void TMainForm::buildToolbar() {
  for (const ToolbarButton& b : kToolbar) {
    auto* t = new QToolButton(toolbar_);
    t->setObjectName(QString::fromUtf8(b.name));
    QString caption = QString::fromUtf8(b.caption);
    t->setText(caption);
    t->setIcon(ui::artwork::toolbarIcon(caption));
    t->setIconSize(QSize(48, 48));
    t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    t->setAutoRaise(true);
    t->setFont(report::pixelFont(QStringLiteral("宋体"), 14));
    t->setGeometry(b.left, 3, 73, 73);
  }
  connect(button("SpeedButton1"), &QToolButton::clicked, this, [this] { senderPage_->showAction(); });
  connect(button("SpeedButton2"), &QToolButton::clicked, this, [this] { recipientPage_->showAction(); });
  connect(button("SpeedButton5"), &QToolButton::clicked, this, [this] { importPage_->showAction(); });
  connect(button("SpeedButton6"), &QToolButton::clicked, this, &TMainForm::exportRecipients);
  connect(button("SpeedButton8"), &QToolButton::clicked, this, [this] { senderPage_->toggleDate(); });
  connect(button("SpeedButton10"), &QToolButton::clicked, this, &QWidget::close);
  // The sender page is given the 隐藏日期 button so it can update it when the date is shown or hidden.
  senderPage_->setDateToggle(button("SpeedButton8"));
}

void TMainForm::buildMenus() {
  // The menus are children of the window and are found again by object name through menu().
  auto make = [this](const char* name) {
    auto* m = new QMenu(this);
    m->setObjectName(QString::fromUtf8(name));
    return m;
  };
  // PopupMenu1 and 5 serve the 单张打印 button from the recipient and import pages, and 2 and 6 the
  // 批量打印 button; the window each one gets must match the pairs in reloadOwnTemplates.
  buildCourierTemplateMenu(make("PopupMenu1"), printWindows_[0], ownTemplateCommands());
  buildCourierTemplateMenu(make("PopupMenu2"), printWindows_[2], ownTemplateCommands());
  buildCourierTemplateMenu(make("PopupMenu5"), printWindows_[1], ownTemplateCommands());
  buildCourierTemplateMenu(make("PopupMenu6"), printWindows_[3], ownTemplateCommands());
  // The thermal menus: a single and a batch label window each.
  const std::pair<const char*, int> thermal[] = {{"PopupMenu9", 0}, {"PopupMenu10", 2}};
  for (auto [name, first] : thermal) {
    QMenu* m = make(name);
    ThermalWindow* single = thermalWindows_[size_t(first)];
    ThermalWindow* batch = thermalWindows_[size_t(first + 1)];
    const QString caption = QStringLiteral("热敏快递单模板");
    connect(m->addAction(QStringLiteral("单张打印【100*180】")), &QAction::triggered, single,
            [single, caption] { single->open(caption); });
    connect(m->addAction(QStringLiteral("批量打印【100*180】")), &QAction::triggered, batch,
            [batch, caption] { batch->open(caption); });
  }
  QMenu* data = make("PopupMenu3");
  QAction* n1 = data->addAction(QStringLiteral("数据备份"));
  n1->setObjectName(QStringLiteral("N1"));
  QAction* n2 = data->addAction(QStringLiteral("数据恢复"));
  n2->setObjectName(QStringLiteral("N2"));
  connect(n1, &QAction::triggered, this, &TMainForm::backUp);
  connect(n2, &QAction::triggered, this, &TMainForm::restore);
  data->addSeparator();
  QAction* connection = data->addAction(QStringLiteral("数据库连接…"));
  connection->setObjectName(QStringLiteral("databaseConnection"));
  connect(connection, &QAction::triggered, this, &TMainForm::chooseDatabase);
  QAction* toServer = data->addAction(QStringLiteral("复制到服务器…"));
  toServer->setObjectName(QStringLiteral("copyToServer"));
  connect(toServer, &QAction::triggered, this, &TMainForm::copyToServer);
  data->addSeparator();
  QAction* shipping = data->addAction(QStringLiteral("导出发货单"));
  shipping->setObjectName(QStringLiteral("shippingExport"));
  connect(shipping, &QAction::triggered, this, &TMainForm::exportShipping);
  QAction* journal = data->addAction(QStringLiteral("打印记录"));
  journal->setObjectName(QStringLiteral("printJournal"));
  connect(journal, &QAction::triggered, this, &TMainForm::openJournal);
  QMenu* help = make("PopupMenu4");
  QAction* n3 = help->addAction(QStringLiteral("使用帮助"));
  n3->setObjectName(QStringLiteral("N3"));
  QAction* n5 = help->addAction(QStringLiteral("常见问题"));
  n5->setObjectName(QStringLiteral("N5"));
  QAction* n6 = help->addAction(QStringLiteral("软件网站"));
  n6->setObjectName(QStringLiteral("N6"));
  connect(n3, &QAction::triggered, this, &TMainForm::openHelp);
  const QString site = QString::fromUtf8(kProductUrl);
  connect(n5, &QAction::triggered, this, [this, site] { env_.openUrl(QUrl(site + QStringLiteral("/ques.htm"))); });
  connect(n6, &QAction::triggered, this, [this, site] { env_.openUrl(QUrl(site)); });
  // Where the records are, so a user can find the file to copy or back up.
  help->addSeparator();
  // The caption is set once, when the menus are built; disabling the action makes it show the
  // location without doing anything.
  QAction* about = help->addAction(store_.backend().shared()
                                       ? QStringLiteral("数据库服务器：%1").arg(store_.location())
                                       : QStringLiteral("数据文件：%1").arg(QDir::toNativeSeparators(store_.location())));
  about->setObjectName(QStringLiteral("aboutData"));
  about->setEnabled(false);

  // The print buttons are connected here because their lambdas look up menus by name; the last
  // argument chooses which button to fall back on.
  connect(button("SpeedButton3"), &QToolButton::clicked, this,
          [this] { printButton(menu("PopupMenu1"), menu("PopupMenu5"), false); });
  connect(button("SpeedButton4"), &QToolButton::clicked, this,
          [this] { printButton(menu("PopupMenu2"), menu("PopupMenu6"), false); });
  connect(button("SpeedButton25"), &QToolButton::clicked, this,
          [this] { printButton(menu("PopupMenu9"), menu("PopupMenu10"), true); });
  connect(button("SpeedButton7"), &QToolButton::clicked, this, [this] { openMenu(menu("PopupMenu3"), button("SpeedButton7")); });
  connect(button("SpeedButton9"), &QToolButton::clicked, this, [this] { openMenu(menu("PopupMenu4"), button("SpeedButton9")); });
}

// A fresh pair of callbacks on each call: one for a new template and one for the manager.
OwnTemplateCommands TMainForm::ownTemplateCommands() {
  return {[this] { newTemplate(); }, [this] { manageTemplates(); }};
}

void TMainForm::newTemplate() {
  // Opened on the library's folder; its saved signal refreshes every menu that lists the shop's
  // templates.
  auto* designer = new TemplateDesigner(TemplateLibrary::instance().folder(), dialogs_, this);
  connect(designer, &TemplateDesigner::saved, this, &TMainForm::reloadOwnTemplates);
  runTemplateWindow(designer);
}

void TMainForm::editTemplate(const QString& path) {
  // The designer's parent is the manager window if it is still open (the guarded pointer is null
  // once that window is gone), otherwise the main window.
  auto* designer = new TemplateDesigner(TemplateLibrary::instance().folder(), dialogs_,
                                       manager_ ? static_cast<QWidget*>(manager_.data()) : this);
  // If the template cannot be opened for editing, the designer is deleted here and nothing is
  // shown.
  if (!designer->editExisting(path)) {
    delete designer;
    return;
  }
  connect(designer, &TemplateDesigner::saved, this, &TMainForm::reloadOwnTemplates);
  runTemplateWindow(designer);
}

void TMainForm::manageTemplates() {
  auto* manager = new TemplateManager(TemplateLibrary::instance().folder(), dialogs_, this);
  // Remembered through a guarded pointer, so editTemplate and reloadOwnTemplates can tell whether
  // it is still open.
  manager_ = manager;
  connect(manager, &TemplateManager::changed, this, &TMainForm::reloadOwnTemplates);
  connect(manager, &TemplateManager::editRequested, this, &TMainForm::editTemplate);
  runTemplateWindow(manager);
}

void TMainForm::reloadOwnTemplates() {
  // TemplateLibrary::load ends every reference to the shop's templates:
  // the pages that hold one go first.
  for (PrintWindow* w : printWindows_) w->forgetOwnTemplates();
  TemplateLibrary& library = TemplateLibrary::instance();
  library.load(library.folder());
  const std::pair<const char*, PrintWindow*> menus[] = {{"PopupMenu1", printWindows_[0]},
                                                        {"PopupMenu2", printWindows_[2]},
                                                        {"PopupMenu5", printWindows_[1]},
                                                        {"PopupMenu6", printWindows_[3]}};
  // Only menus that have an "OwnTemplates" submenu are refilled; the others are skipped.
  for (auto [name, window] : menus)
    if (QMenu* own = menu(name)->findChild<QMenu*>(QStringLiteral("OwnTemplates")))
      fillOwnTemplates(own, window, ownTemplateCommands());
  // qobject_cast of a null pointer gives null, so a manager that has been closed is skipped.
  if (auto* manager = qobject_cast<TemplateManager*>(manager_.data())) manager->refresh();
}

QToolButton* TMainForm::button(const char* name) const { return findChild<QToolButton*>(QString::fromUtf8(name)); }

QMenu* TMainForm::menu(const char* name) const { return findChild<QMenu*>(QString::fromUtf8(name)); }

// x is the frame's left edge plus the button's offset (the toolbar sits at x 0), and y is fixed at
// 145 below the frame's top, near the toolbar's lower edge; with the frame at (100, 50),
// SpeedButton4 at 227 gives (327, 195).
QPoint TMainForm::menuPoint(const QToolButton* b) const {
  QPoint topLeft = frameGeometry().topLeft();
  return QPoint(topLeft.x() + b->x(), topLeft.y() + 145);
}

void TMainForm::openMenu(QMenu* m, QToolButton* b) {
  QPoint at = menuPoint(b);
  // The signal goes out before the popup, so a listener can still fill or change the menu; a menu
  // left empty is not shown.
  emit menuOpening(m, at);
  if (!m->actions().isEmpty()) m->popup(at);
}

// The print menus of the recipient list are used with the recipient page
// in view, those of the imported list with the import page.
void TMainForm::printButton(QMenu* fromRecipients, QMenu* fromImport, bool thermal) {
  // When the caller is not a tool button, the button is looked up by name so the menu still has a
  // place to open.
  QToolButton* b = qobject_cast<QToolButton*>(sender());
  if (!b) b = button(thermal ? "SpeedButton25" : "SpeedButton3");
  // The sender page has no print menu, so the recipient page is shown and its menu is used.
  if (pages_->currentWidget() == senderPage_) pages_->setCurrentWidget(recipientPage_);
  openMenu(pages_->currentWidget() == importPage_ ? fromImport : fromRecipients, b);
}

void TMainForm::openHelp() {
  // Without a help folder from the environment, the help is looked for beside the program.
  QString dir = env_.helpFolder.isEmpty() ? QFileInfo(env_.programPath).absolutePath() : env_.helpFolder;
  // Made once and kept, so each later F1 reuses the same window and where it was placed.
  if (!help_) help_ = new HelpWindow([this](const QUrl& u) { env_.openUrl(u); }, this);
  help_->open(dir + QStringLiteral("/使用帮助.html"));
}

void TMainForm::exportRecipients() {
  pages_->setCurrentWidget(recipientPage_);
  // .xls first: the default, as it always was.
  const QString chosen = dialogs_.saveFileName(QString(), QStringLiteral("Excel 97-2003 (*.xls);;Excel 工作簿 (*.xlsx)"));
  if (chosen.isEmpty()) return;
  RecordSet* recipients = store_.ADOQuery2();
  std::optional<QString> error;
  {
    // The maximum is at least 1, so an empty list still gives a valid range; a 300 ms minimum
    // means short exports never show the dialog.
    QProgressDialog progress(QStringLiteral("正在导出……"), QStringLiteral("取消"), 0, std::max(recipients->rowCount(), 1), this);
    progress.setWindowTitle(QStringLiteral("数据导出"));
    progress.setMinimumDuration(300);
    progress.setWindowModality(Qt::WindowModal);
    // The callback keeps the dialog responsive and returns false once Cancel is pressed, which
    // stops the export.
    error = exportRecordSet(*recipients, exportFileName(chosen), [&](int done, int total) {
      progress.setValue(std::min(done, std::max(total, 1)));
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
  }
  // The braces have already closed the progress dialog; a "cancelled" result means the user
  // stopped it, so no message is shown.
  if (error == QStringLiteral("cancelled")) return;
  if (error) return void(ui::tell(dialogs_, failureText(QStringLiteral("数据导出失败！"), *error), ui::Icon::kStop));
  // The list was walked to its end; its last row is current, as after
  // any walk through it.
  if (recipients->rowCount() > 0) recipients->setCurrentRow(recipients->rowCount() - 1);
  ui::tell(dialogs_, QStringLiteral("数据导出成功！"));
}

void TMainForm::exportShipping() {
  const QStringList couriers = courierNames();
  // The courier used last for the imported list is preselected; if it is not in the list, indexOf
  // gives -1, which is raised to 0, the first courier.
  const QString last = lastImportedListCourier(PrintJournal::shared());
  auto courier = dialogs_.choose(QStringLiteral("导出发货单"), QStringLiteral("物流公司："), couriers,
                                 std::max(0, int(couriers.indexOf(last))));
  if (!courier) return;
  const QString chosen = dialogs_.saveFileName(QStringLiteral("导出发货单"),
                                               QStringLiteral("Excel 工作簿 (*.xlsx);;CSV (*.csv)"));
  if (chosen.isEmpty()) return;
  // Any other name gets ".xlsx" added: "发货" becomes "发货.xlsx", while "a.CSV" is kept as it is,
  // since the check ignores case.
  const QString path = chosen.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                               chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                           ? chosen
                           : chosen + QStringLiteral(".xlsx");
  // The imported list as it stands in data.mdb, whatever the page shows.
  RecordSet imported(store_.ADOConnection1());
  // A separate record set on the connection, so the import page's own set and its current row are
  // left untouched.
  if (auto e = imported.requery(Query::all(QString::fromUtf8(kImportTable)))) return ui::showError(dialogs_, *e);
  // Filled in by exportShipping, then reported by shippingMessage.
  ShippingCount count;
  if (auto e = waybill::exportShipping(imported, *courier, path, count))
    return void(ui::tell(dialogs_, failureText(QStringLiteral("导出发货单失败！"), *e), ui::Icon::kStop));
  ui::tell(dialogs_, shippingMessage(count));
}

void TMainForm::backUp() {
  const QString chosen = dialogs_.saveFileName(QString(), QString());
  if (chosen.isEmpty()) return;
  // The backend writes the copy to the name that backupFileName derives from the chosen one.
  if (auto error = store_.backend().backUp(backupFileName(chosen)))
    ui::tell(dialogs_, failureText(QStringLiteral("数据备份失败，请重新备份！"), error->message));
  else
    ui::tell(dialogs_, QStringLiteral("数据备份成功！"));
}

void TMainForm::restore() {
  const QString chosen = dialogs_.openFileName(QString(), QString());
  if (chosen.isEmpty()) return;
  // A file that is not a database of this program never replaces data.mdb.
  const QString failed = QStringLiteral("数据恢复失败，请重新恢复！");
  // The check comes before any connection is closed, so a refused file leaves the program as it
  // was.
  if (auto refused = store_.backend().restoreRefusal(chosen)) {
    ui::tell(dialogs_, failureText(failed, refused->message));
    return;
  }
  // Connections close before the backend replaces the file; if that fails, reopenAllConnections
  // restores them.
  closeAllConnections();
  if (auto error = store_.backend().restore(chosen)) {
    ui::tell(dialogs_, failureText(failed, error->message));
    reopenAllConnections();
    return;
  }
  ui::tell(dialogs_, QStringLiteral("数据恢复成功！"));
  // The restored file is opened at the next start.
  close();
}

void TMainForm::chooseDatabase() {
  // The dialog opens on the saved choice and is modal; this window does not act on what it
  // returns.
  ConnectionDialog dialog(loadDatabaseChoice(), dialogs_, this);
  dialog.exec();
}

void TMainForm::copyToServer() {
  // When the store is already a server there is nothing to copy, so the user is told which server
  // is in use.
  if (store_.backend().shared())
    return void(ui::tell(dialogs_, QStringLiteral("本程序现在用的就是数据库服务器 %1。").arg(store_.location())));
  const DatabaseChoice chosen = loadDatabaseChoice();
  if (!chosen.server)
    return void(ui::tell(dialogs_, QStringLiteral("请先在“数据库连接…”里填写数据库服务器并保存。"), ui::Icon::kInformation));
  const QString target = server::describeTarget(chosen.connectionString());
  if (ui::tell(dialogs_,
               QStringLiteral("把本机数据文件里的全部记录复制到数据库服务器 %1？\n服务器上的表必须是空的。").arg(target),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  std::vector<server::CopyCount> counts;
  // The wait cursor is put back before any message, whether the copy succeeds or fails.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto failed = server::copyToServer(store_.location(), chosen.connectionString(), counts);
  QApplication::restoreOverrideCursor();
  if (failed) return void(ui::tell(dialogs_, failureText(QStringLiteral("复制到服务器失败！"), failed->message), ui::Icon::kStop));
  QStringList said;
  // One entry per table copied, such as "收件 表 12 条", joined with a full-width comma.
  for (const server::CopyCount& c : counts) said << QStringLiteral("%1 表 %2 条").arg(c.table).arg(c.rows);
  ui::tell(dialogs_, QStringLiteral("已复制到服务器 %1：%2。\n重新打开本程序后即使用服务器上的记录。")
                         .arg(target, said.join(QStringLiteral("，"))));
}

// Made on first use and kept. settingsOf matches a window name from the journal to a print window
// (its layout and printer) or a thermal window (its shift, with an empty second part), and gives
// nullopt for a name that matches neither.
JournalWindow* TMainForm::journalWindow() {
  if (journal_) return journal_;
  auto settingsOf = [this](const QString& window) -> std::optional<JournalWindow::WindowSettings> {
    for (PrintWindow* w : printWindows_)
      if (window == sheetWindow(w->kind()).name()) return JournalWindow::WindowSettings{w->layout(), w->printerName};
    for (ThermalWindow* w : thermalWindows_)
      if (window == sheetWindow(w->kind()).name()) return JournalWindow::WindowSettings{{w->shift(), {}}, w->printerName};
    return std::nullopt;
  };
  // The journal is handed over as a callback, so the window fetches the shared journal each time
  // it needs it.
  journal_ = new JournalWindow([] { return PrintJournal::shared(); }, dialogs_, settingsOf, this);
  return journal_;
}

void TMainForm::openJournal() { journalWindow()->open(); }

// The store disconnects first, then every window that has its own record set closes it, so nothing
// keeps the file open.
void TMainForm::closeAllConnections() {
  store_.disconnect();
  for (PrintWindow* w : printWindows_)
    if (OwnRecordSet* own = w->ownRecordSet()) own->close();
  for (ThermalWindow* w : thermalWindows_)
    if (OwnRecordSet* own = w->ownRecordSet()) own->close();
}

void TMainForm::reopenAllConnections() {
  // The batch windows open theirs again when they are next activated.
  if (auto error = store_.reconnect()) return ui::showError(dialogs_, *error);
  // Stops at the first failure, leaving the remaining sets without a requery.
  for (RecordSet* set : {store_.ADOQuery1(), store_.ADOQuery2(), store_.ADOQuery3()})
    if (auto error = set->requery(set->query())) return ui::showError(dialogs_, *error);
}

void TMainForm::creationHandler() {
  // Writes the desktop entry at each start, and tells the sender page whether the records can be
  // written.
  writeDesktopEntry(env_.programPath, env_.desktopDir);
  senderPage_->startUp(store_.backend().readOnlyReason().isEmpty());
}

void TMainForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show centres the window and clears boxes; later shows, such as after a
  // minimise, keep the user's position.
  if (shownOnce_) return;
  shownOnce_ = true;
  // Moves the window's centre onto the screen's available centre; with a 1920 by 1040 area this
  // puts the 992 by 685 window at about (464, 177).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  for (RecordPage* page : {static_cast<RecordPage*>(senderPage_), static_cast<RecordPage*>(recipientPage_)})
    for (QLineEdit* box : page->boxesClearedOnShow()) box->clear();
}

// The window is frameless: a left press on the title picture starts the system's own window move,
// and minimise and close act on release of the left button, as buttons do; each handled event
// returns true so it goes no further.
bool TMainForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (o == title_ && (m->buttons() & Qt::LeftButton)) {
      if (QWindow* w = windowHandle()) w->startSystemMove();
      return true;
    }
  } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (o == minimise_) {
      showMinimized();
      return true;
    }
    if (o == close_) {
      close();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace waybill
