// The printer's queue (CUPS), asked what became of a job: a print window
// hands its sheets to the queue and learns only later whether the printer
// printed them all, stopped part-way (a jam) or had the job cancelled.
#pragma once

#include <QString>

namespace report {

enum class QueueJobState { kUnknown, kPending, kCompleted, kCancelled, kAborted };

struct QueueJobStatus {
  QueueJobState state = QueueJobState::kUnknown;
  int pagesCompleted = -1;  // as the printer reported them; -1: not reported
};

// The newest job of `printer` named `title`; 0 when there is none.
int findQueueJob(const QString& printer, const QString& title);

// The job's state now.  Held, processing and stopped jobs are pending: they
// may still print.  A job the queue no longer knows is kUnknown.
QueueJobStatus queueJobStatus(int job);

// A queue as the print journal and a print following its job ask it.  The
// program's is CUPS; tests hand a queue of their own, whose jobs end as
// the test says.
class JobQueue {
 public:
  virtual ~JobQueue() = default;
  virtual QueueJobStatus status(int job) const = 0;
};
// The desktop's CUPS, through queueJobStatus().
const JobQueue& cupsQueue();

// How the state is written in the print journal: "completed",
// "cancelled", "aborted", "pending" or "unknown".
QString queueJobStateName(QueueJobState state);

}  // namespace report
