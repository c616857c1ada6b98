#include "records/core/RecordStore.h"

#include "records/core/waybill_schema.h"

namespace waybill {

RecordStore::RecordStore(const QString& path, StorageOpener opener, std::unique_ptr<RecordStorage> connection)
    : path_(path), opener_(std::move(opener)), connection_(std::move(connection)) {
  senders_ = new RecordSet(connection_.get(), this);
  recipients_ = new RecordSet(connection_.get(), this);
  imported_ = new RecordSet(connection_.get(), this);
  senderModel_ = new RecordSetModel(senders_, this);
  recipientModel_ = new RecordSetModel(recipients_, this);
  importModel_ = new RecordSetModel(imported_, this);
}

std::unique_ptr<RecordStore> RecordStore::open(const QString& databasePath, QString& error, StorageOpener opener) {
  auto connection = opener(databasePath, StorageAccess::kReadWrite, error);
  if (!connection) return nullptr;
  std::unique_ptr<RecordStore> store(new RecordStore(databasePath, std::move(opener), std::move(connection)));
  const std::pair<RecordSet*, const char*> sets[] = {
      {store->senders_, kSenderTable}, {store->recipients_, kRecipientTable}, {store->imported_, kImportTable}};
  for (auto [set, table] : sets) {
    if (auto e = set->requery(Query::all(QString::fromUtf8(table)))) {
      error = *e;
      return nullptr;
    }
  }
  return store;
}

std::unique_ptr<RecordStorage> RecordStore::openConnection(QString& error) const {
  return opener_(path_, StorageAccess::kReadWrite, error);
}

void RecordStore::disconnect() {
  for (RecordSet* s : {senders_, recipients_, imported_}) {
    s->close();
    s->setStorage(nullptr);
  }
  connection_.reset();
}

std::optional<QString> RecordStore::reconnect() {
  QString error;
  connection_ = opener_(path_, StorageAccess::kReadWrite, error);
  if (!connection_) return error;
  for (RecordSet* s : {senders_, recipients_, imported_}) s->setStorage(connection_.get());
  return std::nullopt;
}

}  // namespace waybill
