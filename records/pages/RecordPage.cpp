/*
 * Base widget of the record pages: helpers place labels, boxes, buttons, the grid and hide/show
 * menu pairs at fixed positions, and addBox records each box that has a column in entries_. A
 * double-click on the grid calls beginChange, which fills those boxes from the current row and
 * remembers its key and version; finishChange then writes only the boxes the user typed in and
 * settles any conflict with a change made on another computer. Deleting, finding duplicates,
 * printing the selection, searching and refreshing all go through set_, and failed shows any error
 * it returns.
 */
#include "records/pages/RecordPage.h"

#include <QFrame>
#include <QLabel>
#include <QApplication>
#include <QPainter>
#include <QProgressDialog>
#include <QStackedWidget>
#include <algorithm>

#include "platform/ui/Artwork.h"
#include "records/core/Duplicates.h"
#include "records/pages/DuplicatesDialog.h"
#include "records/pages/RecognizeMarks.h"

namespace waybill {

RecordPage::RecordPage(ui::Dialogs& dialogs, RecordSet* set, RecordSetModel* model, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), set_(set), model_(model) {}

// Every box that has a column, in the order addBox created them.
std::vector<QLineEdit*> RecordPage::boxesClearedOnShow() const {
  std::vector<QLineEdit*> boxes;
  for (auto& [box, column] : entries_) boxes.push_back(box);
  return boxes;
}

QLabel* RecordPage::addLabel(const QString& text, QPoint at, const QFont& font) {
  auto* l = new QLabel(text, this);
  l->setFont(font);
  l->adjustSize();
  l->move(at);
  return l;
}

QLineEdit* RecordPage::addBox(const Box& b, int height, int fontPixels) {
  if (b.label) addLabel(QString::fromUtf8(b.label), b.labelAt, report::pixelFont(QStringLiteral("宋体"), 14));
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::fromUtf8(b.name));
  e->setFont(report::pixelFont(QStringLiteral("宋体"), fontPixels));
  e->setGeometry(b.boxAt.x(), b.boxAt.y(), b.width, height);
  e->setFrame(false);
  // The last rule paints a box yellow while setUnsure has set its property; the arguments fill the
  // property name and the colour.
  e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7f9db9; background: white; padding: 0 2px; }"
                                  "QLineEdit:read-only { border: 1px solid #7f9db9; }"
                                  "QLineEdit[%1=\"true\"] { background: %2; }")
                       .arg(QString::fromUtf8(kUnsureProperty), unsureColor().name()));
  // A box added without a column is left out of entries_, so beginChange, finishChange,
  // clearEntries and entryValues never touch it.
  if (b.column) entries_.emplace_back(e, QString::fromUtf8(b.column));
  return e;
}

void RecordPage::addVerticalTitle(const QString& text, int shift) {
  // At most four characters, one per label, 24 pixels apart from 20 + shift down.
  const int tops[] = {20 + shift, 44 + shift, 68 + shift, 92 + shift};
  for (int i = 0; i < text.size() && i < 4; ++i) {
    QLabel* l = addLabel(text.mid(i, 1), QPoint(16, tops[i]), report::pixelFont(QStringLiteral("黑体"), 19, true));
    l->setStyleSheet(QStringLiteral("color: blue;"));
  }
}

void RecordPage::addSearchTitle(int ruleTop) {
  QLabel* title = addLabel(QStringLiteral("单项查询"), QPoint(40, ruleTop - 8), report::pixelFont(QStringLiteral("宋体"), 14, true));
  title->setStyleSheet(QStringLiteral("color: blue;"));
  // Two rule segments, left and right of the title placed at x 40, leaving the gap from 36 to 104
  // for its text.
  for (QRect r : {QRect(0, ruleTop, 36, 2), QRect(104, ruleTop, 881, 2)}) {
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(r);
  }
}

QPushButton* RecordPage::addButton(const char* name, const QString& caption, const QRect& r) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(QString::fromUtf8(name));
  b->setFont(report::pixelFont(QStringLiteral("宋体"), 14));
  b->setGeometry(r);
  b->setFlat(true);
  b->setStyleSheet(QStringLiteral(
      "QPushButton { border: 1px solid #8aa8c8; border-radius: 2px; background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
      " stop:0 #ffffff, stop:1 #dde8f4); }"
      "QPushButton:hover { background: #e8f2ff; } QPushButton:pressed { background: #c8dcf0; }"
      "QPushButton:disabled { color: #9a9a9a; border-color: #c0c8d0; background: #f0f0f0; }"));
  return b;
}

RecordGrid* RecordPage::addGrid(const char* name, const QRect& r, const QStringList& columns,
                                const std::vector<int>& widths, const QStringList& titles) {
  grid_ = new RecordGrid(this);
  grid_->setObjectName(QString::fromUtf8(name));
  grid_->setGeometry(r);
  model_->setColumns(columns, titles);
  grid_->setRecordModel(model_, widths);
  // An 11-digit mobile and a waybill number of 15 characters show whole.
  grid_->setColumnSample(int(columns.indexOf(QStringLiteral("手机"))), QStringLiteral("13800138000"));
  grid_->setColumnSample(int(columns.indexOf(QStringLiteral("运单号"))), QStringLiteral("SF1234567890123"));
  connect(grid_, &RecordGrid::rowDoubleClicked, this, [this] { beginChange(); });
  return grid_;
}

// Two actions with one caption, only one visible at a time: hide hides the column and reveals
// show, and show brings it back.
void RecordPage::addHidePair(QMenu* menu, const char* hideName, const char* showName, const QString& caption,
                             int column) {
  QAction* hide = menu->addAction(caption);
  hide->setObjectName(QString::fromUtf8(hideName));
  QAction* show = menu->addAction(caption);
  show->setObjectName(QString::fromUtf8(showName));
  show->setCheckable(true);
  show->setChecked(true);
  show->setVisible(false);
  // Each lambda sets show checked again, since triggering a checkable action unchecks it.
  connect(hide, &QAction::triggered, this, [=, this] {
    hide->setVisible(false);
    show->setVisible(true);
    show->setChecked(true);
    grid_->setColumnShown(column, false);
  });
  connect(show, &QAction::triggered, this, [=, this] {
    show->setVisible(false);
    show->setChecked(true);
    hide->setVisible(true);
    grid_->setColumnShown(column, true);
  });
}

void RecordPage::clearEntries() {
  for (auto& [box, column] : entries_) box->clear();
}

// Looks only at the first count boxes in addBox order; a count above the number of boxes stops at
// the last one.
bool RecordPage::entriesEmpty(size_t count) const {
  for (size_t i = 0; i < count && i < entries_.size(); ++i)
    if (!entries_[i].first->text().isEmpty()) return false;
  return true;
}

std::vector<std::pair<QString, QString>> RecordPage::entryValues() const {
  std::vector<std::pair<QString, QString>> v;
  for (auto& [box, column] : entries_) v.emplace_back(column, box->text());
  return v;
}

// Returns true, after showing the message, only when there is an error, so callers can write if
// (!failed(...)).
bool RecordPage::failed(const std::optional<QString>& error) {
  if (!error) return false;
  ui::showError(dialogs_, *error);
  return true;
}

void RecordPage::beginChange() {
  addButton_->setEnabled(false);
  changeButton_->setEnabled(true);
  // setText clears each box's modified flag: only what the user types
  // afterwards is written by "修改".
  for (auto& [box, column] : entries_) box->setText(set_->field(column));
  // The row as the user saw it: a refresh while they type does not make
  // another computer's change of it look seen.
  editingKey_ = set_->rowKey(set_->currentRow());
  // Kept until finishChange, which uses this version only while the current row is still the one
  // editing began on.
  editingVersion_ = set_->rowVersion(set_->currentRow());
}

void RecordPage::finishChange() {
  // Even on an empty set the buttons are reset and the boxes cleared below.
  if (set_->rowCount() == 0) {
    ui::tell(dialogs_, QStringLiteral("当前修改记录为空！"));
  } else {
    std::vector<std::pair<QString, QString>> changed;
    for (auto& [box, column] : entries_)
      if (box->isModified()) changed.emplace_back(column, box->text());
    std::optional<RowConflict> conflict;
    std::optional<RowVersion> seen;
    if (set_->rowKey(set_->currentRow()) == editingKey_) seen = editingVersion_;
    std::optional<QString> error = set_->changeCurrent(changed, &conflict, seen);
    // Another computer got there first: nothing is stored until the user
    // has seen both rows and chosen; a choice can meet yet another change.
    bool keptTheirs = false;
    // A deleted row (gone) ends the loop; otherwise it runs until the row is stored, kept as the
    // other computer left it, or the user cancels.
    while (conflict && !conflict->gone) {
      // Both made the same change: nothing to choose, and it is stored.
      const bool same = conflict->differing().empty();
      // A conflict with no differing columns takes the "keep theirs" path with keptTheirs false,
      // so the success message is still shown.
      const ui::Answer answer = same ? ui::Answer::kNo : askConflict(*conflict);
      // Returning here leaves "修改" enabled and the boxes filled.
      if (answer == ui::Answer::kCancel) return;  // the boxes keep what was typed, for another try
      if (answer == ui::Answer::kNo) {
        set_->keepStored(*conflict);
        keptTheirs = !same;
        error.reset();
        conflict.reset();
        break;
      }
      // Overwrites with a copy of this conflict; if yet another change has arrived, conflict is
      // set again and the loop asks once more.
      error = set_->overwrite(RowConflict(*conflict), &conflict);
    }
    if (keptTheirs) {
      // Nothing of the user's stored, and nothing to say: they chose it.
    } else if (conflict && conflict->gone) {
      ui::tell(dialogs_, QStringLiteral("这条记录已被另一台电脑删除，您的修改没有保存。"), ui::Icon::kWarning);
      // After a deletion the set is refreshed so the grid drops the deleted row.
      failed(set_->refresh());
    } else if (!failed(error)) {
      ui::tell(dialogs_, QStringLiteral("修改记录成功！"));
    }
  }
  addButton_->setEnabled(true);
  changeButton_->setEnabled(false);
  clearEntries();
}

ui::Answer RecordPage::askConflict(const RowConflict& conflict) {
  QString text = QStringLiteral("这条记录在您打开后已被另一台电脑修改。不同的地方：\n");
  for (int c : conflict.differing())
    text += QStringLiteral("\n%1　对方：%2　您的：%3")
                .arg(set_->columnNames().value(c), conflict.stored[size_t(c)], conflict.yours[size_t(c)]);
  text += QStringLiteral("\n\n用您的修改覆盖对方的，还是保留对方的修改？");
  // The captions pair with Ok, No and Cancel: Ok overwrites with the user's values, No keeps the
  // stored row.
  ui::Message m{text, QStringLiteral("记录已被修改"), ui::Icon::kWarning, ui::Buttons::kOkNoCancel,
                {QStringLiteral("用我的修改覆盖"), QStringLiteral("保留对方的修改"), QStringLiteral("取消")}};
  return dialogs_.message(m);
}

void RecordPage::deleteSelected() {
  // Highest first, so deleting a row never shifts the rows still to be deleted.
  std::vector<int> rows = grid_->selectedRowsDescending();
  if (rows.empty()) {
    ui::tell(dialogs_,
             QStringLiteral("请单击左边的序号选中一条记录或拖选一段记录，\r\n也可以用Ctrl及Shift来进行多选，然后再删除记录。"),
             ui::Icon::kInformation);
    return;
  }
  if (ui::tell(dialogs_, QStringLiteral("确定要删除选中的记录？"), ui::Icon::kWarning, ui::Buttons::kOkCancel) !=
      ui::Answer::kOk)
    return;
  // Checked after the confirmation, since the set may have emptied while the question was open.
  if (set_->rowCount() == 0) return;
  grid_->setUpdatesEnabled(false);
  grid_->clearSelection();
  // The first failure stops the loop; rows after it in the list stay.
  for (int row : rows)
    if (failed(set_->deleteRow(row))) break;
  grid_->setUpdatesEnabled(true);
}

void RecordPage::findDuplicates() {
  const int count = set_->rowCount();
  std::vector<std::vector<int>> found;
  {
    // A list of 100,000 rows takes a moment: the bar shows when it is slow.
    QProgressDialog progress(QStringLiteral("正在查找重复记录……"), QString(), 0, std::max(count, 1), this);
    progress.setWindowTitle(QStringLiteral("查找重复"));
    progress.setMinimumDuration(300);
    progress.setWindowModality(Qt::WindowModal);
    const int name = set_->columnIndex(QStringLiteral("姓名")), city = set_->columnIndex(QStringLiteral("城市")),
              address = set_->columnIndex(QStringLiteral("地址")), mobile = set_->columnIndex(QStringLiteral("手机"));
    // A column the set lacks reads as an empty string for every row.
    auto value = [this](int row, int column) { return column < 0 ? QString() : set_->value(row, column); };
    found = sameRecipients(
        count,
        [&](int r) { return RecipientFields{value(r, name), value(r, city), value(r, address), value(r, mobile)}; },
        [&](int done, int total) {
          progress.setValue(std::min(done, std::max(total, 1)));
          // Lets the bar paint and the window stay responsive during a long search.
          QApplication::processEvents();
          return true;
        });
  }
  // The block above has already destroyed the progress dialog before any message or the duplicates
  // dialog opens.
  if (found.empty()) {
    ui::tell(dialogs_, QStringLiteral("没有找到重复的记录。"), ui::Icon::kInformation);
    return;
  }
  std::vector<DuplicatesDialog::Group> groups;
  groups.reserve(found.size());
  for (std::vector<int>& rows : found) {
    std::vector<std::vector<QString>> values;
    for (int r : rows) values.push_back(set_->rowValues(r));
    // Each group keeps its row numbers, with proposedKeep choosing from that group's row values.
    groups.push_back({std::move(rows), proposedKeep(values)});
  }
  DuplicatesDialog dialog(set_->columnNames(), std::move(groups), [this](int row) { return set_->rowValues(row); }, this);
  // runDuplicates decides how the dialog is shown, so it need not be exec() every time.
  if (runDuplicates(&dialog) != QDialog::Accepted) return;
  const std::vector<int> doomed = dialog.rowsToDelete();
  if (doomed.empty()) return;
  if (ui::tell(dialogs_, QStringLiteral("确定要删除这 %1 条重复的记录？每组只保留选定的一条。").arg(doomed.size()),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  grid_->clearSelection();
  // All chosen rows are deleted in one call, after the selection is cleared.
  if (!failed(set_->deleteRows(doomed)))
    ui::tell(dialogs_, QStringLiteral("已删除 %1 条重复的记录。").arg(doomed.size()), ui::Icon::kInformation);
}

void RecordPage::addPrintSelected(QMenu* menu) {
  printSelectedAction_ = new QAction(QStringLiteral("打印选中记录"), menu);
  printSelectedAction_->setObjectName(QStringLiteral("printSelectedAction"));
  printSelectedAction_->setVisible(false);
  // The action goes to the top of the menu with a separator under it; on an empty menu it is
  // simply appended with no separator.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  menu->insertAction(first, printSelectedAction_);
  if (first) menu->insertSeparator(first);
  connect(printSelectedAction_, &QAction::triggered, this, &RecordPage::printSelected);
}

void RecordPage::setPrintSelected(std::function<void(std::vector<RowKey>)> print) {
  printSelected_ = std::move(print);
  // The action is created hidden, so addPrintSelected has to run before this call for the action
  // to show.
  if (printSelectedAction_) printSelectedAction_->setVisible(bool(printSelected_));
}

void RecordPage::printSelected() {
  if (!printSelected_) return;
  std::vector<int> rows = grid_->selectedRowsDescending();
  // Reversed to print in grid order; with nothing selected, a valid current row is printed on its
  // own.
  std::reverse(rows.begin(), rows.end());
  if (rows.empty() && set_->currentRow() >= 0 && set_->currentRow() < set_->rowCount()) rows.push_back(set_->currentRow());
  if (rows.empty()) {
    ui::tell(dialogs_, QStringLiteral("请先在表格中选中要打印的记录。"), ui::Icon::kInformation);
    return;
  }
  std::vector<RowKey> keys;
  keys.reserve(rows.size());
  // Rows are handed on as keys, not row numbers.
  for (int row : rows) keys.push_back(set_->rowKey(row));
  printSelected_(std::move(keys));
}

// Runs one requery per non-empty box, in box order, and stops at the first error.
void RecordPage::search(const std::vector<std::pair<QLineEdit*, QString>>& boxes) {
  for (auto& [box, column] : boxes) {
    if (box->text().isEmpty()) continue;
    if (failed(set_->requery(Query::containing(set_->query().table, column, box->text())))) return;
  }
}

void RecordPage::refresh(const std::vector<std::pair<QLineEdit*, QString>>& boxes) {
  for (auto& [box, column] : boxes) box->clear();
  // Clears the search boxes, then requeries the whole table of the current query.
  failed(set_->requery(Query::all(set_->query().table)));
}

void RecordPage::showSelf(QWidget* first) {
  // Only a page inside a QStackedWidget switches itself into view; focus goes to first either way.
  if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) stack->setCurrentWidget(this);
  if (first) first->setFocus();
}

void RecordPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The page's background picture is drawn at the origin, under the child widgets.
  p.drawPixmap(0, 0, ui::artwork::pageBackground());
}

}  // namespace waybill
