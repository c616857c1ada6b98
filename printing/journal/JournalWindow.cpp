/*
 * Lists the print journal in a modal window, filtered by day, template, computer, name and waybill
 * number, and reprints, exports or prunes its entries. JournalModel holds the filtered entries and
 * gets every cell's text from journalCell, so the table and the export agree. The journal is
 * fetched anew through the `journal_` callback at each use and may be absent; then the list is
 * empty and the keep-days box is disabled. open() fills the filter menus and the list before
 * running modally. Two single-shot timers hold back refreshes while the user types and poll the
 * printer queue for jobs still waiting.
 */
#include "printing/journal/JournalWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "sheets/PrinterCorrection.h"
#include "sheets/windows/WindowParts.h"
#include "printing/journal/Reprint.h"
#include "platform/ui/Look.h"

namespace waybill {

// The reset brackets the move so views drop every index into the old entries before they go.
void JournalModel::setEntries(std::vector<JournalEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

// A valid parent gets 0 rows, which keeps the model a flat table.
int JournalModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJournalColumns; }

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  // An index past the entries, such as one left from before a reset, gets an empty value.
  if (!index.isValid() || index.row() >= int(entries_.size())) return {};
  const JournalEntry& e = entries_[size_t(index.row())];
  const auto column = JournalColumn(index.column());
  switch (role) {
    case Qt::DisplayRole: return journalCell(e, column);
    case Qt::ToolTipRole:
      // Tooltips only for address and destination, whose text is the likeliest to be cut by the
      // column width.
      if (column == JournalColumn::kAddress || column == JournalColumn::kDestination) return journalCell(e, column);
      return {};
    case Qt::TextAlignmentRole:
      if (column == JournalColumn::kPage) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      // The sheets a shop may have to print again stand out.
      if (column != JournalColumn::kResult) return {};
      // Red for cancelled, aborted and interrupted jobs, blue for pending ones; any other result
      // keeps the view's colour.
      if (e.result == QLatin1String(kJobCancelled) || e.result == QLatin1String(kJobAborted) ||
          e.result == QLatin1String(kJobInterrupted))
        return QColor(0xB0, 0x1C, 0x1C);
      if (e.result == QLatin1String(kJobPending)) return QColor(0x1C, 0x5A, 0xA8);
      return {};
  }
  return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // value() gives an empty title for a section outside the list.
  return journalColumnTitles().value(section);
}

// The journal is a function rather than a pointer, so each action asks for it again and copes when
// it returns null.
JournalWindow::JournalWindow(std::function<PrintJournal*()> journal, ui::Dialogs& dialogs, SettingsOf settingsOf,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      journal_(std::move(journal)),
      dialogs_(dialogs),
      settingsOf_(std::move(settingsOf)),
      model_(new JournalModel(this)) {
  setObjectName(QStringLiteral("JournalWindow"));
  setWindowTitle(QStringLiteral("打印记录"));
  setModal(true);
  // The face of the main window it opens from, as every other window has.
  setFont(ui::programFace());
  resize(1200, 640);
  setMinimumSize(900, 420);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(6);
  buildToolbar();
  // buildToolbar leaves its panel as an unplaced child; it is found by the "Panel1" name that
  // makeToolbarPanel gives it.
  layout->addWidget(findChild<QFrame*>(QStringLiteral("Panel1")));
  buildFilters(layout);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("journalTable"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Fixed rows and widths: a list of 100,000 sheets is never measured.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(22);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setHighlightSections(false);
  // Wide enough in the program's face for the longest window and template
  // name, "顺丰快递单模板 模板二（批量）".
  const int widths[kJournalColumns] = {138, 214, 130, 90, 48, 66, 98, 118, 260, 54};
  for (int c = 0; c < kJournalColumns; ++c) table_->setColumnWidth(c, widths[c]);
  // The address column takes the width left over when the window grows.
  table_->horizontalHeader()->setSectionResizeMode(int(JournalColumn::kAddress), QHeaderView::Stretch);
  auto* tableRow = new QHBoxLayout;
  tableRow->setContentsMargins(8, 0, 8, 0);
  tableRow->addWidget(table_);
  layout->addLayout(tableRow, 1);

  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("countLabel"));
  count_->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(count_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setContentsMargins(10, 0, 10, 4);
  layout->addWidget(status_);

  // A model reset clears the selection without a selection signal, so the button state is
  // rechecked on resets too.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &JournalWindow::updateButtons);
  connect(model_, &QAbstractItemModel::modelReset, this, &JournalWindow::updateButtons);
  // Each keystroke restarts the 300 ms timer, so refresh runs once, 300 ms after the last key.
  typing_.setSingleShot(true);
  typing_.setInterval(300);
  connect(&typing_, &QTimer::timeout, this, &JournalWindow::refresh);
  // No interval is set here: every start passes pollMs.
  queue_.setSingleShot(true);
  connect(&queue_, &QTimer::timeout, this, &JournalWindow::followQueue);

  // Reprints go through `SheetOutput::printer` unless `output` is set otherwise.
  output = &SheetOutput::printer;
  // Nothing is selected yet, so the reprint button starts disabled.
  updateButtons();
}

void JournalWindow::buildToolbar() {
  // The panel starts at the window's width; the layout then sizes it, and the fixed height keeps
  // it from stretching.
  QFrame* bar = makeToolbarPanel(this, width());
  bar->setFixedHeight(79);
  // Left edges step by the 73-pixel button width.
  reprint_ = addToolbarButton(bar, "reprintButton", 8, QStringLiteral("重新打印"), QStringLiteral("单张打印"));
  QToolButton* save = addToolbarButton(bar, "exportButton", 81, QStringLiteral("导出"), QStringLiteral("数据导出"));
  QToolButton* close = addToolbarButton(bar, "closeButton", 154, QStringLiteral("关闭窗口"), QStringLiteral("退出软件"));
  reprint_->setToolTip(QStringLiteral("选中的记录按原样再打印一次，每条一张"));
  save->setToolTip(QStringLiteral("把列出的记录导出为 Excel 文件"));
  connect(reprint_, &QToolButton::clicked, this, &JournalWindow::reprintSelected);
  connect(save, &QToolButton::clicked, this, &JournalWindow::exportList);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
}

void JournalWindow::buildFilters(QBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(6);
  auto label = [&](const QString& text) {
    auto* l = new QLabel(text, this);
    row->addWidget(l);
    return l;
  };
  label(QStringLiteral("日期"));
  day_ = new QDateEdit(QDate::currentDate(), this);
  day_->setObjectName(QStringLiteral("dayEdit"));
  day_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  day_->setCalendarPopup(true);
  day_->setMinimumWidth(112);
  // Disabled while "全部日期" is checked, which it is at first.
  day_->setEnabled(false);
  row->addWidget(day_);
  allDays_ = new QCheckBox(QStringLiteral("全部日期"), this);
  allDays_->setObjectName(QStringLiteral("allDaysCheck"));
  allDays_->setChecked(true);
  row->addWidget(allDays_);
  row->addSpacing(12);
  label(QStringLiteral("模板"));
  template_ = new QComboBox(this);
  template_->setObjectName(QStringLiteral("templateCombo"));
  template_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Item 0 "全部" carries no data, which filter() reads as no template filter.
  template_->addItem(QStringLiteral("全部"));
  row->addWidget(template_);
  row->addSpacing(12);
  computerLabel_ = label(QStringLiteral("电脑"));
  computer_ = new QComboBox(this);
  computer_->setObjectName(QStringLiteral("computerCombo"));
  computer_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  computer_->addItem(QStringLiteral("全部"));
  row->addWidget(computer_);
  // Hidden until fillComputers finds more than one computer.
  computerLabel_->hide();
  computer_->hide();
  auto textFilter = [&](const QString& caption, const char* name, int width) {
    label(caption);
    auto* box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    box->setClearButtonEnabled(true);
    box->setFixedWidth(width);
    row->addWidget(box);
    return box;
  };
  name_ = textFilter(QStringLiteral("姓名"), "nameEdit", 120);
  waybillNo_ = textFilter(QStringLiteral("运单号"), "waybillEdit", 150);
  row->addStretch(1);
  // How long the journal keeps its sheets: applied each time it opens, or
  // at once with "清理…".
  label(QStringLiteral("保留"));
  keepDays_ = new QSpinBox(this);
  keepDays_->setObjectName(QStringLiteral("keepDaysSpin"));
  // 180 is only a first value; open() replaces it with the journal's own setting.
  keepDays_->setRange(1, 3650);
  keepDays_->setValue(180);
  keepDays_->setSuffix(QStringLiteral(" 天"));
  row->addWidget(keepDays_);
  auto* prune = new QPushButton(QStringLiteral("清理…"), this);
  prune->setObjectName(QStringLiteral("pruneButton"));
  row->addWidget(prune);
  layout->addLayout(row);

  connect(allDays_, &QCheckBox::toggled, this, [this](bool all) {
    day_->setEnabled(!all);
    refresh();
  });
  connect(day_, &QDateEdit::dateChanged, this, [this] {
    // A date change matters only while a single day is being listed.
    if (!allDays_->isChecked()) refresh();
  });
  connect(template_, &QComboBox::currentIndexChanged, this, &JournalWindow::refresh);
  connect(computer_, &QComboBox::currentIndexChanged, this, &JournalWindow::refresh);
  // A journal of many sheets is not read again at every key.
  connect(name_, &QLineEdit::textChanged, this, [this] { typing_.start(); });
  connect(waybillNo_, &QLineEdit::textChanged, this, [this] { typing_.start(); });
  // Each change is saved to the journal at once; open() blocks these signals while it loads the
  // saved value.
  connect(keepDays_, &QSpinBox::valueChanged, this, [this](int days) {
    if (PrintJournal* journal = journal_ ? journal_() : nullptr) journal->setKeepDays(days);
  });
  connect(prune, &QPushButton::clicked, this, &JournalWindow::pruneNow);
}

void JournalWindow::pruneNow() {
  PrintJournal* journal = journal_ ? journal_() : nullptr;
  if (!journal) return;
  const int days = keepDays_->value();
  if (ui::tell(dialogs_, QStringLiteral("删除 %1 天以前打印的记录？").arg(days), ui::Icon::kWarning,
               ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  // prune returns how many sheets it removed, which the message reports.
  const int removed = journal->prune(days);
  refresh();
  ui::tell(dialogs_, QStringLiteral("已删除 %1 张的记录。").arg(removed));
}

JournalFilter JournalWindow::filter() const {
  JournalFilter f;
  if (!allDays_->isChecked()) f.day = day_->date();
  const QVariant number = template_->currentData();
  // Template 0 is valid data, so the label windows' label can be filtered on its own.
  if (number.isValid()) f.templateNumber = number.toInt();
  const QVariant computer = computer_->currentData();
  if (computer.isValid()) f.computer = computer.toString();
  // Trimmed, so spaces alone do not filter.
  f.name = name_->text().trimmed();
  f.waybillNo = waybillNo_->text().trimmed();
  return f;
}

void JournalWindow::refresh() {
  // This refresh covers any pending keystroke refresh.
  typing_.stop();
  PrintJournal* journal = journal_ ? journal_() : nullptr;
  if (!journal) {
    model_->setEntries({});
    count_->setText(QStringLiteral("打印记录无法打开（数据文件夹不能写入，或连不上服务器），没有可列出的记录。"));
    return;
  }
  // The old list goes before the new one is read: a long journal is not
  // held twice.
  model_->setEntries({});
  // kListOnly reads only what the list shows; reprintSelected fetches the rest through fillValues.
  model_->setEntries(journal->entries(filter(), kListLimit, PrintJournal::Detail::kListOnly));
  const int n = model_->rowCount();
  // When as many rows come back as the limit allows, more may exist, so the user is asked to
  // narrow the filters.
  count_->setText(n >= kListLimit ? QStringLiteral("只列出最近的 %1 张，请用日期、模板或姓名缩小范围。").arg(n)
                                  : QStringLiteral("共 %1 张").arg(n));
  // Unfiltered, the list is the whole journal, whose templates the filter
  // offers.
  if (unfiltered()) {
    // Only an unfiltered read shows what the whole journal holds; a filtered one would shrink the
    // menus.
    fillTemplates(journal->templatesUsed());
    fillComputers(journal->computersUsed());
  }
}

bool JournalWindow::unfiltered() const {
  const JournalFilter f = filter();
  return !f.day && !f.templateNumber && f.computer.isEmpty() && f.name.isEmpty() && f.waybillNo.isEmpty();
}

void JournalWindow::fillTemplates(const std::vector<std::pair<QString, int>>& used) {
  std::map<int, QString> present;
  // A number used by several windows is named by the first window seen; the map also sorts the
  // menu by number, so 0 comes first.
  for (const auto& [window, number] : used)
    if (!present.count(number)) present.emplace(number, journalTemplateName(window, number));
  // The template chosen stays chosen while the journal has it.
  const QVariant chosen = template_->currentData();
  // Without the blocker, removing and adding items would fire currentIndexChanged and refresh in
  // the middle of filling.
  QSignalBlocker quiet(template_);
  while (template_->count() > 1) template_->removeItem(1);
  for (const auto& [number, name] : present)
    template_->addItem(number == 0 ? name : QStringLiteral("%1  %2").arg(number).arg(name), number);
  // If template 5 was chosen and is gone, findData gives -1, std::max makes it 0, and the menu
  // falls back to "全部".
  template_->setCurrentIndex(chosen.isValid() ? std::max(template_->findData(chosen), 0) : 0);
}

void JournalWindow::fillComputers(const std::vector<QString>& used) {
  // The computer chosen stays chosen while the journal has it.
  const QVariant chosen = computer_->currentData();
  QSignalBlocker quiet(computer_);
  while (computer_->count() > 1) computer_->removeItem(1);
  for (const QString& name : used) computer_->addItem(name, name);
  computer_->setCurrentIndex(chosen.isValid() ? std::max(computer_->findData(chosen), 0) : 0);
  // The menu is also kept while a computer is chosen, so the user can still go back to "全部".
  const bool several = used.size() > 1 || computer_->currentIndex() > 0;
  computerLabel_->setVisible(several);
  computer_->setVisible(several);
}

void JournalWindow::open() {
  PrintJournal* journal = journal_ ? journal_() : nullptr;
  if (journal) {
    // Jobs still waiting in a printer queue are polled while the window shows.
    if (journal->refreshPending().waiting > 0) queue_.start(pollMs);
    // The blocker keeps the value just read from being written back through valueChanged.
    QSignalBlocker quiet(keepDays_);
    keepDays_->setValue(journal->keepDays());
  }
  keepDays_->setEnabled(journal);
  // The templates the filter offers are those of the whole journal, read
  // here too when the filters left from last time narrow the list.
  if (journal && !unfiltered()) {
    fillTemplates(journal->templatesUsed());
    fillComputers(journal->computersUsed());
  }
  refresh();
  if (journal)
    if (auto notice = journal->noticeToTell()) ui::tell(dialogs_, *notice, ui::Icon::kWarning);
  runModal(this);
}

std::vector<const JournalEntry*> JournalWindow::selectedEntries() const {
  std::vector<int> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.push_back(i.row());
  // selectedRows comes in the order rows were selected; sorting prints in table order.
  std::sort(rows.begin(), rows.end());
  std::vector<const JournalEntry*> out;
  // The pointers point into the model's vector and are valid only until the next setEntries.
  for (int r : rows) out.push_back(&model_->entries()[size_t(r)]);
  return out;
}

void JournalWindow::updateButtons() { reprint_->setEnabled(table_ && table_->selectionModel()->hasSelection()); }

void JournalWindow::reprintSelected() {
  // Otherwise the keystroke timer could fire during the progress loop's processEvents and refresh
  // the list mid-reprint.
  typing_.stop();
  // Copies: the list may be read again while the sheets print.
  std::vector<JournalEntry> chosen;
  for (const JournalEntry* e : selectedEntries()) chosen.push_back(*e);
  if (chosen.empty()) {
    ui::tell(dialogs_, QStringLiteral("请先在列表中选中要重新打印的记录。"));
    return;
  }
  PrintJournal* journal = journal_ ? journal_() : nullptr;
  // The list holds what it shows; a reprint needs every value that printed.
  if (journal) journal->fillValues(chosen);
  std::vector<const JournalEntry*> pointers;
  // `chosen` is not resized after this, so these pointers stay valid for the whole loop.
  for (const JournalEntry& e : chosen) pointers.push_back(&e);

  QProgressDialog progress(QStringLiteral("正在重新打印……"), QStringLiteral("取消"), 0, int(chosen.size()), this);
  progress.setWindowTitle(windowTitle());
  progress.setMinimumDuration(500);
  progress.setWindowModality(Qt::WindowModal);
  int done = 0;
  // What went to each printer, in the order first used.
  std::vector<report::PrintOutcome> sent;
  for (const ReprintGroup& group : reprintGroups(pointers)) {
    // A window without settings prints with the default layout and an empty printer name.
    const std::optional<WindowSettings> settings = settingsOf_ ? settingsOf_(group.window) : std::nullopt;
    const WaybillLayout layout = settings ? settings->layout : WaybillLayout{};
    const QString printer = settings ? settings->printerName : QString();
    QString error;
    auto sheets = ReprintReport::make(group, layout, error);
    if (!sheets) {
      ui::showError(dialogs_, error);
      // A group that cannot be built still counts as done, so the progress reaches its end.
      done += int(group.entries.size());
      continue;
    }
    // Journalled as a new job of the same window and template; a reprint
    // to a printer waits in its queue, followed while this window shows.
    PrintSession session(journal, report::cupsQueue());
    SheetPrint print;
    print.report = &sheets->report();
    print.job.window = group.window;
    print.job.templateNumber = group.templateNumber;
    // A band is an index into the group's entries, giving the row the journal records for that
    // sheet.
    print.rowOf = [&group](int band) { return group.entries[size_t(band)]->row; };
    print.correction = savedCorrection(printer, group.templateNumber);
    print.title = windowTitle();
    // Progress runs across groups: after a first group of 3 entries, sheet 2 of the next group
    // shows 5.
    const int before = done;
    report::PrintOutcome result = session.print(print, output(printer), [&](int sheet, int) {
      progress.setValue(before + sheet);
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
    done += int(group.entries.size());
    if (!result.error.isEmpty()) {
      ui::showError(dialogs_, result.error);
      // An error stops the groups still to come; earlier outcomes are still summarised.
      break;
    }
    // Outcomes for the same printer are merged: pages are added up, and cancelled holds if either
    // run was cancelled.
    auto same = std::find_if(sent.begin(), sent.end(), [&](const auto& o) { return o.printer == result.printer; });
    if (same == sent.end()) {
      sent.push_back(result);
    } else {
      same->pagesSent += result.pagesSent;
      same->cancelled = same->cancelled || result.cancelled;
    }
    if (result.cancelled) break;
  }
  // Setting the maximum closes the dialog even after an early stop.
  progress.setValue(int(chosen.size()));
  QStringList said;
  for (const report::PrintOutcome& out : sent) said << sentSummary(out);
  // One summary per printer, joined with "；".
  status_->setText(said.join(QStringLiteral("；")));
  refresh();
  // A reprint to a printer waits in its queue: its result comes in later.
  queue_.start(pollMs);
}

void JournalWindow::followQueue() {
  PrintJournal* journal = journal_ ? journal_() : nullptr;
  // Hidden or without a journal, polling stops, since the timer is not restarted.
  if (!journal || !isVisible()) return;
  const PrintJournal::PendingJobs jobs = journal->refreshPending();
  // Settled jobs changed their results, so the list is read again.
  if (jobs.settled > 0) refresh();
  if (jobs.waiting > 0) queue_.start(pollMs);
}

void JournalWindow::exportList() {
  const QString chosen = dialogs_.saveFileName(QStringLiteral("导出打印记录"), QStringLiteral("Excel 文件 (*.xls)"));
  if (chosen.isEmpty()) return;
  // What is written is what the filters list: text typed a moment ago
  // counts, and the list is not read again while it is written.
  if (typing_.isActive()) refresh();
  // A reference to the model's entries, which nothing replaces while the file is written.
  const std::vector<JournalEntry>& entries = model_->entries();
  std::optional<QString> error;
  {
    // A maximum of at least 1 keeps the range valid for an empty list.
    QProgressDialog progress(QStringLiteral("正在导出……"), QStringLiteral("取消"), 0,
                             std::max(int(entries.size()), 1), this);
    progress.setWindowTitle(windowTitle());
    progress.setMinimumDuration(300);
    progress.setWindowModality(Qt::WindowModal);
    error = exportJournal(entries, exportFileName(chosen), [&](int done, int total) {
      progress.setValue(std::min(done, std::max(total, 1)));
      QApplication::processEvents();
      return !progress.wasCanceled();
    });
  }
  // The user's own cancel is not reported.
  if (error == QStringLiteral("cancelled")) return;
  if (error) return ui::showError(dialogs_, *error);
  // Reached only when exportJournal returned no error text.
  ui::tell(dialogs_, QStringLiteral("打印记录导出成功！"));
}

}  // namespace waybill
