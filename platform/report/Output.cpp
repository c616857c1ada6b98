#include "platform/report/Output.h"

#include "platform/report/PrintQueue.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

namespace {
int jobsPrinted = 0;
}  // namespace

void setUpPrinter(QPrinter& printer, const Report& r) {
  printer.setFullPage(true);
  printer.setCopyCount(1);
  printer.setDuplex(QPrinter::DuplexNone);
  printer.setPaperSource(QPrinter::Auto);
  QPageSize size(r.paperMm(), QPageSize::Millimeter, QStringLiteral("Custom"), QPageSize::ExactMatch);
  printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

PrintOutcome renderToPrinter(const Report& r, QPrinter& printer, const PrintJob& job, const Progress& progress) {
  PrintOutcome out;
  out.printer = printer.printerName();
  QPainter p;
  if (!p.begin(&printer)) {
    out.error = QStringLiteral("the printer %1 cannot print").arg(printer.printerName());
    return out;
  }
  // Layout pixels to device pixels; (0, 0) is the sheet's corner because
  // the printer prints the full page.  The correction goes under the
  // layout: a shift in millimetres on the sheet, then the stretch.
  const double scale = printer.resolution() / 96.0;
  const double dotsPerMm = printer.resolution() / 25.4;
  const Report::Plan plan = r.planBands(false);
  const int total = job.bands ? int(job.bands->size()) : r.bandCount();
  for (int i = 0; i < total; ++i) {
    const int band = job.bands ? (*job.bands)[size_t(i)] : i;
    if (band < 0 || band >= r.bandCount()) continue;
    if (out.pagesSent > 0) printer.newPage();
    p.save();
    p.translate(job.correction.dxMm * dotsPerMm, job.correction.dyMm * dotsPerMm);
    p.scale(job.correction.scaleX * scale, job.correction.scaleY * scale);
    r.renderBand(p, band, plan);
    p.restore();
    ++out.pagesSent;
    if (job.pageDrawn) job.pageDrawn(band, out.pagesSent);
    if (progress && !progress(i + 1, total)) {
      out.cancelled = true;
      break;
    }
  }
  p.end();
  return out;
}

PrintOutcome printReport(const Report& r, const PrintJob& job, const Progress& progress) {
  PrintOutcome out;
  out.printer = job.printerName.isEmpty() ? QPrinterInfo::defaultPrinterName() : job.printerName;
  if (out.printer.isEmpty()) {
    out.error = QStringLiteral("no default printer is set up");
    return out;
  }
  if (QPrinterInfo::printerInfo(out.printer).isNull()) {
    out.error = QStringLiteral("there is no printer named %1").arg(out.printer);
    return out;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(out.printer);
  setUpPrinter(printer, r);
  // The queue knows a job by its name only; a name of its own finds it.
  // The unique part goes first: drivers that name files after the job
  // (cups-pdf) cut long names short.
  const QString title = QStringLiteral("waybill-%1-%2 ").arg(QCoreApplication::applicationPid()).arg(++jobsPrinted) +
                        job.title;
  printer.setDocName(title);
  out = renderToPrinter(r, printer, job, progress);
  if (out.error.isEmpty() && out.pagesSent > 0) out.queueJob = findQueueJob(out.printer, title);
  return out;
}

QString printReport(const Report& r, const QString& printerName, const Progress& progress) {
  PrintJob job;
  job.printerName = printerName;
  PrintOutcome out = printReport(r, job, progress);
  if (!out.error.isEmpty()) return out.error;
  return out.cancelled ? QStringLiteral("cancelled") : QString();
}

void previewReport(const Report& r, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  setUpPrinter(printer, r);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&r](QPrinter* pr) { renderToPrinter(r, *pr); });
  if (auto* view = dialog.findChild<QPrintPreviewWidget*>()) view->fitInView();
  dialog.exec();
}

}  // namespace report
