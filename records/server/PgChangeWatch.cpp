/*
 * Keeps one LISTEN connection whose socket wakes read through the event loop. Any failure goes to
 * lose, which drops the connection, reports it once, and starts the timer whose ticks call listen
 * until it succeeds and restored is sent.
 */
#include "records/server/PgChangeWatch.h"

namespace waybill::server {

PgChangeWatch::PgChangeWatch(QString target, QObject* parent) : ChangeWatch(parent), target_(std::move(target)) {
  retry_.setInterval(2000);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (listen()) {
      retry_.stop();
      lost_ = false;
      emit restored();
    }
  });
  if (!listen()) lose(QStringLiteral("the server does not answer"));
}

bool PgChangeWatch::listen() {
  // The notifier goes before its connection, so it never watches a closed socket.
  notifier_.reset();
  StorageError error;
  db_ = PgConnection::open(target_, error);
  if (!db_ || db_->exec("LISTEN waybill_changed")) {
    db_.reset();
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(PQsocket(db_->raw()), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PgChangeWatch::read);
  return true;
}

void PgChangeWatch::read() {
  if (!db_) return;
  if (!PQconsumeInput(db_->raw()) || PQstatus(db_->raw()) != CONNECTION_OK) {
    lose(QString::fromUtf8(PQerrorMessage(db_->raw())).trimmed());
    return;
  }
  while (PGnotify* n = PQnotifies(db_->raw())) {
    const QString table = QString::fromUtf8(n->extra);
    PQfreemem(n);
    emit changed(table);
  }
}

void PgChangeWatch::lose(const QString& why) {
  notifier_.reset();
  db_.reset();
  // Repeated failures while already lost send no second signal, but the timer is started each
  // time.
  if (!lost_) {
    lost_ = true;
    emit lost(why);
  }
  retry_.start();
}

}  // namespace waybill::server
