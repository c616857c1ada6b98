// ImportSettings: the window "导入设置", shown when a file of orders is not
// the imported list's own .xls.  It shows the sheet (when the file has
// several), how a text file was read (its encoding and separator, which the
// user may change when the guess was wrong), for each of excel's columns
// and the order number the file's columns that fill it, and the first 20
// orders as they will import, updated as the choices change.  The mapping
// proposed or remembered for the file's titles is filled in.
#pragma once

#include <QDialog>
#include <vector>

#include "records/core/OrderImport.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace waybill {

class ImportSettings : public QDialog {
  Q_OBJECT
 public:
  // `orders` is the opened file; its first sheet shows.
  ImportSettings(OrderFile orders, const RememberedMappings& remembered, QWidget* parent = nullptr);

  // The choices as they stand.
  const OrderSheet& sheet() const { return sheet_; }
  ImportMapping mapping() const;
  // Which sheet, how a text file is read, and a target's sources: what the
  // controls do, for tests too.
  void chooseSheet(int index);
  void chooseEncoding(xls::TextEncoding encoding);
  void setSources(const QString& target, const QStringList& titles);
  // What stands in the preview: rows as they will import.
  QTableWidget* preview() const { return preview_; }
  // The line under the preview: where the titles were found, and any
  // order number Excel had already rounded.
  QString note() const;

  static constexpr int kPreviewRows = 20;
  static constexpr int kSourcesPerColumn = 4;

 private:
  void readSheet();
  void fillSources(const ImportMapping& mapping);
  void refreshPreview();

  OrderFile orders_;
  const RememberedMappings& remembered_;
  OrderSheet sheet_;
  int sheetIndex_ = 0;
  QString error_;  // why the sheet could not be read
  QComboBox* sheets_ = nullptr;
  QComboBox* encoding_ = nullptr;
  QComboBox* separator_ = nullptr;
  // By target (importTargets()), its source boxes, in join order.
  std::vector<std::vector<QComboBox*>> sources_;
  QTableWidget* preview_ = nullptr;
  QLabel* note_ = nullptr;
  bool filling_ = false;
};

}  // namespace waybill
