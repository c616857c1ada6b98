// What the recognizer made of several recipients pasted at once, shown
// before any is stored: one row each, the fields it was unsure of marked,
// every cell open to correction.  Accepted, its rows go to the imported
// list.
#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "records/recognize/Recognizer.h"

class QTableWidget;

namespace waybill {

class RecognizePreview : public QDialog {
  Q_OBJECT
 public:
  RecognizePreview(const std::vector<RecognizedRecipient>& recipients, QWidget* parent);

  // The rows as the user left them, by column name of the recipient list;
  // a row the user emptied is left out.
  std::vector<std::vector<std::pair<QString, QString>>> rows() const;
  QTableWidget* table() const { return table_; }

  // The columns the recognizer fills, in the order the preview shows them.
  static const QStringList& columns();

 private:
  QTableWidget* table_;
};

}  // namespace waybill
