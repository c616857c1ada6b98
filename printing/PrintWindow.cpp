#include "printing/PrintWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <unordered_map>

#include "platform/report/Output.h"
#include "platform/ui/Locations.h"
#include "platform/ui/Artwork.h"
#include "platform/ui/WindowFrame.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/windows/WindowParts.h"
#include "sheets/Sheet.h"
#include "platform/report/Fonts.h"
#include "records/core/Schema.h"
#include "templates/FormPicture.h"
#include "templates/TemplateLibrary.h"

namespace waybill {

// One template's page: the picture, the memos and the branding label.
class WaybillPage : public QWidget {
 public:
  WaybillPage(const WaybillTemplate& t, QWidget* parent) : QWidget(parent), t_(t) {
    // A shop's own template shows the picture beside its file; the built-in
    // ones, the scan the user put in place or the program's drawing.
    picture_ = t.pictureFile.isEmpty() ? formPicture(t, ui::locations::shippedFilesFolder())
                                       : QImageReader(t.pictureFile).read();
    for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
      auto* m = new MemoView(this);
      m->setObjectName(QStringLiteral("DBMemo%1").arg(i + 1));
      memos.push_back(m);
    }
    label = new LabelView(brandingCaption(), brandingFont(), this);
  }
  void place(const WaybillLayout& layout) {
    const int x = t_.screenOffset;
    for (size_t i = 0; i < memos.size(); ++i) {
      const FieldSlot& s = t_.fieldSlots[i];
      memos[i]->setGeometry(s.box.translated(layout.shift + QPoint(x, 0)));
      memos[i]->setMemoFont(memoFont(s, layout));
      memos[i]->setOneLine(s.largeCity());
      memos[i]->setCrowded(!firstLineFits(s, layout));
    }
    label->move(t_.label + layout.shift + QPoint(x, 0));
  }
  std::vector<MemoView*> memos;
  LabelView* label;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect band(t_.screenOffset, 0, t_.bandWidth, t_.bandHeight);
    p.fillRect(rect(), QColor(0xEE, 0xF4, 0xFB));
    // Without its picture a shop's form is a grey sheet: the fields still
    // stand where they print.
    p.fillRect(band, picture_.isNull() && !t_.pictureFile.isEmpty() ? QColor(0xC8, 0xC8, 0xC8) : QColor(Qt::white));
    if (!picture_.isNull()) p.drawImage(t_.pictureBox.translated(t_.screenOffset, 0), picture_);
  }

 private:
  const WaybillTemplate& t_;
  QImage picture_;
};

PrintWindow::PrintWindow(PrintWindowKind kind, RecordStore& store, ui::Dialogs& dialogs, QWidget* parent)
    : SheetDialog(waybill::sheetWindow(kind), store, dialogs, [this] { refreshPage(); }, parent), kind_(kind) {
  const int width = kind == PrintWindowKind::TDdForm ? 877 : 878;
  // A fixed size, which is what makes X11 window managers offer no
  // maximise button and no resize handles; the close box is the only
  // button the flags ask for.
  setFixedSize(width, 612);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  pages_->setGeometry(0, 79, width, 612 - 79);
  for (int n = 1; n <= 36; ++n) {
    auto* holder = new QWidget(pages_);
    holder->setObjectName(QStringLiteral("TabSheet%1").arg(n));
    pages_->addWidget(holder);
  }
  buildToolbar();
  addFoot();
  QToolButton* fonts = addFootButton("defaultFontButton", QStringLiteral("恢复默认字体"));
  fonts->setToolTip(QStringLiteral("各栏目恢复模板原来的字体"));
  connect(fonts, &QToolButton::clicked, this, &PrintWindow::restoreFonts);
}

PrintWindow::~PrintWindow() = default;

void PrintWindow::buildToolbar() {
  QFrame* bar = makeToolbarPanel(this, 881);
  QToolButton* font = addToolbarButton(bar, "SpeedButton1", 8, QStringLiteral("设置字体"), QStringLiteral("帮助主题"));
  QToolButton* print = addToolbarButton(bar, "SpeedButton2", 81, QStringLiteral("直接打印"), QStringLiteral("单张打印"));
  QToolButton* preview = addToolbarButton(bar, "SpeedButton3", 154,
                                          batch() ? QStringLiteral("批量预览") : QStringLiteral("单张预览"),
                                          QStringLiteral("批量打印"));
  QToolButton* close = addToolbarButton(bar, "SpeedButton4", 227, QStringLiteral("关闭窗口"), QStringLiteral("退出软件"));
  AdjustmentGroup group = makeAdjustmentGroup(bar, {432, 16}, "SpeedButton5", "SpeedButton6");
  // A batch's first number sits between the buttons and the offsets, at the
  // offsets' height.
  if (batch()) addNumberGroup(bar, QRect(302, 16, 128, 57));
  connect(font, &QToolButton::clicked, this, &PrintWindow::chooseFont);
  connect(print, &QToolButton::clicked, this, &PrintWindow::printCurrent);
  connect(preview, &QToolButton::clicked, this, &PrintWindow::previewCurrent);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  connect(group.verticalOk, &QToolButton::clicked, this, &PrintWindow::shiftVertical);
  connect(group.horizontalOk, &QToolButton::clicked, this, &PrintWindow::shiftHorizontal);
}

const WaybillTemplate& PrintWindow::templateOf(int number) const {
  return TemplateLibrary::instance().get(kind_, number);
}

int PrintWindow::pageIndex(int number) {
  if (number <= 36) return number - 1;
  auto it = userPages_.find(number);
  if (it != userPages_.end()) return it->second;
  auto* holder = new QWidget(pages_);
  holder->setObjectName(QStringLiteral("TabSheetU%1").arg(number - kFirstUserTemplate + 1));
  return userPages_[number] = pages_->addWidget(holder);
}

QRect PrintWindow::slotRect(int number, size_t slot) const {
  return templateOf(number).fieldSlots[slot].box.translated(layout_.shift);
}

QPoint PrintWindow::labelPosition(int number) const { return templateOf(number).label + layout_.shift; }

WaybillPage* PrintWindow::page(int number) {
  WaybillPage*& p = built_[number];
  if (!p) {
    QWidget* holder = pages_->widget(pageIndex(number));
    p = new WaybillPage(templateOf(number), holder);
    p->setGeometry(0, 0, std::max(pages_->width(), templateOf(number).bandWidth + 30), 700);
    p->place(layout_);
    p->show();
  }
  return p;
}

void PrintWindow::forgetOwnTemplates() {
  // A window showing one is closed first: nothing of it may stay on screen.
  if (isVisible() && current_ >= kFirstUserTemplate) reject();
  for (auto it = built_.begin(); it != built_.end();) {
    if (it->first >= kFirstUserTemplate) {
      delete it->second;
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  // The holders were added after the 36 built-in pages: from the last back,
  // so that the indexes still to remove stay right.
  std::vector<int> indexes;
  for (const auto& [number, index] : userPages_) indexes.push_back(index);
  std::sort(indexes.rbegin(), indexes.rend());
  for (int index : indexes) {
    QWidget* holder = pages_->widget(index);
    pages_->removeWidget(holder);
    delete holder;
  }
  userPages_.clear();
  if (current_ >= kFirstUserTemplate) {
    current_ = 1;
    pages_->setCurrentIndex(0);
  }
}

MemoView* PrintWindow::memo(size_t slot) { return page(current_)->memos[slot]; }

void PrintWindow::refreshPage() {
  auto built = built_.find(current_);
  if (built == built_.end() || !built->second) return;
  WaybillPage* p = built->second;
  const WaybillTemplate& t = templateOf(current_);
  for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
    const FieldSlot& s = t.fieldSlots[i];
    p->memos[i]->setText(field(s.role, s.column));
  }
}

void PrintWindow::prepare(const QString& caption, int number, int outerHeight) {
  setWindowTitle(caption);
  current_ = number;
  pages_->setCurrentIndex(pageIndex(number));
  page(number);
  refreshPage();
  // The caller gives the outer height, for the toolbar and the form; the
  // frame's share is the window manager's, asked for before the first
  // showing too.  The foot is added below the form, so that it covers none
  // of it.
  const QMargins frame = ui::frameMargins(this);
  setFixedSize(width(), outerHeight - frame.top() - frame.bottom() + footHeight());
  pages_->resize(width(), height() - 79 - footHeight());
  placeFoot();
  const WaybillTemplate& t = templateOf(number);
  correctionLine()->setTemplate(number, t.caption, waybillPage(t));
  tellCrowded();
  ui::centreOnScreen(this);
}

void PrintWindow::open(const QString& caption, int number, int outerHeight) {
  prepare(caption, number, outerHeight);
  showModal();
}

std::unique_ptr<Sheet> PrintWindow::makeReport(int number) {
  page(number);
  QString error;
  // Before its band prints, the page's memos take the row being printed.
  return Sheet::make(sheetWindow(), number, layout_, content([this] { refreshPage(); }), nullptr, error);
}

void PrintWindow::printBands(std::optional<std::vector<int>> bands) {
  printSheet(*makeReport(current_), current_, std::move(bands));
}

void PrintWindow::printRecords(const std::vector<RowKey>& keys) {
  if (!ownRecordSet()) return;
  // The table as it stands now: the grid's rows may be newer than the
  // snapshot the window last took.
  if (auto error = ownRecordSet()->requery()) {
    ui::showError(dialogs_, *error);
    return;
  }
  std::unordered_map<RowKey, int> rowOf;
  const RecordSet* rows = recipients();
  rowOf.reserve(size_t(rows->rowCount()));
  for (int row = 0; row < rows->rowCount(); ++row) rowOf.emplace(rows->rowKey(row), row);
  std::vector<int> bands;
  for (RowKey key : keys)
    if (auto found = rowOf.find(key); found != rowOf.end()) bands.push_back(found->second);
  const int gone = int(keys.size() - bands.size());
  if (bands.empty()) {
    ui::tell(dialogs_, QStringLiteral("选中的记录已被删除，没有可打印的记录。"), ui::Icon::kInformation);
    return;
  }
  QString question = QStringLiteral("用“%1”打印选中的 %2 条记录？").arg(templateOf(current_).caption).arg(bands.size());
  if (gone > 0) question += QStringLiteral("\n另有 %1 条记录已被删除，不再打印。").arg(gone);
  if (ui::tell(dialogs_, question, ui::Icon::kNone, ui::Buttons::kOkCancel) != ui::Answer::kOk) return;
  printBands(std::move(bands));
}

void PrintWindow::previewCurrent() {
  auto sheet = makeReport(current_);
  auto rows = rowSource();
  sheet->report().source = rows.get();
  // Printed from the preview, the sheets go as "直接打印" sends them.
  report::previewReport(sheet->report(), this, [this] { printCurrent(); });
}

void PrintWindow::applyLayout() {
  for (auto& [number, p] : built_)
    if (p) p->place(layout_);
}

void PrintWindow::shiftVertical() { shift(QStringLiteral("Edit1"), QPoint(0, 1)); }
void PrintWindow::shiftHorizontal() { shift(QStringLiteral("Edit2"), QPoint(1, 0)); }

// Adds the box's offset to every item's position along `axis`.
void PrintWindow::shift(const QString& box, QPoint axis) {
  auto v = readOffset(findChild<QLineEdit*>(box), dialogs_);
  if (!v) return;
  layout_.shift += axis * *v;
  applyLayout();
  tellShift(layout_.shift);
}

void PrintWindow::zeroShift() {
  layout_.shift = {};
  applyLayout();
  tellShift(layout_.shift);
}

void PrintWindow::chooseFont() {
  // The fields' font: the one set, or the template's own (that of any slot
  // but a large city, all alike).
  QFont current = layout_.slotFont.value_or(QFont());
  if (!layout_.slotFont)
    for (const FieldSlot& s : templateOf(current_).fieldSlots)
      if (!s.largeCity()) {
        current = slotFont(s, layout_);
        break;
      }
  auto chosen = dialogs_.font(current);
  if (!chosen) return;
  layout_.slotFont = *chosen;
  applyLayout();
  tellCrowded();
}

void PrintWindow::restoreFonts() {
  layout_.slotFont.reset();
  applyLayout();
  tellCrowded();
}

QStringList PrintWindow::crowdedColumns(int number) const {
  QStringList columns;
  for (const FieldSlot& s : templateOf(number).fieldSlots)
    if (!firstLineFits(s, layout_) && !columns.contains(s.column)) columns << s.column;
  return columns;
}

void PrintWindow::tellCrowded() {
  const QStringList columns = crowdedColumns(current_);
  say(StatusKind::kFont,
      columns.isEmpty() ? QString() : QStringLiteral("字体过大，这些栏目印不下：%1").arg(columns.join(QStringLiteral("、"))));
}

// A field without room prints nothing at all: the user decides whether the
// sheets go out so.
bool PrintWindow::readyToPrint() {
  const QStringList columns = crowdedColumns(current_);
  if (columns.isEmpty()) return true;
  const QString question = QStringLiteral("字体过大，这些栏目印不下：%1。\n这些栏目将是空的，仍然打印？\n"
                                          "（“恢复默认字体”可改回模板原来的字体。）")
                               .arg(columns.join(QStringLiteral("、")));
  return ui::tell(dialogs_, question, ui::Icon::kWarning, ui::Buttons::kOkCancel) == ui::Answer::kOk;
}

}  // namespace waybill
