/*
 * Builds the main window's three record sets and their grid models over one connection, then, when
 * the backend offers a change watch, keeps them current with another computer's changes. Notices
 * of changed tables gather in changedTables_ and a single-shot timer delays the refresh, so a
 * burst is handled in one pass by refreshChanged(). open() reads all three tables before handing
 * the store out. disconnect() and reconnect() drop the connection and give the sets a new one.
 */
#include "records/core/RecordStore.h"

#include "records/core/Schema.h"

namespace waybill {

RecordStore::RecordStore(std::shared_ptr<StorageBackend> backend, std::unique_ptr<RecordStorage> connection)
    : backend_(std::move(backend)), connection_(std::move(connection)) {
  senders_ = new RecordSet(connection_.get(), this);
  recipients_ = new RecordSet(connection_.get(), this);
  imported_ = new RecordSet(connection_.get(), this);
  senderModel_ = new RecordSetModel(senders_, this);
  recipientModel_ = new RecordSetModel(recipients_, this);
  importModel_ = new RecordSetModel(imported_, this);
  watch_ = backend_->watchChanges();
  // Without a watch there is no timer: settle_ stays null and refreshChanged() never runs.
  if (!watch_) return;
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(100);
  connect(settle_, &QTimer::timeout, this, &RecordStore::refreshChanged);
  connect(watch_.get(), &ChangeWatch::changed, this, [this](const QString& table) {
    changedTables_.insert(table);
    // The timer is not restarted while running, so a steady stream of notices still refreshes 100
    // ms after the first one instead of waiting for the stream to stop.
    if (!settle_->isActive()) settle_->start();
  });
  connect(watch_.get(), &ChangeWatch::lost, this, &RecordStore::connectionLost);
  connect(watch_.get(), &ChangeWatch::restored, this, [this] {
    // What changed while the server was away is not known: read all again.
    for (RecordSet* s : {senders_, recipients_, imported_})
      if (s->isOpen()) changedTables_.insert(s->query().table);
    // start() restarts the timer even when it is already running.
    settle_->start();
    emit connectionRestored();
  });
}

void RecordStore::refreshChanged() {
  // The set is emptied before refreshing, so notices that arrive during the refresh are kept for
  // the next round.
  const QSet<QString> tables = std::exchange(changedTables_, {});
  for (RecordSet* s : {senders_, recipients_, imported_})
    if (s->isOpen() && tables.contains(s->query().table)) s->refresh();
}

std::unique_ptr<RecordStore> RecordStore::open(std::shared_ptr<StorageBackend> backend, StorageError& error) {
  auto connection = backend->open(StorageAccess::kReadWrite, error);
  if (!connection) return nullptr;
  std::unique_ptr<RecordStore> store(new RecordStore(std::move(backend), std::move(connection)));
  // Any failing table ends the open: the half-made store is destroyed with its sets, and `error`
  // carries that table's reason.
  const std::pair<RecordSet*, const char*> sets[] = {
      {store->senders_, kSenderTable}, {store->recipients_, kRecipientTable}, {store->imported_, kImportTable}};
  for (auto [set, table] : sets) {
    if (auto e = set->requery(Query::all(QString::fromUtf8(table)))) {
      error = {StorageError::Code::kFailed, *e};
      return nullptr;
    }
  }
  return store;
}

std::unique_ptr<RecordStorage> RecordStore::openConnection(QString& error) const {
  StorageError e;
  auto connection = backend_->open(StorageAccess::kReadWrite, e);
  if (!connection) error = e.message;
  return connection;
}

void RecordStore::disconnect() {
  for (RecordSet* s : {senders_, recipients_, imported_}) {
    // Each set is closed and then loses its handle, so none still points at the connection that is
    // reset next.
    s->close();
    s->setStorage(nullptr);
  }
  connection_.reset();
}

std::optional<QString> RecordStore::reconnect() {
  StorageError error;
  // The old handle is replaced either way; on failure connection_ stays null and the sets keep no
  // storage.
  connection_ = backend_->open(StorageAccess::kReadWrite, error);
  if (!connection_) return error.message;
  // The sets get the new handle but are not read again here.
  for (RecordSet* s : {senders_, recipients_, imported_}) s->setStorage(connection_.get());
  return std::nullopt;
}

}  // namespace waybill
