// The own record set of a batch window: a connection of its own to the
// store's file and a snapshot of one whole table over it, taken when the
// window is first opened and afresh each time it becomes active, so that a
// batch prints the table as it stands and not as the main window's last
// search left it.  Nothing is opened or read before the window is opened:
// a start-up with a million recipients reads them once, for the main
// window.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "records/core/RecordSet.h"

namespace waybill {

class RecordStore;

class OwnRecordSet : public QObject {
  Q_OBJECT
 public:
  // A closed set over `table`, not yet read.
  OwnRecordSet(const RecordStore& store, QString table, QObject* parent = nullptr);
  ~OwnRecordSet() override;

  RecordSet* set() const { return set_; }
  const QString& error() const { return error_; }
  // Takes the table again; the error text, if the file could not be read
  // (also kept in error(); the set is then empty and closed).
  std::optional<QString> requery();
  // The first requery(), when the window is first opened; nothing after.
  std::optional<QString> readFirstTime();
  // The same when the window becomes active; a failure is told only the
  // first time in a row, since the message box itself takes the activation
  // away and gives it back.
  std::optional<QString> requeryOnActivation();
  // Lets go of the file (a restore replaces it); requery() opens it again.
  void close();

 private:
  const RecordStore& store_;
  QString table_;
  QString error_;
  bool read_ = false;
  std::unique_ptr<RecordStorage> connection_;
  RecordSet* set_;
};

}  // namespace waybill
