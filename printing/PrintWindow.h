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

#include "sheets/windows/MemoView.h"
#include "sheets/windows/SheetDialog.h"

class QLabel;

namespace waybill {

class WaybillPage;

class PrintWindow : public SheetDialog {
  Q_OBJECT
 public:
  PrintWindow(PrintWindowKind kind, RecordStore& store, ui::Dialogs& dialogs, QWidget* parent = nullptr);
  ~PrintWindow() override;

  PrintWindowKind kind() const { return kind_; }

  // The opening steps of the template menus: caption, page, outer height,
  // centred; then the window is shown modally through `runModal`.
  void prepare(const QString& caption, int number, int outerHeight);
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

  // Lets go of every page built for a shop's own template, so that the
  // library may read its folder again (TemplateLibrary::load); they are
  // built anew when next shown.  The window then stands on template 1.
  void forgetOwnTemplates();

  // The given bands (rows of the batch, from 0) of the template showing.
  void printBands(std::optional<std::vector<int>> bands) override;
  // The rows of the batch's table named by `keys`, one form each, in the
  // template showing, after the user agreed to it; rows gone from the table
  // since they were chosen are left out and counted in the question.
  void printRecords(const std::vector<RowKey>& keys);
  void previewCurrent();
  void shiftVertical();
  void shiftHorizontal();
  void zeroShift() override;
  // "设置字体": the dialog opens on the fields' font as it stands.
  void chooseFont();
  // "恢复默认字体": every field back in its template's own font.
  void restoreFonts();
  // The fields of template `number` whose first line has no room in its
  // box at the window's font, by column.
  QStringList crowdedColumns(int number) const;

 private:
  void buildToolbar();
  WaybillPage* page(int number);
  void refreshPage();
  void applyLayout();
  void shift(const QString& box, QPoint axis);
  // Says in the status line which fields of the template showing have no
  // room at the window's font.
  void tellCrowded();
  bool readyToPrint() override;

  PrintWindowKind kind_;
  WaybillLayout layout_;
  int current_ = 1;
  QStackedWidget* pages_;
  std::map<int, WaybillPage*> built_;  // by template number
  // The page of pages_ that shows template `number`: the 36 built-in ones
  // first, a shop's own added when first opened.
  int pageIndex(int number);
  std::map<int, int> userPages_;
};

}  // namespace waybill
