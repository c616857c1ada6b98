// What the sender, recipient and import pages share: labelled entry boxes
// bound to columns, the grid, adding, changing (with the boxes' modified
// flags), deleting the selected rows, searching one column at a time,
// refreshing, finding the rows of one recipient (查找重复), and hiding grid
// columns through pairs of ticked menu items.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/report/Fonts.h"
#include "platform/ui/Dialogs.h"
#include "records/pages/RecordGrid.h"
#include "records/core/RecordSet.h"

namespace waybill {

class RecordPage : public QWidget {
  Q_OBJECT
 public:
  // The page's show action: what its toolbar button does.
  virtual void showAction() = 0;
  // The boxes emptied when the main window is shown.
  virtual std::vector<QLineEdit*> boxesClearedOnShow() const;

  RecordGrid* grid() const { return grid_; }
  RecordSet* recordSet() const { return set_; }

  // Whoever prints "打印选中记录": it gets the keys of the selected rows,
  // in the grid's order, or the current row's when none is selected.  The
  // menu item shows only on pages that were given one.
  void setPrintSelected(std::function<void(std::vector<RowKey>)> print);

  // "查找重复" (recipient and import pages): the rows shown that are the
  // same recipient, in groups, in the dialog "查找重复" (DuplicatesDialog.h),
  // shown through runDuplicates; then, after a question, every row of a
  // group but the one the user keeps is deleted in one transaction.
  void findDuplicates();
  std::function<int(QDialog*)> runDuplicates = [](QDialog* d) { return d->exec(); };

 protected:
  struct Box {
    const char* label;
    QPoint labelAt;
    const char* name;
    QPoint boxAt;
    int width;
    const char* column;
  };
  RecordPage(ui::Dialogs& dialogs, RecordSet* set, RecordSetModel* model, QWidget* parent);

  QLineEdit* addBox(const Box& b, int height, int fontPixels = 14);
  QLabel* addLabel(const QString& text, QPoint at, const QFont& font);
  // Four characters down the left edge, from 20 + `shift`.
  void addVerticalTitle(const QString& text, int shift = 0);
  // The title "单项查询" over the search boxes, interrupting a rule at `ruleTop`.
  void addSearchTitle(int ruleTop);
  QPushButton* addButton(const char* name, const QString& caption, const QRect& r);
  RecordGrid* addGrid(const char* name, const QRect& r, const QStringList& columns, const std::vector<int>& widths,
                      const QStringList& titles = {});
  // A pair of items in `menu` that hide and show the grid's column.
  void addHidePair(QMenu* menu, const char* hideName, const char* showName, const QString& caption, int column);
  // "打印选中记录" at the head of `menu`, hidden until setPrintSelected().
  void addPrintSelected(QMenu* menu);

  // The pairs of entry box and column, in the order of the boxes.
  std::vector<std::pair<QLineEdit*, QString>> entries_;
  void clearEntries();
  bool entriesEmpty(size_t count) const;  // the first `count` boxes
  std::vector<std::pair<QString, QString>> entryValues() const;

  // Double-click or "修改记录": fill the boxes from the current row.
  void beginChange();
  // "修改": write the boxes the user changed into the current row.
  void finishChange();
  // When another computer changed the row being saved: both rows, and
  // kOk to store the user's over it, kNo to keep the other's, kCancel.
  ui::Answer askConflict(const RowConflict& conflict);
  // "删除": the hint, the question, then the selected rows.
  void deleteSelected();
  // "查询" over (box, column) pairs in order; "刷新".
  void search(const std::vector<std::pair<QLineEdit*, QString>>& boxes);
  void refresh(const std::vector<std::pair<QLineEdit*, QString>>& boxes);
  // Makes this page the one in view, focus on `first`.
  void showSelf(QWidget* first);

  // A database error, in the standard error box.  True when there was one.
  bool failed(const std::optional<QString>& error);

  void paintEvent(QPaintEvent* e) override;

  ui::Dialogs& dialogs_;
  RecordSet* set_;
  RecordSetModel* model_;
  RecordGrid* grid_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* changeButton_ = nullptr;

 private:
  void printSelected();
  // The row whose values beginChange put in the boxes, and its version then.
  RowKey editingKey_ = 0;
  RowVersion editingVersion_ = 0;
  QAction* printSelectedAction_ = nullptr;
  std::function<void(std::vector<RowKey>)> printSelected_;
};

}  // namespace waybill
