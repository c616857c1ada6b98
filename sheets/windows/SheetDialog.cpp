/*
 * The shared part of every print and label window. The constructor chooses the recipients' record
 * set: a batch window's own snapshot, or one of the store's sets. It wires the JournaledPrinter,
 * plus range printing and resuming for batch windows, and hooks every change of the sender and
 * recipient sets to `refresh`. addFoot builds the strip of status and correction lines, which
 * placeFoot lays out again on each resize. printSheet plans waybill numbers when "起始单号" holds
 * text, prints, then moves the start number on; while it prints, field gives each recipient its
 * planned 运单号. say keeps one message per StatusKind and shows them joined.
 */
#include "sheets/windows/SheetDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <utility>

#include "sheets/PrinterCorrection.h"
#include "sheets/RecordSetSource.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/windows/OffsetText.h"
#include "sheets/windows/WindowParts.h"
#include "platform/report/Fonts.h"
#include "records/core/Schema.h"

namespace waybill {

SheetDialog::SheetDialog(const SheetWindow& window, RecordStore& store, ui::Dialogs& dialogs,
                         std::function<void()> refresh, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      store_(store),
      dialogs_(dialogs),
      window_(window) {
  setObjectName(QString::fromLatin1(window.objectName));
  setModal(true);
  // The snapshot is a child of the dialog, so it is deleted with it.
  if (batch()) {
    // The batch windows read their own snapshot of the whole table, when
    // first opened.
    ownSet_ = new OwnRecordSet(store, QString::fromUtf8(window.table), this);
    recipients_ = ownSet_->set();
  } else {
    // A single window reads a set the store shares, so it follows whichever row is current there.
    recipients_ = window.readsImportedList() ? store.ADOQuery3() : store.ADOQuery2();
  }
  printer_ = new JournaledPrinter(this, dialogs_);
  // Each finished print replaces only the kPrinted part of the status line.
  printer_->sent = [this](const report::PrintOutcome& out) { say(StatusKind::kPrinted, sentSummary(out)); };
  if (batch()) {
    addBatchPrinting(this, printer_, recipients_, [this](std::vector<int> bands) { printBands(std::move(bands)); });
    // This replaces the resume hook addBatchPrinting just set, so resuming_ is true while the
    // bands print. printSheet takes the flag, skips readyToPrint and number planning, and keeps
    // plan_; the reset after the call covers a printBands that never reaches printSheet.
    printer_->resume = [this](std::vector<int> bands) {
      resuming_ = true;
      printBands(std::move(bands));
      resuming_ = false;
    };
  }
  // ADOQuery1 is the sender's set (see field); a new current row, a reset or an edited row in
  // either set refreshes the window.
  for (RecordSet* set : {store.ADOQuery1(), recipients_}) {
    connect(set, &RecordSet::currentChanged, this, refresh);
    connect(set, &RecordSet::reset, this, refresh);
    connect(set, &RecordSet::rowChanged, this, refresh);
  }
}

void SheetDialog::addFoot() {
  // The strip first, the correction line over its left end.
  foot_ = new QWidget(this);
  foot_->setObjectName(QStringLiteral("windowFoot"));
  foot_->setAttribute(Qt::WA_StyledBackground);
  foot_->setStyleSheet(QStringLiteral("#windowFoot { background: #f4f8fc; border-top: 1px solid #c8d8ea; }"));
  auto* layout = new QHBoxLayout(foot_);
  layout->setSpacing(4);
  status_ = new QLabel(foot_);
  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setFont(report::pixelFont(QStringLiteral("宋体"), 12));
  layout->addWidget(status_, 1);
  // The correction line is a child of the dialog, not of the strip, so it lies over the strip's
  // left end; the filter lets placeFoot follow its resizes and moves.
  correction_ = new CorrectionLine(this, dialogs_, [this] { return printerName; });
  correction_->installEventFilter(this);
  QToolButton* zero = addFootButton("zeroShiftButton", QStringLiteral("归零"));
  zero->setToolTip(QStringLiteral("各项回到模板原来的位置"));
  connect(zero, &QToolButton::clicked, this, &SheetDialog::zeroShift);
  // The status line starts by saying there is no shift.
  tellShift({});
}

void SheetDialog::tellShift(QPoint shift) { say(StatusKind::kShift, shiftSummary(shift)); }

QToolButton* SheetDialog::addFootButton(const char* name, const QString& text) {
  auto* b = new QToolButton(foot_);
  b->setObjectName(QString::fromUtf8(name));
  b->setText(text);
  b->setAutoRaise(true);
  b->setFont(status_->font());
  foot_->layout()->addWidget(b);
  placeFoot();
  return b;
}

// Zero until addFoot has made the correction line; the strip is as tall as that line wants to be.
int SheetDialog::footHeight() const { return correction_ ? correction_->sizeHint().height() : 0; }

// Each kind holds only its latest text, and an empty text drops that kind. Parts are joined in
// StatusKind order. For example, kShift "当前偏移：无" with kPrinted "已打印 3 张到 P" shows "当前偏移：无；已打印 3 张到
// P", and the tooltip repeats it for a label too narrow to show it all.
void SheetDialog::say(StatusKind kind, const QString& text) {
  said_[size_t(kind)] = text;
  QStringList parts;
  for (const QString& part : said_)
    if (!part.isEmpty()) parts << part;
  status_->setText(parts.join(QStringLiteral("；")));
  status_->setToolTip(status_->text());
}

// Across the window's foot; the status line begins right of the correction
// line, whose width follows its text.
void SheetDialog::placeFoot() {
  // A resize can arrive before addFoot has run.
  if (!foot_) return;
  const int h = footHeight();
  foot_->setGeometry(0, height() - h, width(), h);
  // The left margin is the correction line's width plus 8, so the status label starts just right
  // of it.
  foot_->layout()->setContentsMargins(correction_->width() + 8, 0, 4, 0);
  correction_->raise();
}

void SheetDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  placeFoot();
}

bool SheetDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == correction_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) placeFoot();
  return QDialog::eventFilter(watched, e);
}

// Rows are counted from 1 and clipped to the batch: with 5 rows, printRows(0, 99) prints bands 0
// to 4.
void SheetDialog::printRows(int first, int last) { printBands(bandsOfRows(first, last, recipients_->rowCount())); }

void SheetDialog::addNumberGroup(QWidget* parent, const QRect& at) {
  NumberGroup g = makeNumberGroup(parent, at);
  numberFrom_ = g.first;
  numberStep_ = g.step;
}

QString SheetDialog::field(Role role, const QString& column) const {
  // Only during a numbered print does a recipient's 运单号 come from the plan; a row the plan has no
  // number for falls back to its stored value.
  if (printing_ && plan_ && role == Role::kRecipient && column == QString::fromUtf8(kWaybillNoColumn))
    if (auto number = plan_->of(recipients_->currentRow())) return *number;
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

std::optional<NumberPlan> SheetDialog::planNumbers(std::vector<int>& bands) {
  QString error;
  // from checks the start text and the step; a refusal is shown with its reason and nothing
  // prints.
  auto numbers = WaybillNumbers::from(numberFrom_->text(), numberStep_->value(), error);
  if (!numbers) {
    ui::tell(dialogs_, error, ui::Icon::kWarning);
    return std::nullopt;
  }
  const int column = recipients_->columnIndex(QString::fromUtf8(kWaybillNoColumn));
  // A row counts as numbered when its 运单号 is not blank after trimming.
  auto hasNumber = [this, column](int band) { return !recipients_->value(band, column).trimmed().isEmpty(); };
  const auto numbered = std::count_if(bands.begin(), bands.end(), hasNumber);
  if (numbered > 0) {
    // A number on a parcel already sent is never replaced unasked.  A row
    // kept is not printed again: every sheet of the tray takes the next
    // form's number, so a row printed anew must take that number too.
    const ui::Message question{
        QStringLiteral("要打印的 %1 张中，有 %2 条记录已有运单号。\n"
                       "覆盖：这些记录也重新打印，换成从 %3 起的新单号；\n"
                       "保留：这些记录保留原单号，不再打印，只打印其余记录；\n"
                       "取消：不打印。")
            .arg(bands.size())
            .arg(numbered)
            .arg(numbers->first()),
        QStringLiteral("提示"), ui::Icon::kWarning, ui::Buttons::kOkNoCancel,
        {QStringLiteral("覆盖"), QStringLiteral("保留"), QStringLiteral("取消")}};
    const ui::Answer answer = dialogs_.message(question);
    if (answer == ui::Answer::kCancel) return std::nullopt;
    // kNo is "保留": numbered rows leave `bands`. For example, 10 bands with 3 numbered leave 7. kOk
    // ("覆盖") keeps all 10 and renumbers them.
    if (answer == ui::Answer::kNo) bands.erase(std::remove_if(bands.begin(), bands.end(), hasNumber), bands.end());
  }
  // Reached when every band was kept, or none were given.
  if (bands.empty()) {
    ui::tell(dialogs_, QStringLiteral("要打印的记录都已有运单号，没有要打印的。"));
    return std::nullopt;
  }
  auto plan = NumberPlan::make(*numbers, bands, nullptr, error);
  if (!plan) ui::tell(dialogs_, error, ui::Icon::kWarning);
  return plan;
}

void SheetDialog::printSheet(Sheet& sheet, int templateNumber, std::optional<std::vector<int>> bands) {
  // A batch taken up again prints with the numbers it was given; a new one
  // takes them from "起始单号".
  if (!std::exchange(resuming_, false)) {
    if (!readyToPrint()) return;
    // A print without a start number must not reuse the last batch's numbers.
    plan_.reset();
    if (numberFrom_ && !numberFrom_->text().trimmed().isEmpty()) {
      // With no bands given, the whole batch is numbered: rows 1 to rowCount.
      std::vector<int> all = bands ? *bands : bandsOfRows(1, recipients_->rowCount(), recipients_->rowCount());
      plan_ = planNumbers(all);
      if (!plan_) return;
      // The bands printed are the ones planNumbers left, which may be fewer than asked.
      bands = std::move(all);
    }
  }
  auto rows = rowSource();
  // `rows` stays in scope through printer_->print below, which walks it; a single window has no
  // source.
  sheet.report().source = rows.get();
  SheetPrint print;
  print.report = &sheet.report();
  print.job.window = window_.name();
  print.job.templateNumber = templateNumber;
  // Journal entry per band: a batch uses the band's own row, a single window its current row.
  print.rowOf = [this](int band) {
    return journalPage(*recipients_, batch() ? band : recipients_->currentRow(), *store_.ADOQuery1());
  };
  print.bands = std::move(bands);
  print.correction = savedCorrection(printerName, templateNumber);
  if (plan_) {
    print.numbers = &*plan_;
    print.numberStorage = recipients_->storage();
  }
  // The flag holds only for the print, so field substitutes planned numbers only then.
  printing_ = true;
  printer_->print(print, printerName);
  printing_ = false;
  const auto numbered = printer_->numbered();
  if (!plan_ || numbered.empty()) return;
  // The next batch starts on the form after the last one printed, and the
  // window shows the rows with their numbers.
  numberFrom_->setText(numberAfter(numbered.back().second, plan_->numbers().step()));
  // Requerying shows the rows with the numbers the print stored.
  if (auto error = ownRecordSet()->requery()) ui::showError(dialogs_, *error);
}

void SheetDialog::showModal() {
  // Only batch windows have a snapshot to read before the window opens.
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
