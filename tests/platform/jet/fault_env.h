// A file system that can lose power.
//
// FaultEnv does every operation on the real files (the engine maps and
// locks them as it always does), and beside that remembers, per file, what
// was durable at its last sync and which writes came after; per folder,
// which creations, removals and renames came after its last sync.  Its
// events (each write, size change, sync, creation, removal and rename) are
// numbered from 0; cutBefore(n) makes event n and every later one fail
// with "power cut" and change nothing, as if the machine had stopped just
// before it.  powerCut() then puts on disk what a disk could hold after
// such a stop: what was synced, and of what was not, nothing, a prefix torn
// at a 512-byte sector, or any subset of sectors (writes reordered between
// syncs); unsynced folder changes each kept or undone.
//
// A file is adopted, as durable, with the content it has on disk when the
// env first meets it: call forget() once the files are in a state the test
// calls durable (after powerCut, or after writing them anew).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/jet/coding.h"
#include "platform/jet/env.h"

namespace jettest {

class FaultEnv : public jet::Env {
 public:
  enum class Loss {
    kUnsyncedDropped,  // nothing after the last sync
    kTornPrefix,       // the unsynced writes in order, up to a sector boundary inside one
    kAnySectors,       // each unsynced sector kept or lost on its own
  };
  static constexpr Loss kLosses[] = {Loss::kUnsyncedDropped, Loss::kTornPrefix, Loss::kAnySectors};
  enum class Event { kWrite, kTruncate, kSync, kCreate, kRemove, kRename, kSyncFolder };

  FaultEnv();
  ~FaultEnv() override;

  // The events so far, in order.
  const std::vector<Event>& events() const { return events_; }
  // The power fails just before event n (counted from the last forget()).
  void cutBefore(uint64_t n) { cutAt_ = n; }
  bool powerFailed() const { return events_.size() > cutAt_; }
  // A fault put into the engine on purpose, to show that a test notices:
  // a sync of a file whose name ends with `suffix` does nothing (reports
  // success, makes nothing durable), as if the code had left it out.
  void skipSyncsOf(const std::string& suffix) { skipSyncSuffix_ = suffix; }

  // Puts on disk what survives the cut (see above), choosing with `rng`,
  // then forgets.  REQUIRES: no file opened through this env is still open.
  jet::Status powerCut(Loss loss, std::mt19937& rng);
  // Forgets every file and event: what is on disk now counts as durable.
  void forget();

  jet::Result<std::unique_ptr<jet::File>> open(const std::string& path, Mode mode) override;
  jet::Result<jet::FileInfo> info(const std::string& path) override;
  jet::Result<std::string> realPath(const std::string& path) override;
  jet::Status remove(const std::string& path) override;
  jet::Status rename(const std::string& from, const std::string& to) override;
  jet::Status link(const std::string& existing, const std::string& name) override;
  jet::Status syncFolder(const std::string& path) override;

  // What a file holds: its bytes as of its last sync, and what came after.
  struct Change {
    bool truncate = false;
    uint64_t offset = 0;  // or the new size, for a truncate
    jet::Bytes data;
  };
  struct Node {
    jet::Bytes durable;
    std::vector<Change> pending;
  };

  // A new event, or the power cut's error once it has come.
  jet::Status event(Event e);

 private:
  // A change of one folder entry: `path` names `node`, or nothing.
  struct Naming {
    std::string path;
    std::shared_ptr<Node> node;
  };
  // The node a path names now, adopting the file on disk if it is new to us.
  std::shared_ptr<Node> nodeAt(const std::string& path);

  jet::Env* real_;
  std::vector<Event> events_;
  uint64_t cutAt_ = UINT64_MAX;
  std::string skipSyncSuffix_;
  std::set<std::string> known_;                                // paths met since forget()
  std::map<std::string, std::shared_ptr<Node>> names_;         // now
  std::map<std::string, std::shared_ptr<Node>> durableNames_;  // as of the folder's last sync
  std::vector<std::vector<Naming>> pendingNamings_;            // since then, one entry per operation
};

}  // namespace jettest
