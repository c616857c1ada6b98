/*
 * Builds the whole dialog in the constructor: the printer is resolved (empty becomes the system
 * default, which may itself be empty), the four spin boxes start from the correction saved for
 * that printer and template, and the buttons are wired to printSheet, save and clear. printSheet
 * prints the calibration sheet and reports the outcome on the status line. save and clear write or
 * remove the saved correction and close with accept only when that returned no error. fields()
 * reads the spin boxes back as one correction. Every failure goes to the error box and leaves the
 * dialog open with what was entered.
 */
#include "sheets/windows/CorrectionDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/report/Output.h"
#include "sheets/CalibrationSheet.h"
#include "sheets/PrinterCorrection.h"
#include "sheets/windows/WindowParts.h"

namespace waybill {

namespace {

// Page sizes are divided by ten and shown with one decimal, so a width of 2100 reads "210.0".
QString paperSize(const report::Page& paper) {
  return QStringLiteral("%1 × %2 mm").arg(paper.width / 10, 0, 'f', 1).arg(paper.length / 10, 0, 'f', 1);
}

// The step is one unit of the last shown decimal: 1 decimal steps by 0.1, 3 decimals by 0.001.
QDoubleSpinBox* spinBox(const char* name, double min, double max, int decimals, const QString& suffix,
                        QWidget* parent) {
  auto* b = new QDoubleSpinBox(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setRange(min, max);
  b->setDecimals(decimals);
  b->setSingleStep(std::pow(10.0, -decimals));
  b->setSuffix(suffix);
  b->setAlignment(Qt::AlignRight);
  return b;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // A focused auto-default button would take Enter in a QDialog, so every button here is kept from
  // it and only the one set default answers Enter.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CorrectionDialog::CorrectionDialog(const QString& printer, int templateNumber, const QString& templateCaption,
                                   const report::Page& paper, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      printer_(printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : printer),
      template_(templateNumber),
      caption_(templateCaption),
      paper_(paper),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("correctionDialog"));
  setWindowTitle(QStringLiteral("打印机校正"));
  setModal(true);

  // The label shows a notice instead of an empty name when there is no default printer either.
  auto* printerLabel = new QLabel(printer_.isEmpty() ? QStringLiteral("（没有默认打印机）") : printer_, this);
  printerLabel->setObjectName(QStringLiteral("printerLabel"));
  auto* templateLabel = new QLabel(QStringLiteral("%1（%2）").arg(templateCaption, paperSize(paper)), this);
  templateLabel->setObjectName(QStringLiteral("templateLabel"));
  auto* howTo = new QLabel(QStringLiteral("打印校正页后用直尺量：刻度偏右或偏下几毫米，右移或下移就填负几；"
                                          "缩放填两个远处十字的标称间距除以实量间距。"),
                           this);
  howTo->setObjectName(QStringLiteral("howToLabel"));
  howTo->setWordWrap(true);
  QPushButton* print = button("printSheetButton", QStringLiteral("打印校正页"), this);

  // The shifts get 0.1 mm steps within a range symmetric about zero. The scales get 0.001 steps
  // between their own limits.
  dx_ = spinBox("dxSpinBox", -kMaxCorrectionShiftMm, kMaxCorrectionShiftMm, 1, QStringLiteral(" mm"), this);
  dy_ = spinBox("dySpinBox", -kMaxCorrectionShiftMm, kMaxCorrectionShiftMm, 1, QStringLiteral(" mm"), this);
  scaleX_ = spinBox("scaleXSpinBox", kMinCorrectionScale, kMaxCorrectionScale, 3, QString(), this);
  scaleY_ = spinBox("scaleYSpinBox", kMinCorrectionScale, kMaxCorrectionScale, 3, QString(), this);
  const report::PaperCorrection saved = savedCorrection(printer_, template_);
  dx_->setValue(saved.dxMm);
  dy_->setValue(saved.dyMm);
  scaleX_->setValue(saved.scaleX);
  scaleY_->setValue(saved.scaleY);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("打印机："), printerLabel);
  form->addRow(QStringLiteral("模板："), templateLabel);
  form->addRow(QString(), print);
  form->addRow(howTo);
  form->addRow(QStringLiteral("右移："), dx_);
  form->addRow(QStringLiteral("下移："), dy_);
  form->addRow(QStringLiteral("横向缩放："), scaleX_);
  form->addRow(QStringLiteral("纵向缩放："), scaleY_);

  auto* buttons = new QHBoxLayout;
  QPushButton* saveButton = button("saveButton", QStringLiteral("保存"), this);
  QPushButton* clearButton = button("clearButton", QStringLiteral("清除"), this);
  QPushButton* cancel = button("cancelButton", QStringLiteral("取消"), this);
  // Enter anywhere in the fields therefore saves.
  saveButton->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(saveButton);
  buttons->addWidget(clearButton);
  buttons->addWidget(cancel);
  // Without a printer there is nothing to print to or to save for.
  for (QWidget* w :
       {static_cast<QWidget*>(print), static_cast<QWidget*>(saveButton), static_cast<QWidget*>(clearButton)})
    w->setEnabled(!printer_.isEmpty());

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusLine"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  setMinimumWidth(420);

  connect(print, &QPushButton::clicked, this, &CorrectionDialog::printSheet);
  connect(saveButton, &QPushButton::clicked, this, &CorrectionDialog::save);
  connect(clearButton, &QPushButton::clicked, this, &CorrectionDialog::clear);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The values are given in the order the saved correction is read above: dx, dy, scaleX, scaleY.
report::PaperCorrection CorrectionDialog::fields() const {
  return {dx_->value(), dy_->value(), scaleX_->value(), scaleY_->value()};
}

void CorrectionDialog::printSheet() {
  // Printed as it is: the sheet measures the printer, not the correction.
  auto sheet = calibrationSheet(paper_, printer_, caption_);
  report::PrintJob job;
  job.printerName = printer_;
  job.title = QStringLiteral("打印机校正页");
  const report::PrintOutcome out = report::printReport(*sheet, job);
  // On failure the status line keeps its earlier text.
  if (!out.error.isEmpty()) return ui::showError(dialogs_, out.error);
  // The summary of what was sent replaces any earlier one, so repeated prints show only the last.
  status_->setText(sentSummary(out));
}

void CorrectionDialog::save() {
  // What is saved is exactly what the spin boxes hold now, rounded to their decimals.
  const QString error = saveCorrection(printer_, template_, fields());
  if (!error.isEmpty()) return ui::showError(dialogs_, error);
  accept();
}

void CorrectionDialog::clear() {
  // The fields are not reset, because the dialog closes. When removal fails, the dialog stays open
  // with the values unchanged.
  const QString error = removeCorrection(printer_, template_);
  if (!error.isEmpty()) return ui::showError(dialogs_, error);
  accept();
}

}  // namespace waybill
