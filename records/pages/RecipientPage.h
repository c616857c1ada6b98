// The recipient page: the recipients of inr, a search on one column at a
// time, and hideable grid columns.  Above the boxes, "智能识别": a recipient
// pasted as text fills the boxes (nothing is stored before "添加" or
// "修改"); several pasted at once go, after a preview, to the imported list.
#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "records/pages/RecordPage.h"
#include "records/recognize/Recognizer.h"

class QPlainTextEdit;

namespace waybill {

class RecipientPage : public RecordPage {
  Q_OBJECT
 public:
  RecipientPage(ui::Dialogs& dialogs, RecordSet* set, RecordSetModel* model, QWidget* parent);
  // "切换" runs the sender page's show action.
  void setSwitchTarget(RecordPage* senders) { switchTarget_ = senders; }

  // The imported list that several pasted recipients are added to.
  void setImportedList(RecordSet* excel) { importedList_ = excel; }
  // The current sender's city, which decides a district name several cities share.
  void setSenderCity(std::function<QString()> city) { senderCity_ = std::move(city); }
  // How the preview of several recipients is shown; tests answer it without exec().
  std::function<int(QDialog*)> runPreview = [](QDialog* d) { return d->exec(); };

  void showAction() override;
  std::vector<QLineEdit*> boxesClearedOnShow() const override;

  // "识别" (or Ctrl+Enter in the paste box).
  void recognizePaste();

 private:
  void add();
  void addPasteBox();
  QLineEdit* entryFor(const QString& column) const;
  // Marks the boxes of the fields the recognizer was unsure of, and only those.
  void setMarks(const std::map<QString, RecognizedField>& fields);
  void addToImportedList(const std::vector<RecognizedRecipient>& recipients);

  QPlainTextEdit* paste_ = nullptr;
  RecordSet* importedList_ = nullptr;
  std::function<QString()> senderCity_;
  std::vector<std::pair<QLineEdit*, QString>> searchBoxes_;
  RecordPage* switchTarget_ = nullptr;
};

}  // namespace waybill
