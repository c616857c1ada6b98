// StorageBackend: where the program keeps its three tables, as a whole.
// RecordStorage (records/core/RecordStorage.h) is one connection to the
// tables; a backend makes those connections and does what concerns the
// store as one thing: checking it, backing it up to a file, restoring it
// from one, repairing it.  The program has two: data.mdb through our Jet
// engine (records/jetfile), and a PostgreSQL server for a shop with several
// computers (records/server).  The window layer and the commands without a
// window pick one from the configuration and speak only to this interface.
//
// A backup is always a data.mdb-format file, whatever the backend: it opens
// on any computer, with or without a server, and a restore takes one into
// either backend.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "records/core/RecordStorage.h"

namespace waybill {

// A failure of the store, as a value: what kind, for the program to act on,
// and the reason, worded for a person (in English at this layer; the
// windows put it into Chinese, records/core/FailureReason.h).
struct StorageError {
  enum class Code {
    kMissing,      // no such file or database
    kBusy,         // another program is changing it; try again later
    kDenied,       // not allowed: permissions, a password, a role
    kNotOurs,      // reachable, but not a store of this program
    kDamaged,      // damaged inside; repair may save what reads
    kUnreachable,  // the server does not answer
    kFailed,       // anything else
  };
  Code code = Code::kFailed;
  QString message;
};

struct RepairOutcome {
  QString keptAs;     // where the damaged store was kept
  QStringList saved;  // "inr: 382", one line a table
  QStringList lost;   // what could not be read
};

// The backup file for a chosen name: ".bak" appended, unless the name ends
// in it already (in any case).
QString backupFileName(const QString& chosen);

// What other computers change in a shared store, as it happens.
class ChangeWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  // Rows of `table` were stored, changed or removed (by anyone).
  void changed(const QString& table);
  // The store cannot be reached; writes fail until restored() comes.
  void lost(const QString& why);
  void restored();
};

class StorageBackend {
 public:
  virtual ~StorageBackend() = default;
  StorageBackend(const StorageBackend&) = delete;
  StorageBackend& operator=(const StorageBackend&) = delete;

  // Where the store is, as the user knows it: data.mdb's path, or the
  // server's "user@host:port/database" (never a password).
  virtual QString location() const = 0;
  // True for a store several computers share (a server).
  virtual bool shared() const { return false; }
  // Why every write is refused, for the window's status line; empty while
  // the store may be written.
  virtual QString readOnlyReason() const { return {}; }

  // A connection.  On failure nothing, and the reason in `error`; nothing
  // is created except what a server needs to hold the program's tables in
  // a database that is empty.
  virtual std::unique_ptr<RecordStorage> open(StorageAccess access, StorageError& error) = 0;

  // Copies the whole store, as one committed state, to the data.mdb-format
  // file `target`, which is replaced whole or left as it was: a connection
  // for reading only copies itself (RecordStorage::copyTo).
  virtual std::optional<StorageError> backUp(const QString& target);
  // Why `file` cannot replace the store: not there, not an Access database,
  // another password, not the program's three tables, or damaged inside.
  virtual std::optional<StorageError> restoreRefusal(const QString& file) = 0;
  // Replaces the store's three tables by those of `file` (which must pass
  // restoreRefusal), all or nothing.  Connections of this process should
  // be closed; any left open fail from then on (Jet) or see the new rows.
  virtual std::optional<StorageError> restore(const QString& file) = 0;

  // Whether the store fails to open because it is damaged, as opposed to
  // missing, busy, refused or not the program's.
  virtual bool isDamaged() = 0;
  // Saves what can still be read of a damaged store; the damaged one is
  // kept (outcome.keptAs).  The error when nothing was changed.
  virtual std::optional<StorageError> repair(RepairOutcome& outcome) = 0;

  // Hears of changes made by other computers; nothing for a store only
  // this computer uses.
  virtual std::unique_ptr<ChangeWatch> watchChanges() { return nullptr; }

 protected:
  StorageBackend() = default;
};

}  // namespace waybill
