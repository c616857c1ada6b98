// The whole tables the process has read, shared by every handle on the
// same file: the main window and the batch windows show one copy of a
// table of a million recipients, not three, and a re-query of a file that
// has not changed since costs nothing.
//
// A table read is remembered with the file's state (device, inode, size,
// modification and change times) and serves again only while a stat of the
// file shows that same state.  Every change of the file, by this process or
// another, writes it and so moves its modification time on, and a restore
// replaces the inode.  File times tick coarsely (a few milliseconds here,
// two seconds on some file systems), so a write in the same tick as the
// remembered state could leave it looking unchanged: a table is therefore
// remembered only when the file had been left alone for a while (kSettled) before it
// was read, and when the state was the same after reading as before.
//
// Only weak references are kept: a table lives as long as a record set
// shows rows of it.  Record sets that re-query after a change get a new
// table; those that have not yet keep the old one (copy on write).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "records/core/RecordStorage.h"

namespace waybill {

class SharedTables {
 public:
  static constexpr std::chrono::milliseconds kSettled{5000};

  struct Stamp {
    bool valid = false;    // the file could be stat()ed
    bool settled = false;  // unchanged for kSettled when stat()ed
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0, changed = 0;  // ns since the epoch
    bool sameFile(const Stamp& o) const {
      return valid && o.valid && device == o.device && inode == o.inode && size == o.size &&
             modified == o.modified && changed == o.changed;
    }
  };
  Stamp stampOf(const std::string& path) const;

  // How long a file must have been left alone before its tables are
  // remembered; kSettled unless a test that cannot wait that long says
  // otherwise.
  void setSettledAfter(std::chrono::milliseconds settled) { settled_ = settled; }

  // The rows of `table` remembered for the file at `path`, if the file is
  // still as it was when they were read.
  std::shared_ptr<const TableRows> find(const std::string& path, const std::string& table);
  // Remembers rows of the whole `table` read from `path`, whose state was
  // `before` just before the read.
  void remember(const std::string& path, const std::string& table, const Stamp& before,
                const std::shared_ptr<const TableRows>& rows);

 private:
  struct Entry {
    Stamp stamp;
    std::weak_ptr<const TableRows> rows;
  };
  std::chrono::milliseconds settled_ = kSettled;
  std::mutex mutex_;
  std::map<std::tuple<dev_t, ino_t, std::string>, Entry> entries_;
};

// The process's one registry.
SharedTables& tables();

}  // namespace waybill
