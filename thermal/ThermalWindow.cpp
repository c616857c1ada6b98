#include "thermal/ThermalWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include "platform/report/Output.h"
#include "platform/ui/WindowFrame.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/windows/WindowParts.h"
#include "sheets/Sheet.h"
#include "records/core/Schema.h"

namespace waybill {

// The report surface: the label as the window shows it, 378 x 682 px.
class LabelSurface : public QWidget {
 public:
  explicit LabelSurface(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuickRep1"));
    setFixedSize(378, 682);
  }
  std::unique_ptr<ThermalReport> label;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!label) return;
    label->report().renderScreen(p);
  }
};

ThermalWindow::ThermalWindow(ThermalWindowKind kind, RecordStore& store, ui::Dialogs& dialogs, QWidget* parent)
    : SheetDialog(waybill::sheetWindow(kind), store, dialogs, [this] { refreshMemos(); }, parent),
      kind_(kind),
      dateText_(designDateText()) {
  resize(751, 622);

  buildToolbar();

  // The report surface is taller than the window: the area under the
  // toolbar scrolls, the surface standing at (180, 85) of the window.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ScrollBox1"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  auto* content = new QWidget;
  content->setFixedSize(730, 85 - 79 + 682 + 12);
  content->setStyleSheet(QStringLiteral("background: #eef4fb;"));
  surface_ = new LabelSurface(content);
  surface_->move(180, 85 - 79);
  // The toolbar has no room left: a batch's first number stands in the
  // margin left of the label, where the label's top begins.
  if (batch()) addNumberGroup(content, QRect(8, 85 - 79, 164, 57));
  scroll_->setWidget(content);

  for (int i = 0; i < 4; ++i) {
    auto* m = new MemoView(surface_);
    m->setObjectName(QStringLiteral("DBMemo%1").arg(i + 1));
    m->setMemoFont(labelItems()[1].font());
    memos_[size_t(i)] = m;
  }

  place();
  refreshMemos();
  addFoot();
  layOut();
  correctionLine()->setTemplate(0, QStringLiteral("热敏标签"), surface_->label->report().page);
}

ThermalWindow::~ThermalWindow() = default;

void ThermalWindow::buildToolbar() {
  QFrame* bar = bar_ = makeToolbarPanel(this, 751);
  QToolButton* print = addToolbarButton(bar, "SpeedButton5", 8, QStringLiteral("直接打印"), QStringLiteral("单张打印"));
  QToolButton* preview = addToolbarButton(bar, "SpeedButton1", 80,
                                          batch() ? QStringLiteral("批量预览") : QStringLiteral("单张预览"),
                                          QStringLiteral("批量打印"));
  QToolButton* close = addToolbarButton(bar, "SpeedButton2", 153, QStringLiteral("关闭窗口"), QStringLiteral("退出软件"));
  AdjustmentGroup group = makeAdjustmentGroup(bar, {272, 16}, "SpeedButton3", "SpeedButton4");
  vertical_ = group.vertical;
  horizontal_ = group.horizontal;
  connect(print, &QToolButton::clicked, this, &ThermalWindow::printCurrent);
  connect(preview, &QToolButton::clicked, this, &ThermalWindow::previewCurrent);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  connect(group.verticalOk, &QToolButton::clicked, this, &ThermalWindow::shiftVertical);
  connect(group.horizontalOk, &QToolButton::clicked, this, &ThermalWindow::shiftHorizontal);
}

void ThermalWindow::resizeEvent(QResizeEvent* e) {
  SheetDialog::resizeEvent(e);
  layOut();
}

// The toolbar across the top, the foot across the bottom and the label's
// view between them.
void ThermalWindow::layOut() {
  bar_->setGeometry(0, 0, width(), 79);
  scroll_->setGeometry(0, 79, width(), height() - 79 - footHeight());
  placeFoot();
}

QRect ThermalWindow::itemRect(const QString& name) const {
  const LabelItem* item = findLabelItem(name);
  return item ? item->box.translated(shift_) : QRect();
}

// Lays the surface out anew for the shift and the date label.
void ThermalWindow::place() {
  LabelContent screen;
  screen.field = [](Role, const QString& column) { return column; };
  screen.date = dateText_;
  surface_->label = std::make_unique<ThermalReport>(shift_, std::move(screen), true);
  for (int i = 1; i <= 4; ++i) memo(i)->setGeometry(itemRect(QStringLiteral("DBMemo%1").arg(i)));
  surface_->update();
}

void ThermalWindow::refreshMemos() {
  for (int i = 1; i <= 4; ++i) {
    const LabelItem* slot = findLabelItem(QStringLiteral("DBMemo%1").arg(i));
    memo(i)->setText(field(slot->role, QString::fromUtf8(slot->content)));
  }
}

void ThermalWindow::prepare(const QString& caption) {
  setWindowTitle(caption);
  refreshMemos();
  // The outer size is the window's own; the frame's share is the window
  // manager's, asked for before the first showing too.  The border can be
  // dragged: only the minimise and maximise buttons are gone.
  const QMargins frame = ui::frameMargins(this);
  resize(751 - frame.left() - frame.right(), 622 - frame.top() - frame.bottom());
  layOut();
  correctionLine()->refresh();
  ui::centreOnScreen(this);
}

void ThermalWindow::open(const QString& caption) {
  prepare(caption);
  showModal();
}

std::unique_ptr<Sheet> ThermalWindow::makeReport() {
  // Before its band prints, the memos take the row being printed.
  SheetContent label = content([this] { refreshMemos(); });
  label.labelDate = dateText_;
  QString error;
  return Sheet::make(sheetWindow(), 0, WaybillLayout{shift_, {}}, std::move(label), nullptr, error);
}

// The date is taken once per command, so every label of a batch carries
// the same one; it stays on the label until the next command.
void ThermalWindow::stampDate() {
  dateText_ = labelDate(today());
  place();
}

void ThermalWindow::printBands(std::optional<std::vector<int>> bands) {
  stampDate();
  printSheet(*makeReport(), 0, std::move(bands));
}

void ThermalWindow::previewCurrent() {
  stampDate();
  auto label = makeReport();
  auto rows = rowSource();
  label->report().source = rows.get();
  showPreview(label->report(), this);
}

void ThermalWindow::shiftVertical() { shiftBy(vertical_, QPoint(0, 1)); }
void ThermalWindow::shiftHorizontal() { shiftBy(horizontal_, QPoint(1, 0)); }

void ThermalWindow::shiftBy(QLineEdit* box, QPoint axis) {
  auto v = readOffset(box, dialogs_);
  if (!v) return;
  shift_ += axis * *v;
  place();
  tellShift(shift_);
}

void ThermalWindow::zeroShift() {
  shift_ = {};
  place();
  tellShift(shift_);
}

}  // namespace waybill
