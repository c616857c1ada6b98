// DuplicatesDialog: the window "查找重复".  It lists the groups of rows that
// are the same recipient (sameRecipients, records/core/Duplicates.h), each
// with one row marked "保留" (the one proposed, which a click on another row
// of the group changes), and a tick per group: a group without it is left
// alone.  Accepted, it says which rows go (rowsToDelete); the page asks
// once more and deletes them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace waybill {

class DuplicatesDialog : public QDialog {
  Q_OBJECT
 public:
  struct Group {
    std::vector<int> rows;  // rows of the list, ascending
    int keep = 0;           // index into rows
  };
  // `values(row)` gives a row's values under `columns`.
  DuplicatesDialog(const QStringList& columns, std::vector<Group> groups,
                   const std::function<std::vector<QString>(int row)>& values, QWidget* parent = nullptr);

  // What the controls do, for tests too: keep row `index` of group `group`;
  // handle a group or leave it alone.
  void keep(int group, int index);
  void setHandled(int group, bool handled);
  int kept(int group) const { return groups_[size_t(group)].keep; }
  bool handled(int group) const;
  int groupCount() const { return int(groups_.size()); }

  // The rows the user chose to delete: every row of a handled group but
  // its kept one, ascending.
  std::vector<int> rowsToDelete() const;

  QTreeWidget* tree() const { return tree_; }

 private:
  void showMarks(int group);
  void updateCount();

  std::vector<Group> groups_;
  QTreeWidget* tree_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace waybill
