/*
 * Opens its own connection to the store only on the first requery and keeps it until close(),
 * lending it to the owned RecordSet, which reads the whole table; error_ holds the last outcome so
 * that activations can report a failure only once.
 */
#include "records/core/OwnRecordSet.h"

#include "records/core/RecordStore.h"

namespace waybill {

OwnRecordSet::OwnRecordSet(const RecordStore& store, QString table, QObject* parent)
    : QObject(parent), store_(store), table_(std::move(table)), set_(new RecordSet(nullptr, this)) {}

OwnRecordSet::~OwnRecordSet() {
  // The window that owns the set is going too; it must hear nothing more.
  set_->blockSignals(true);
  close();
}

std::optional<QString> OwnRecordSet::readFirstTime() {
  if (read_) return std::nullopt;
  return requery();
}

std::optional<QString> OwnRecordSet::requery() {
  // Set even when the read fails, so readFirstTime never tries again; later activations do.
  read_ = true;
  if (!connection_) {
    QString error;
    connection_ = store_.openConnection(error);
    if (!connection_) {
      error_ = error;
      return error;
    }
    set_->setStorage(connection_.get());
  }
  auto e = set_->requery(Query::all(table_));
  error_ = e.value_or(QString());
  return e;
}

std::optional<QString> OwnRecordSet::requeryOnActivation() {
  const bool failing = !error_.isEmpty();
  auto e = requery();
  // It failed last time too, for example when a message box took the activation away, so this
  // failure stays silent.
  if (failing) return std::nullopt;
  return e;
}

void OwnRecordSet::close() {
  set_->close();
  set_->setStorage(nullptr);
  connection_.reset();
}

}  // namespace waybill
