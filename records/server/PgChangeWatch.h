// Hears, on a connection of its own, the server's notice of every write to
// the program's tables (a trigger sends pg_notify('waybill_changed',
// table) once per statement), through the window's event loop: a socket
// notifier, no thread and no polling.  A lost connection is said once and
// tried again every two seconds until the server answers.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "records/core/StorageBackend.h"
#include "records/server/PgConnection.h"

namespace waybill::server {

class PgChangeWatch final : public ChangeWatch {
  Q_OBJECT
 public:
  explicit PgChangeWatch(QString target, QObject* parent = nullptr);

 private:
  bool listen();
  void read();
  void lose(const QString& why);

  QString target_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer retry_;
  bool lost_ = false;
};

}  // namespace waybill::server
