// The main window's connection to data.mdb and its three record sets.
//
//   ADOConnection1  the connection
//   ADOQuery1       senders, over outr       DataSource1  its grid model
//   ADOQuery2       recipients, over inr     DataSource2
//   ADOQuery3       the imported list, excel DataSource3
//
// Grids show a record set through its data source; print and label windows
// read the current rows.  Batch windows open connections of their own with
// openConnection().  Every connection is a RecordStorage handle made by the
// store's backend (records/core/StorageBackend.h).
#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QString>
#include <memory>
#include <optional>

#include "records/core/RecordSet.h"
#include "records/core/RecordSetModel.h"
#include "records/core/RecordStorage.h"
#include "records/core/StorageBackend.h"

namespace waybill {

class RecordStore : public QObject {
  Q_OBJECT
 public:
  // Opens a connection of `backend` and the three record sets.  On failure
  // returns nothing and puts the reason into `error`.
  static std::unique_ptr<RecordStore> open(std::shared_ptr<StorageBackend> backend, StorageError& error);

  RecordStorage* ADOConnection1() { return connection_.get(); }
  RecordSet* ADOQuery1() { return senders_; }
  RecordSet* ADOQuery2() { return recipients_; }
  RecordSet* ADOQuery3() { return imported_; }
  RecordSetModel* DataSource1() { return senderModel_; }
  RecordSetModel* DataSource2() { return recipientModel_; }
  RecordSetModel* DataSource3() { return importModel_; }

  StorageBackend& backend() const { return *backend_; }
  // Where the store is, for the user (data.mdb's path, or the server).
  QString location() const { return backend_->location(); }
  // A further connection to the same store, for a batch window.
  std::unique_ptr<RecordStorage> openConnection(QString& error) const;

  // Closes the connection and with it the three record sets (restore);
  // reconnect() opens it again.
  void disconnect();
  std::optional<QString> reconnect();

 signals:
  // A shared store out of reach, and back: for the window's status line.
  void connectionLost(const QString& why);
  void connectionRestored();

 private:
  RecordStore(std::shared_ptr<StorageBackend> backend, std::unique_ptr<RecordStorage> connection);
  std::shared_ptr<StorageBackend> backend_;
  std::unique_ptr<RecordStorage> connection_;
  // Another computer's changes: each table's sets are read again once a
  // burst of changes has settled (a tenth of a second).
  std::unique_ptr<ChangeWatch> watch_;
  QSet<QString> changedTables_;
  QTimer* settle_ = nullptr;
  void refreshChanged();
  RecordSet* senders_;
  RecordSet* recipients_;
  RecordSet* imported_;
  RecordSetModel* senderModel_;
  RecordSetModel* recipientModel_;
  RecordSetModel* importModel_;
};

}  // namespace waybill
