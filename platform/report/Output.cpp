#include "platform/report/Output.h"

#include "platform/report/PrintQueue.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QVBoxLayout>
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

void previewReport(const Report& r, QWidget* parent, const std::function<void()>& print) {
  // A preview of its own rather than Qt's: Qt's prints through its print
  // dialog on the paper chosen there, past the window's paper, correction
  // and journal, and offers a page setup that changes nothing that prints.
  QPrinter printer(QPrinter::HighResolution);
  setUpPrinter(printer, r);
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("previewDialog"));
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  auto* view = new QPrintPreviewWidget(&printer, &dialog);
  QObject::connect(view, &QPrintPreviewWidget::paintRequested, [&r](QPrinter* pr) { renderToPrinter(r, *pr); });
  auto* bar = new QToolBar(&dialog);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [&](const char* name, const QString& text, std::function<void()> act) {
    QAction* a = bar->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, &dialog, std::move(act));
  };
  add("previewFitAction", QStringLiteral("整页"), [view] { view->fitInView(); });
  add("previewZoomInAction", QStringLiteral("放大"), [view] { view->zoomIn(); });
  add("previewZoomOutAction", QStringLiteral("缩小"), [view] { view->zoomOut(); });
  bar->addSeparator();
  add("previewPreviousAction", QStringLiteral("上一页"), [view] { view->setCurrentPage(view->currentPage() - 1); });
  add("previewNextAction", QStringLiteral("下一页"), [view] { view->setCurrentPage(view->currentPage() + 1); });
  // Printing is the window's own, done once the preview has closed.
  bool printAsked = false;
  if (print) {
    bar->addSeparator();
    add("previewPrintAction", QStringLiteral("打印"), [&] {
      printAsked = true;
      dialog.accept();
    });
  }
  add("previewCloseAction", QStringLiteral("关闭"), [&dialog] { dialog.reject(); });
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(view, 1);
  dialog.resize(800, 600);
  view->fitInView();
  dialog.exec();
  if (printAsked) print();
}

}  // namespace report
