// PrintWindow: the one design of the four print windows (TDdForm, TEddForm,
// TPdForm, TPedForm; sheets/SheetWindows.h says what each prints).  It shows one template at a time, the form's picture
// with a memo per field slot over it, prints it without a dialog or
// previews it, and keeps the user's shifts and font for all 36 templates
// and the shop's own (templates/TemplateLibrary.h).
//
// Pages are built when first shown; the shifts and the font are the
// window's, so they hold for every page whether built or not, and every
// report is made from them when it prints.
#pragma once

#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "platform/ui/Dialogs.h"
#include "sheets/windows/JournaledPrint.h"
#include "sheets/windows/MemoView.h"
#include "sheets/Sheet.h"
#include "records/core/OwnRecordSet.h"
#include "records/core/RecordStore.h"

class QLabel;

namespace waybill {

class CorrectionLine;
class WaybillPage;

class PrintWindow : public QDialog {
  Q_OBJECT
 public:
  PrintWindow(PrintWindowKind kind, RecordStore& store, ui::Dialogs& dialogs, QWidget* parent = nullptr);
  ~PrintWindow() override;

  PrintWindowKind kind() const { return kind_; }
  bool batch() const { return sheetWindow(kind_).batch; }

  // The opening steps of the template menus: caption, page, outer height,
  // centred; then the window is shown modally through `runModal`.
  void prepare(const QString& caption, int number, int outerHeight);
  std::function<void(QDialog*)> runModal = [](QDialog* d) { d->exec(); };
  void open(const QString& caption, int number, int outerHeight);

  int currentTemplate() const { return current_; }
  const WaybillTemplate& templateOf(int number) const;
  const WaybillLayout& layout() const { return layout_; }
  // Where slot `slot` (0-based) of template `number` stands now, and its
  // branding label: the layout moved by the window's shifts.
  QRect slotRect(int number, size_t slot) const;
  QPoint labelPosition(int number) const;
  // The on-screen memo of a slot of the page showing (built on demand).
  MemoView* memo(size_t slot);

  // The sheet of template `number` as "直接打印" prints it.
  std::unique_ptr<Sheet> makeReport(int number);
  RecordSet* recipients() const { return recipients_; }
  // The batch windows' own snapshot; nothing for the single windows.
  OwnRecordSet* ownRecordSet() const { return ownSet_; }

  // Lets go of every page built for a shop's own template, so that the
  // library may read its folder again (TemplateLibrary::load); they are
  // built anew when next shown.  The window then stands on template 1.
  void forgetOwnTemplates();

  void printCurrent();
  // The batch's rows `first` to `last` (from 1), one form each.
  void printRows(int first, int last);
  // The given bands (rows of the batch, from 0) of the template showing.
  void printBands(std::optional<std::vector<int>> bands);
  // The rows of the batch's table named by `keys`, one form each, in the
  // template showing, after the user agreed to it; rows gone from the table
  // since they were chosen are left out and counted in the question.
  void printRecords(const std::vector<RowKey>& keys);
  JournaledPrinter* printer() const { return printer_; }
  void previewCurrent();
  void shiftVertical();
  void shiftHorizontal();
  void chooseFont();

  // Where "直接打印" sends the report; the desktop's default printer unless
  // a test gives another.
  QString printerName;
  // The line at the window's foot: the printer correction in force for
  // printerName and the template showing, and the way to change it.
  CorrectionLine* correctionLine() const { return correction_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void buildToolbar();
  WaybillPage* page(int number);
  void refreshPage();
  void applyLayout();
  void shift(const QString& box, QPoint axis);

  PrintWindowKind kind_;
  RecordStore& store_;
  ui::Dialogs& dialogs_;
  WaybillLayout layout_;
  QFont lastFont_;
  int current_ = 1;
  QStackedWidget* pages_;
  std::map<int, WaybillPage*> built_;  // by template number
  // The page of pages_ that shows template `number`: the 36 built-in ones
  // first, a shop's own added when first opened.
  int pageIndex(int number);
  std::map<int, int> userPages_;
  OwnRecordSet* ownSet_ = nullptr;
  RecordSet* recipients_ = nullptr;
  JournaledPrinter* printer_;
  CorrectionLine* correction_ = nullptr;
};

}  // namespace waybill
