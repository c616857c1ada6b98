// The pieces the print windows and the label windows share: the toolbar
// panel and its buttons, the "调整打印位置" group, reading an offset box,
// and asking for a range of rows to print.
#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/report/Output.h"
#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"

class QFrame;
class QGroupBox;
class QLineEdit;
class QRect;
class QSpinBox;
class QToolButton;
class QWidget;

namespace waybill {

class JournaledPrinter;
class RecordSet;

// The 79 px panel across the top of a window.
QFrame* makeToolbarPanel(QWidget* window, int width);
// A 73 x 73 flat button with a picture above its caption.
QToolButton* addToolbarButton(QFrame* bar, const char* name, int left, const QString& caption, const QString& art);

struct AdjustmentGroup {
  QGroupBox* group;
  QLineEdit* vertical;   // Edit1
  QLineEdit* horizontal; // Edit2
  QToolButton* verticalOk;
  QToolButton* horizontalOk;
};
// The group "调整打印位置" at `at`, 435 x 57; the two "确定" buttons get the
// given object names.
AdjustmentGroup makeAdjustmentGroup(QFrame* bar, QPoint at, const char* verticalOk, const char* horizontalOk);

struct NumberGroup {
  QGroupBox* group;
  QLineEdit* first;  // numberFromEdit: the number of the first form; empty, none
  QSpinBox* step;    // numberStepBox: how far apart the forms' numbers are
};
// The batch windows' group "起始单号" at `at` of `parent`.
NumberGroup makeNumberGroup(QWidget* parent, const QRect& at);

// The offset in `box`: nothing for an empty box, and nothing after showing
// the conversion error in the standard error box.
std::optional<int> readOffset(const QLineEdit* box, ui::Dialogs& dialogs);

// What became of a print, for a status line: "已打印 12 张到 CUPS-PDF".
QString sentSummary(const report::PrintOutcome& out);

// "打印指定范围…": the first and last row (from 1) of `rows` to print, or
// nothing when the user cancels.
std::optional<std::pair<int, int>> askRowRange(QWidget* window, int rows);
// The bands of rows `first` to `last` (from 1) of `rows`.
std::vector<int> bandsOfRows(int first, int last, int rows);

// What a batch window adds to printing: going on with a stopped batch, and
// "打印指定范围…" in its context menu (the toolbar's buttons are the
// form's own).  `printBands` prints the given rows (from 0) of `rows`.
void addBatchPrinting(QWidget* window, JournaledPrinter* printer, const RecordSet* rows,
                      std::function<void(std::vector<int>)> printBands);


}  // namespace waybill
