// "打印机校正": the correction of one printer for one template, as the user
// measured it on the calibration sheet.  It prints that sheet to the
// printer, and saves or clears the correction (printing/PrinterCorrection.h);
// the windows print with what it saved.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"

class QDoubleSpinBox;
class QLabel;

namespace waybill {

class CorrectionDialog : public QDialog {
  Q_OBJECT
 public:
  // `printer` empty: the default printer, whose name the dialog shows;
  // `templateNumber` 0: the label.  `templateCaption` and `paper` say what
  // the sheet is printed on.  The fields start at what is saved.
  CorrectionDialog(const QString& printer, int templateNumber, const QString& templateCaption,
                   const report::Page& paper, ui::Dialogs& dialogs, QWidget* parent = nullptr);

  // The printer the dialog is about: empty when there is no default one.
  const QString& printer() const { return printer_; }
  report::PaperCorrection fields() const;

  // "打印校正页", whose result the dialog's status line says, "保存" (then closes), "清除" (then closes); a failure goes
  // to the standard error box and leaves the dialog open.
  void printSheet();
  void save();
  void clear();

 private:
  QString printer_;
  int template_;
  QString caption_;
  report::Page paper_;
  ui::Dialogs& dialogs_;
  QDoubleSpinBox* dx_;
  QDoubleSpinBox* dy_;
  QDoubleSpinBox* scaleX_;
  QDoubleSpinBox* scaleY_;
  QLabel* status_;
};

}  // namespace waybill
