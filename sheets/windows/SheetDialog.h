// SheetDialog: what a print window and a label window are alike, written
// once.  Each is one of the eight windows of sheets/SheetWindows.h and
// prints its sheet for the sender's current row and the recipients of its
// table: a single window the current row of the main window's record set,
// a batch window every row of its own snapshot of the table, read when the
// window is first opened and again each time it becomes active.  It prints
// through a JournaledPrinter, with the batch windows' way on after a stop
// and their "打印指定范围…", and opens modally through `runModal`.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "records/core/OwnRecordSet.h"
#include "records/core/RecordStore.h"
#include "sheets/Sheet.h"
#include "sheets/SheetWindows.h"
#include "sheets/windows/JournaledPrint.h"

class QLabel;

namespace waybill {

class CorrectionLine;
struct NumberGroup;

// What the status line says, each kind its latest: a font without room,
// the shift in force, the last print.
enum class StatusKind { kFont, kShift, kPrinted, kCount };

class SheetDialog : public QDialog {
  Q_OBJECT
 public:
  const SheetWindow& sheetWindow() const { return window_; }
  bool batch() const { return window_.batch; }

  RecordSet* recipients() const { return recipients_; }
  // The batch windows' own snapshot; nothing for the single windows.
  OwnRecordSet* ownRecordSet() const { return ownSet_; }
  JournaledPrinter* printer() const { return printer_; }
  // The line at the window's foot: the printer correction in force for
  // printerName and the sheet showing, and the way to change it.
  CorrectionLine* correctionLine() const { return correction_; }
  // The status line beside it: what the window has to tell that needs no
  // answer.
  QLabel* statusLine() const { return status_; }
  void say(StatusKind kind, const QString& text);
  // The height of the strip at the window's foot that holds the two: the
  // window keeps that much below its form.
  int footHeight() const;

  // The batch windows' "起始单号" and its step; null for a single window
  // and until the window adds them.
  QLineEdit* numberFrom() const { return numberFrom_; }
  QSpinBox* numberStep() const { return numberStep_; }

  std::function<void(QDialog*)> runModal = [](QDialog* d) { d->exec(); };
  // Where "直接打印" sends the sheet; the desktop's default printer unless a
  // test gives another.
  QString printerName;

  void printCurrent() { printBands(std::nullopt); }
  // The batch's rows `first` to `last` (from 1), one sheet each.
  void printRows(int first, int last);
  // The given bands (rows of the batch, from 0) of the sheet showing.
  virtual void printBands(std::optional<std::vector<int>> bands) = 0;
  // "归零": every item back at its place in the layout.
  virtual void zeroShift() = 0;

 protected:
  // `refresh` shows the current rows again; it runs whenever they change.
  SheetDialog(const SheetWindow& window, RecordStore& store, ui::Dialogs& dialogs, std::function<void()> refresh,
              QWidget* parent);
  // The strip at the window's foot, made where the window's children stack
  // it: the correction line, the status line, and at its right end "归零"
  // (zeroShift) and the buttons addFootButton gives.
  void addFoot();
  // Lays the foot out across the window's foot, as a resize does (a hidden
  // window is told of its resize only when shown).
  void placeFoot();
  // Says in the status line the shift the offsets add up to.
  void tellShift(QPoint shift);
  QToolButton* addFootButton(const char* name, const QString& text);
  // Asked before a print that is not a stopped batch taken up again: false
  // leaves it unprinted.
  virtual bool readyToPrint() { return true; }
  // The batch window's "起始单号" group at `at` of `parent`: a batch then
  // numbers its sheets from the number in it.
  void addNumberGroup(QWidget* parent, const QRect& at);
  // The value of a column of the sender's current row or the recipient's;
  // while a numbered batch prints, a row's 运单号 is its new number.
  QString field(Role role, const QString& column) const;
  // What a sheet of this window prints: the current rows, shown in the
  // window as each band prints (`beforeBand`).
  SheetContent content(std::function<void()> beforeBand) const;
  // Prints `sheet` (of template `templateNumber`, 0 for the label): a
  // batch's rows, or the current one, journalled with the window's name,
  // with the saved correction of printerName.
  void printSheet(Sheet& sheet, int templateNumber, std::optional<std::vector<int>> bands);
  // The batch's rows as a report walks them, for a print or a preview;
  // nothing for a single window.
  std::unique_ptr<report::RecordSource> rowSource() const;
  // Reads a batch window's snapshot the first time, then shows the window.
  void showModal();
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  RecordStore& store_;
  ui::Dialogs& dialogs_;

 private:
  const SheetWindow& window_;
  OwnRecordSet* ownSet_ = nullptr;
  RecordSet* recipients_ = nullptr;
  JournaledPrinter* printer_ = nullptr;
  CorrectionLine* correction_ = nullptr;
  QWidget* foot_ = nullptr;
  QLabel* status_ = nullptr;
  std::array<QString, size_t(StatusKind::kCount)> said_;

  // The numbers of `bands`, after asking about rows that have one (rows
  // that keep theirs are taken out of `bands`: they are not printed again);
  // nothing when the batch is not to print (told why, or the user
  // cancelled).
  std::optional<NumberPlan> planNumbers(std::vector<int>& bands);
  QLineEdit* numberFrom_ = nullptr;
  QSpinBox* numberStep_ = nullptr;
  // The numbers of the last batch: a batch taken up again after a stop
  // keeps them, so that its next sheet gets the number after the last
  // one printed.
  std::optional<NumberPlan> plan_;
  bool resuming_ = false;
  bool printing_ = false;
};

}  // namespace waybill
