// The print journal on the shop's PostgreSQL server: one history of what
// every computer of the shop printed, each job with its computer's name,
// so that a reprint or a "printed already?" finds a sheet printed at
// another table.  Each computer asks its own printers' queue about its
// own jobs only, and only its own jobs can be interrupted by a process of
// its own being gone.
#pragma once

#include <QString>
#include <memory>

#include "platform/report/PrintQueue.h"
#include "sheets/PrintJournal.h"

namespace waybill::server {

// The journal on the server at `target` (a libpq connection URI), its
// tables made when missing and the role may.  Null and `error` when the
// server cannot be reached or refuses.
std::unique_ptr<PrintJournal> openServerJournal(const QString& target, QString& error,
                                                const report::JobQueue& queue = report::cupsQueue(),
                                                const QString& computer = PrintJournal::thisComputer());

// Makes the server's journal at `target` the shared one.  A server out of
// reach leaves the program without a journal (and printing), as a journal
// file that cannot be made does.
void useServerJournal(const QString& target);

}  // namespace waybill::server
