/*
 * Shows groups of duplicate rows as a two-level tree and turns the user's choices into a sorted
 * list of rows to delete. Each group is a top-level item with a tick, and each of its rows is a
 * child item. The kept row of each group is held in groups_, while whether a group is handled is
 * read from its tick in the tree. A click on a row calls keep, and a tick change calls showMarks
 * and updateCount. rowsToDelete combines both sources of state.
 */
#include "records/pages/DuplicatesDialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "platform/report/Fonts.h"
#include "platform/ui/Look.h"

namespace waybill {

namespace {
// These are the texts for the second column: the kept row always shows kKeep, and the other rows
// show kGo only while their group is ticked.
const QString kKeep = QStringLiteral("✔ 保留");
const QString kGo = QStringLiteral("删除");
}  // namespace

DuplicatesDialog::DuplicatesDialog(const QStringList& columns, std::vector<Group> groups,
                                   const std::function<std::vector<QString>(int row)>& values, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      groups_(std::move(groups)) {
  setObjectName(QStringLiteral("duplicatesDialog"));
  setWindowTitle(QStringLiteral("查找重复"));
  setFont(ui::programFace());
  resize(1000, 600);

  auto* layout = new QVBoxLayout(this);
  int rows = 0;
  // Total rows over all groups, used in the summary; for example, groups of 2 and 3 rows give 5.
  for (const Group& g : groups_) rows += int(g.rows.size());
  auto* summary = new QLabel(QStringLiteral("找到 %1 组收件人相同的记录，共 %2 条（手机相同，或姓名和地址相同）。"
                                            "每组保留标有“保留”的一条，其余删除；单击一行改为保留该行，"
                                            "不勾选的组不作处理。")
                                 .arg(groups_.size())
                                 .arg(rows),
                             this);
  summary->setObjectName(QStringLiteral("summaryLabel"));
  summary->setWordWrap(true);
  layout->addWidget(summary);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("groupTree"));
  // Two leading columns, the group label and the keep/delete mark, come before the given columns,
  // so value c lands in column c + 2.
  tree_->setColumnCount(int(columns.size()) + 2);
  tree_->setHeaderLabels(QStringList{QStringLiteral("组"), QStringLiteral("处理")} + columns);
  tree_->setUniformRowHeights(true);
  tree_->setAlternatingRowColors(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (size_t g = 0; g < groups_.size(); ++g) {
    auto* top = new QTreeWidgetItem(tree_);
    top->setText(0, QStringLiteral("第 %1 组（%2 条）").arg(g + 1).arg(groups_[g].rows.size()));
    top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    top->setCheckState(0, Qt::Checked);
    for (int row : groups_[g].rows) {
      auto* item = new QTreeWidgetItem(top);
      item->setText(0, QStringLiteral("第 %1 行").arg(row + 1));
      const std::vector<QString> v = values(row);
      // Values past the number of columns are dropped, and a shorter vector leaves the remaining
      // cells empty.
      for (size_t c = 0; c < v.size() && int(c) < columns.size(); ++c) item->setText(int(c) + 2, v[c]);
    }
    // No itemChanged handler is connected yet at this point, so each group's marks are drawn here
    // once.
    showMarks(int(g));
  }
  tree_->expandAll();
  tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < tree_->columnCount(); ++c) tree_->resizeColumnToContents(c);
  layout->addWidget(tree_, 1);

  // A click, or Enter on the current row, keeps that row.
  auto keepItem = [this](QTreeWidgetItem* item) {
    // Only child rows have a parent, so a click on a group line does nothing here.
    if (QTreeWidgetItem* top = item->parent()) keep(tree_->indexOfTopLevelItem(top), top->indexOfChild(item));
  };
  connect(tree_, &QTreeWidget::itemClicked, this, keepItem);
  connect(tree_, &QTreeWidget::itemActivated, this, keepItem);
  // A tick toggled by the user or by setHandled redraws that group's marks and the count; changes
  // to child items are ignored.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (!item->parent() && column == 0) {
      showMarks(tree_->indexOfTopLevelItem(item));
      updateCount();
    }
  });

  auto* bottom = new QHBoxLayout;
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("countLabel"));
  bottom->addWidget(count_, 1);
  auto* buttons = new QDialogButtonBox(this);
  delete_ = buttons->addButton(QStringLiteral("删除重复记录"), QDialogButtonBox::AcceptRole);
  delete_->setObjectName(QStringLiteral("deleteDuplicatesButton"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);
  updateCount();
}

void DuplicatesDialog::keep(int group, int index) {
  // Out-of-range groups or indices are ignored. The count is not refreshed because a handled group
  // deletes all rows but one, whichever row is kept.
  if (group < 0 || group >= groupCount() || index < 0 || index >= int(groups_[size_t(group)].rows.size())) return;
  groups_[size_t(group)].keep = index;
  showMarks(group);
}

void DuplicatesDialog::setHandled(int group, bool handled) {
  if (group < 0 || group >= groupCount()) return;
  // Going through the checkbox lets the itemChanged connection update the marks and the count,
  // just as a user's tick does.
  tree_->topLevelItem(group)->setCheckState(0, handled ? Qt::Checked : Qt::Unchecked);
}

bool DuplicatesDialog::handled(int group) const { return tree_->topLevelItem(group)->checkState(0) == Qt::Checked; }

std::vector<int> DuplicatesDialog::rowsToDelete() const {
  std::vector<int> rows;
  for (int g = 0; g < groupCount(); ++g) {
    if (!handled(g)) continue;
    const Group& group = groups_[size_t(g)];
    for (size_t i = 0; i < group.rows.size(); ++i)
      if (int(i) != group.keep) rows.push_back(group.rows[i]);
  }
  // Each group is ascending, but groups interleave. For example, [3, 8] and [2, 5], each keeping
  // its first row, give [8, 5], which sorts to [5, 8].
  std::sort(rows.begin(), rows.end());
  return rows;
}

void DuplicatesDialog::showMarks(int group) {
  QTreeWidgetItem* top = tree_->topLevelItem(group);
  const bool on = top->checkState(0) == Qt::Checked;
  // Tree signals are blocked while the children are restyled, so these edits do not emit
  // itemChanged.
  const QSignalBlocker quiet(tree_);
  for (int i = 0; i < top->childCount(); ++i) {
    QTreeWidgetItem* item = top->child(i);
    const bool kept = i == groups_[size_t(group)].keep;
    // An unticked group shows a mark only on its kept row; its other rows stay blank.
    item->setText(1, kept ? kKeep : on ? kGo : QString());
    QFont f = item->font(1);
    f.setBold(kept);
    for (int c = 0; c < tree_->columnCount(); ++c) item->setFont(c, f);
    item->setForeground(1, kept ? QColor(0, 110, 0) : QColor(180, 0, 0));
  }
}

void DuplicatesDialog::updateCount() {
  const int n = int(rowsToDelete().size());
  count_->setText(QStringLiteral("将删除 %1 条记录。").arg(n));
  // When every group is unticked nothing would be deleted, so the delete button is disabled.
  delete_->setEnabled(n > 0);
}

}  // namespace waybill
