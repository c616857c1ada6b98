/*
 * Builders for the widgets the print and label windows share, each with fixed pixel geometry and
 * pixel fonts. Small helpers read an offset box through parseOffset, sum up a print for the status
 * line, ask for a range of rows, and turn rows counted from 1 into bands counted from 0.
 * addBatchPrinting wires a batch window: it sets the printer's resume hook. It also adds a
 * context-menu action that runs askRowRange, then bandsOfRows, then the window's printBands,
 * reading the row count when triggered rather than when wired.
 */
#include "sheets/windows/WindowParts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/report/Fonts.h"
#include "platform/report/Output.h"
#include "platform/ui/Artwork.h"
#include "sheets/windows/JournaledPrint.h"
#include "sheets/windows/OffsetText.h"
#include "records/core/RecordSet.h"

namespace waybill {

QFrame* makeToolbarPanel(QWidget* window, int width) {
  auto* bar = new QFrame(window);
  bar->setObjectName(QStringLiteral("Panel1"));
  // A 79 px panel, which leaves room for 73 px buttons at y 2 with the raised 2 px frame.
  bar->setGeometry(0, 0, width, 79);
  bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  bar->setLineWidth(2);
  bar->setStyleSheet(QStringLiteral("#Panel1 { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fdfeff,"
                                    " stop:1 #dce8f5); border: 2px outset #c8d8ea; }"));
  return bar;
}

QToolButton* addToolbarButton(QFrame* bar, const char* name, int left, const QString& caption, const QString& art) {
  auto* t = new QToolButton(bar);
  t->setObjectName(QString::fromUtf8(name));
  t->setText(caption);
  t->setIcon(ui::artwork::toolbarIcon(art));
  t->setIconSize(QSize(48, 48));
  t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  t->setAutoRaise(true);
  t->setFont(report::pixelFont(QStringLiteral("宋体"), 14));
  t->setGeometry(left, 2, 73, 73);
  return t;
}

// Each axis gets a label, a 41 x 21 box and its "确定" button; the boxes keep the names Edit1 and
// Edit2.
AdjustmentGroup makeAdjustmentGroup(QFrame* bar, QPoint at, const char* verticalOk, const char* horizontalOk) {
  auto* group = new QGroupBox(QStringLiteral("调整打印位置"), bar);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(at.x(), at.y(), 435, 57);
  group->setFont(report::pixelFont(QStringLiteral("宋体"), 15));
  auto label = [&](const char* name, const QString& text, QPoint p) {
    auto* l = new QLabel(text, group);
    l->setObjectName(QString::fromUtf8(name));
    l->adjustSize();
    l->move(p);
  };
  auto box = [&](const char* name, QPoint p) {
    auto* e = new QLineEdit(group);
    e->setObjectName(QString::fromUtf8(name));
    e->setFrame(false);
    e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7f9db9; background: white; }"));
    e->setGeometry(p.x(), p.y(), 41, 21);
    return e;
  };
  auto ok = [&](const char* name, QPoint p) {
    auto* b = new QToolButton(group);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QStringLiteral("确定"));
    b->setGeometry(p.x(), p.y(), 57, 21);
    return b;
  };
  // The boxes and buttons are filled in below; the labels are not returned.
  AdjustmentGroup g{group, nullptr, nullptr, nullptr, nullptr};
  label("Label1", QStringLiteral("上下移动"), {22, 28});
  // The box ends at x 130, and its button starts at 144.
  g.vertical = box("Edit1", {89, 24});
  g.verticalOk = ok(verticalOk, {144, 24});
  label("Label2", QStringLiteral("左右移动"), {229, 28});
  g.horizontal = box("Edit2", {296, 24});
  g.horizontalOk = ok(horizontalOk, {352, 24});
  return g;
}

NumberGroup makeNumberGroup(QWidget* parent, const QRect& at) {
  auto* group = new QGroupBox(QStringLiteral("起始单号"), parent);
  group->setObjectName(QStringLiteral("numberGroup"));
  group->setGeometry(at);
  group->setFont(report::pixelFont(QStringLiteral("宋体"), 15));
  // The boxes keep their own look inside a window that paints its page
  // behind them.
  const QString look = QStringLiteral("border: 1px solid #7f9db9; background: white;");
  auto* first = new QLineEdit(group);
  first->setObjectName(QStringLiteral("numberFromEdit"));
  first->setFrame(false);
  first->setStyleSheet(QStringLiteral("QLineEdit { %1 padding: 0px; }").arg(look));
  first->setFont(report::pixelFont(QStringLiteral("宋体"), 10));
  first->setTextMargins(0, 0, 0, 0);
  first->setPlaceholderText(QStringLiteral("不编号"));
  first->setToolTip(QStringLiteral("纸盒里第一张运单上印的单号；每打印一张，下一张取下一个单号。空着不编号。"));
  auto* step = new QSpinBox(group);
  step->setObjectName(QStringLiteral("numberStepBox"));
  step->setFrame(false);
  step->setStyleSheet(QStringLiteral("QSpinBox { %1 }").arg(look));
  step->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // A step from 1 to 999, so zero and negative steps cannot be entered.
  step->setRange(1, 999);
  step->setPrefix(QStringLiteral("+"));
  step->setAlignment(Qt::AlignCenter);
  step->setToolTip(QStringLiteral("相邻两张运单的单号间隔"));
  // Room first for a whole S10 number (13 characters), the step beside it.
  const int margin = 6, stepWidth = 26;
  // For a group 150 wide: the number box spans 6 to 116, a 2 px gap follows, and the step box
  // spans 118 to 144, ending 6 from the right.
  first->setGeometry(margin, 24, at.width() - 2 * margin - 2 - stepWidth, 21);
  step->setGeometry(at.width() - margin - stepWidth, 24, stepWidth, 21);
  return NumberGroup{group, first, step};
}

std::optional<int> readOffset(const QLineEdit* box, ui::Dialogs& dialogs) {
  const QString text = box->text();
  // Only a wholly empty box means no offset; any other text goes to parseOffset, and a refusal is
  // shown before nothing is returned.
  if (text.isEmpty()) return std::nullopt;
  auto v = parseOffset(text);
  if (!v) ui::showError(dialogs, invalidOffsetMessage(text));
  return v;
}

QString sentSummary(const report::PrintOutcome& out) {
  // For example: 12 pages to printer P gives "已打印 12 张到 P", with the cancelled note when the rest
  // were cancelled.
  QString text = QStringLiteral("已打印 %1 张到 %2").arg(out.pagesSent).arg(out.printer);
  if (out.cancelled) text += QStringLiteral("（其余已取消）");
  return text;
}

std::optional<std::pair<int, int>> askRowRange(QWidget* window, int rows) {
  // The dialog lives on the stack; the form's widgets are its children and go with it.
  QDialog dialog(window);
  dialog.setObjectName(QStringLiteral("rowRangeDialog"));
  dialog.setWindowTitle(QStringLiteral("打印指定范围"));
  auto* form = new QFormLayout(&dialog);
  auto* first = new QSpinBox(&dialog);
  auto* last = new QSpinBox(&dialog);
  first->setObjectName(QStringLiteral("firstRow"));
  last->setObjectName(QStringLiteral("lastRow"));
  // The range is at least 1 to 1, so the boxes work with no rows; bandsOfRows then yields no
  // bands. The last box starts at the last row.
  for (QSpinBox* box : {first, last}) box->setRange(1, std::max(1, rows));
  last->setValue(std::max(1, rows));
  form->addRow(QStringLiteral("从第"), first);
  form->addRow(QStringLiteral("至第"), last);
  form->addRow(new QLabel(QStringLiteral("张（共 %1 张）").arg(rows), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The two values are put in order: 7 and 3 give (3, 7).
  return std::pair{std::min(first->value(), last->value()), std::max(first->value(), last->value())};
}

std::vector<int> bandsOfRows(int first, int last, int rows) {
  std::vector<int> bands;
  // Rows from 1 become bands from 0, clipped to 1..rows. For example, first 0, last 9, rows 5
  // gives bands 0 to 4; a first beyond the rows gives none.
  for (int row = std::max(1, first); row <= std::min(last, rows); ++row) bands.push_back(row - 1);
  return bands;
}

void addBatchPrinting(QWidget* window, JournaledPrinter* printer, const RecordSet* rows,
                      std::function<void(std::vector<int>)> printBands) {
  // SheetDialog replaces this hook right after, to mark the print as resumed.
  printer->resume = printBands;
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* range = new QAction(QStringLiteral("打印指定范围…"), window);
  range->setObjectName(QStringLiteral("printRangeAction"));
  // The row count is read when the action fires, so it matches the snapshot as it is then.
  QObject::connect(range, &QAction::triggered, window, [window, rows, printBands] {
    if (auto chosen = askRowRange(window, rows->rowCount()))
      printBands(bandsOfRows(chosen->first, chosen->second, rows->rowCount()));
  });
  window->addAction(range);
}

}  // namespace waybill
