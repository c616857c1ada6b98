/*
 * Asks the local CUPS server what became of a print job. findQueueJob turns a queue name and job
 * title into the newest matching job id. queueJobStatus sends an IPP Get-Job-Attributes request
 * for that id and maps the CUPS state and completed-sheet count into a QueueJobStatus. cupsQueue
 * wraps that lookup as the program's JobQueue, and queueJobStateName gives the journal's word for
 * each state.
 */
#include "platform/report/PrintQueue.h"

#include <cups/cups.h>

#include <cstdio>

namespace report {

// Among jobs whose title matches exactly, the highest id wins, so the newest. It returns 0 when
// none match or when cupsGetJobs2 reports no jobs.
int findQueueJob(const QString& printer, const QString& title) {
  cups_job_t* jobs = nullptr;
  const QByteArray queue = printer.toLocal8Bit(), name = title.toUtf8();
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
  int found = 0;
  for (int i = 0; i < n; ++i)
    if (jobs[i].title && name == jobs[i].title && jobs[i].id > found) found = jobs[i].id;
  cupsFreeJobs(n, jobs);
  return found;
}

QueueJobStatus queueJobStatus(int job) {
  QueueJobStatus out;
  // An id of 0 or less, such as findQueueJob's "none", gives kUnknown and -1 pages without asking
  // the server.
  if (job <= 0) return out;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[64];
  // 64 bytes hold the 21-character prefix plus any int's digits and sign.
  std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"job-state", "job-impressions-completed", "job-media-sheets-completed"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");  // takes the request
  if (!response) return out;
  // Any status up to successful-ok-conflicting-attributes counts as success; an error leaves the
  // defaults.
  if (ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      switch (ippGetInteger(a, 0)) {
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_HELD:
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED: out.state = QueueJobState::kPending; break;
        case IPP_JSTATE_CANCELED: out.state = QueueJobState::kCancelled; break;
        case IPP_JSTATE_ABORTED: out.state = QueueJobState::kAborted; break;
        case IPP_JSTATE_COMPLETED: out.state = QueueJobState::kCompleted; break;
        default: break;
      }
    }
    // Sheets where the printer counts them, else impressions (sides).
    for (const char* count : {"job-media-sheets-completed", "job-impressions-completed"})
      if (ipp_attribute_t* a = ippFindAttribute(response, count, IPP_TAG_INTEGER)) {
        out.pagesCompleted = ippGetInteger(a, 0);
        break;
      }
  }
  ippDelete(response);
  return out;
}

const JobQueue& cupsQueue() {
  class Cups : public JobQueue {
   public:
    QueueJobStatus status(int job) const override { return queueJobStatus(job); }
  };
  // It is a function-local static, built once on first call, so the returned reference stays valid
  // until exit.
  static const Cups cups;
  return cups;
}

QString queueJobStateName(QueueJobState state) {
  switch (state) {
    case QueueJobState::kPending: return QStringLiteral("pending");
    case QueueJobState::kCompleted: return QStringLiteral("completed");
    case QueueJobState::kCancelled: return QStringLiteral("cancelled");
    case QueueJobState::kAborted: return QStringLiteral("aborted");
    case QueueJobState::kUnknown: break;
  }
  return QStringLiteral("unknown");
}

}  // namespace report
