#include "sheets/windows/JournaledPrint.h"

#include <QApplication>
#include <QProgressDialog>
#include <algorithm>

#include "platform/report/PrintQueue.h"

namespace waybill {

namespace {
// A job is followed for an hour at most: a queue that holds it longer
// (a printer switched off overnight) is asked again when the journal is
// next opened.
constexpr int kFollowForMs = 60 * 60 * 1000;
}  // namespace

JournaledPrinter::JournaledPrinter(QWidget* window, ui::Dialogs& dialogs)
    : QObject(window), window_(window), dialogs_(dialogs) {
  connect(&timer_, &QTimer::timeout, this, &JournaledPrinter::poll);
}

report::PrintOutcome JournaledPrinter::print(const SheetPrint& request, const QString& printerName) {
  timer_.stop();
  PrintJournal* journal = PrintJournal::shared();
  // The damaged journal was set aside and a new one begun.
  if (journal)
    if (auto notice = journal->noticeToTell()) ui::tell(dialogs_, *notice, ui::Icon::kWarning);
  session_.emplace(journal, report::cupsQueue());
  SheetPrint print = request;
  print.title = window_->windowTitle();
  const int sheets = request.bands ? int(request.bands->size()) : request.report->bandCount();
  QProgressDialog progress(QStringLiteral("正在打印……"), QStringLiteral("取消"), 0, sheets, window_);
  progress.setWindowTitle(window_->windowTitle());
  progress.setMinimumDuration(500);
  report::PrintOutcome out = session_->print(print, SheetOutput::printer(printerName), [&](int done, int total) {
    progress.setMaximum(total);
    progress.setValue(done);
    QApplication::processEvents();
    if (stopWhen && !stopWhen(done, total)) return false;
    return !progress.wasCanceled();
  });
  progress.close();
  // The sheets went out all the same: the user must know their rows still
  // carry the old numbers.
  if (auto e = session_->numberingError()) ui::showError(dialogs_, QStringLiteral("单号未能写入记录：") + *e);
  if (!out.error.isEmpty()) {
    ui::showError(dialogs_, out.error);
    return out;
  }
  if (sent) sent(out);
  pagesSent_ = out.pagesSent;
  polls_ = 0;
  if (out.cancelled) offer(out.pagesSent);
  else if (session_->pending()) timer_.start(pollMs);
  return out;
}

void JournaledPrinter::poll() {
  const report::QueueJobStatus status = session_->follow();
  if (status.state == report::QueueJobState::kPending && ++polls_ * pollMs < kFollowForMs) return;
  timer_.stop();
  if (status.state == report::QueueJobState::kPending) return;
  const bool stopped =
      status.state == report::QueueJobState::kCancelled || status.state == report::QueueJobState::kAborted;
  if (stopped) offer(std::clamp(status.pagesCompleted, 0, pagesSent_));
}

void JournaledPrinter::offer(int printed) {
  const std::vector<int>& bands = session_->bands();
  if (printed >= int(bands.size()) || !resume) return;
  // Sheets are counted as the list counts its rows, so that the number
  // means the same row however often the batch was taken up again.
  const QString text = QStringLiteral("已打印 %1 张，还有 %2 张未打印。\n从第 %3 张继续打印？")
                           .arg(printed)
                           .arg(bands.size() - size_t(printed))
                           .arg(bands[size_t(printed)] + 1);
  if (ui::tell(dialogs_, text, ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk) return;
  resume(std::vector<int>(bands.begin() + printed, bands.end()));
}

}  // namespace waybill
