// The import page: the imported list of excel, replaced from a spreadsheet,
// searched one column at a time, rows deleted, duplicates found, grid
// columns hidden.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "records/core/OrderImport.h"
#include "records/pages/RecordPage.h"

namespace waybill {

class RecordStorage;
class RecordStore;

class ImportPage : public RecordPage {
  Q_OBJECT
 public:
  ImportPage(ui::Dialogs& dialogs, RecordStore& store, QWidget* parent);
  // The remembered sender name, which narrows the sender list after an
  // import so that the current sender stays current.
  void setRememberedSender(std::function<QString()> name) { rememberedSender_ = std::move(name); }

  void showAction() override;
  // "...": the path of a file chosen in the file dialog.
  void choosePath();
  // "开始导入": the list's own .xls imports at once; any other file of
  // orders after "导入设置" (ImportSettings.h), shown through runSettings.
  // When orders of the file go to the same recipient, the user is asked
  // whether they import as one parcel each (mergeParcel, Duplicates.h).
  void startImport();
  std::function<int(QDialog*)> runSettings = [](QDialog* d) { return d->exec(); };
  // Why the last import failed, for the log and the tests.
  const QString& lastError() const { return lastError_; }
  // Where import settings are remembered; the user's data folder unless a
  // test gives another.
  void setRememberedMappings(const QString& path) { remembered_ = RememberedMappings(path); }

  // "导出发货单" in the grid's context menu, shown once given.
  void setShippingExport(std::function<void()> exportShipping) {
    exportShipping_ = std::move(exportShipping);
    shippingAction_->setVisible(bool(exportShipping_));
  }

 private:
  // The import of `path`: true when done, false when it failed (the
  // reason in lastError), nothing when the user cancelled its settings.
  std::optional<bool> importFile(RecordStorage& storage, const QString& path);

  RecordStore& store_;
  RememberedMappings remembered_;
  QString lastError_;
  QAction* shippingAction_ = nullptr;
  std::function<void()> exportShipping_;
  QLineEdit* path_;
  std::vector<std::pair<QLineEdit*, QString>> searchBoxes_;
  std::function<QString()> rememberedSender_ = [] { return QString(); };
};

}  // namespace waybill
