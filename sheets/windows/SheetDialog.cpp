#include "sheets/windows/SheetDialog.h"

#include <QEvent>

#include "sheets/PrinterCorrection.h"
#include "sheets/RecordSetSource.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/windows/WindowParts.h"

namespace waybill {

SheetDialog::SheetDialog(const SheetWindow& window, RecordStore& store, ui::Dialogs& dialogs,
                         std::function<void()> refresh, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      store_(store),
      dialogs_(dialogs),
      window_(window) {
  setObjectName(QString::fromLatin1(window.objectName));
  setModal(true);
  if (batch()) {
    // The batch windows read their own snapshot of the whole table, when
    // first opened.
    ownSet_ = new OwnRecordSet(store, QString::fromUtf8(window.table), this);
    recipients_ = ownSet_->set();
  } else {
    recipients_ = window.readsImportedList() ? store.ADOQuery3() : store.ADOQuery2();
  }
  printer_ = new JournaledPrinter(this, dialogs_);
  if (batch()) addBatchPrinting(this, printer_, recipients_, [this](std::vector<int> bands) { printBands(std::move(bands)); });
  for (RecordSet* set : {store.ADOQuery1(), recipients_}) {
    connect(set, &RecordSet::currentChanged, this, refresh);
    connect(set, &RecordSet::reset, this, refresh);
    connect(set, &RecordSet::rowChanged, this, refresh);
  }
}

void SheetDialog::addCorrectionLine() { correction_ = new CorrectionLine(this, dialogs_, [this] { return printerName; }); }

void SheetDialog::printRows(int first, int last) { printBands(bandsOfRows(first, last, recipients_->rowCount())); }

QString SheetDialog::field(Role role, const QString& column) const {
  return (role == Role::kSender ? store_.ADOQuery1() : recipients_)->field(column);
}

SheetContent SheetDialog::content(std::function<void()> beforeBand) const {
  SheetContent c;
  c.field = [this](Role role, const QString& column) { return field(role, column); };
  c.beforeBand = std::move(beforeBand);
  return c;
}

std::unique_ptr<report::RecordSource> SheetDialog::rowSource() const {
  if (!batch()) return nullptr;
  return std::make_unique<RecordSetSource>(recipients_);
}

void SheetDialog::printSheet(Sheet& sheet, int templateNumber, std::optional<std::vector<int>> bands) {
  auto rows = rowSource();
  sheet.report().source = rows.get();
  SheetPrint print;
  print.report = &sheet.report();
  print.job.window = window_.name();
  print.job.templateNumber = templateNumber;
  print.rowOf = [this](int band) {
    return journalPage(*recipients_, batch() ? band : recipients_->currentRow(), *store_.ADOQuery1());
  };
  print.bands = std::move(bands);
  print.correction = savedCorrection(printerName, templateNumber);
  printer_->print(print, printerName);
}

void SheetDialog::showModal() {
  if (ownSet_)
    if (auto error = ownSet_->readFirstTime()) ui::showError(dialogs_, *error);
  runModal(this);
}

bool SheetDialog::event(QEvent* e) {
  // A batch window takes a fresh snapshot each time it becomes active, so
  // rows added since print too.
  if (e->type() == QEvent::WindowActivate && ownSet_)
    if (auto error = ownSet_->requeryOnActivation()) ui::showError(dialogs_, *error);
  return QDialog::event(e);
}

}  // namespace waybill
