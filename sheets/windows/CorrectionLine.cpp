/*
 * Keeps a one-line summary of the saved printer correction at the window's bottom-left, outside
 * the window's layout. It filters the window's events: a Show rereads the correction and a Resize
 * repositions the line. refresh asks the printer callback each time, falls back to the default
 * printer, reads the correction for that printer and the current template, and re-places the line
 * because its width follows the text. openDialog runs the dialog through runModal and refreshes
 * afterwards, whether the user saved, cleared or cancelled.
 */
#include "sheets/windows/CorrectionLine.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QToolButton>
#include <algorithm>

#include "sheets/windows/CorrectionDialog.h"
#include "sheets/PrinterCorrection.h"
#include "platform/report/Fonts.h"

namespace waybill {

CorrectionLine::CorrectionLine(QWidget* window, ui::Dialogs& dialogs, std::function<QString()> printer)
    : QWidget(window), window_(window), dialogs_(dialogs), printer_(std::move(printer)) {
  setObjectName(QStringLiteral("correctionLine"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#correctionLine { background: #f4f8fc; border-top: 1px solid #c8d8ea;"
                     " border-right: 1px solid #c8d8ea; }"));
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("correctionStatus"));
  button_ = new QToolButton(this);
  button_->setObjectName(QStringLiteral("correctionButton"));
  button_->setText(QStringLiteral("校正…"));
  button_->setAutoRaise(true);
  const QFont font = report::pixelFont(QStringLiteral("宋体"), 12);
  text_->setFont(font);
  button_->setFont(font);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 1, 2, 1);
  layout->setSpacing(6);
  layout->addWidget(text_);
  layout->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, &CorrectionLine::openDialog);
  window->installEventFilter(this);
  refresh();
}

void CorrectionLine::setTemplate(int number, const QString& caption, const report::Page& paper) {
  template_ = number;
  caption_ = caption;
  paper_ = paper;
  refresh();
}

void CorrectionLine::refresh() {
  QString name = printer_();
  if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
  // With no printer at all, the summary is of a default-constructed correction.
  text_->setText(correctionSummary(name.isEmpty() ? report::PaperCorrection{} : savedCorrection(name, template_)));
  setToolTip(name.isEmpty() ? QStringLiteral("没有默认打印机") : QStringLiteral("打印机：%1").arg(name));
  place();
}

QString CorrectionLine::text() const { return text_->text(); }

void CorrectionLine::openDialog() {
  // The unresolved name is passed, and the dialog substitutes the default printer itself.
  CorrectionDialog dialog(printer_(), template_, caption_, paper_, dialogs_, window_);
  runModal(&dialog);
  refresh();
}

bool CorrectionLine::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_) {
    // A window's printer may have become another while it was hidden.
    if (e->type() == QEvent::Show) refresh();
    if (e->type() == QEvent::Resize) place();
  }
  // The base result is returned, so the window still receives its Show and Resize.
  return QWidget::eventFilter(watched, e);
}

// At the window's bottom-left corner, above what the window lays out there,
// never wider than the window less a scroll bar's width.
void CorrectionLine::place() {
  // adjustSize comes first so the size hint follows the new text. The width is then capped at the
  // window width less 20, but never below 0: a 400-wide hint in a 300-wide window gets 280.
  adjustSize();
  const QSize size(std::min(sizeHint().width(), std::max(window_->width() - 20, 0)), sizeHint().height());
  setGeometry(0, window_->height() - size.height(), size.width(), size.height());
  // Raised so widgets the window lays out at its foot do not cover it.
  raise();
}

}  // namespace waybill
