/*
 * Wraps the real file system so that a test can stop it at any numbered event and then rebuild on
 * disk what a disk could hold after that stop. Each change first passes `event()`, which fails
 * once the cut is reached, so nothing more reaches the real files. A write or truncate goes to the
 * real file and is also recorded as pending on the file's shared `Node`; `sync()` folds the
 * pending changes into the node's durable bytes. Creations, removals and renames update `names_`
 * at once, but reach `durableNames_` only when `syncFolder()` runs for their folder. `powerCut()`
 * picks which unsynced namings and bytes survive, rewrites every known path in place, then calls
 * `forget()`.
 */
#include "tests/platform/jet/fault_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace jettest {

using jet::Bytes;
using jet::Status;

namespace {

constexpr uint64_t kSector = 512;

// A truncate sets the size to `offset`, shrinking or zero-filling. A write past the end zero-fills
// the gap first: writing 2 bytes at offset 5 into 3 bytes gives 7 bytes, with bytes 3 and 4 zero.
void applyChange(Bytes& content, const FaultEnv::Change& c) {
  if (c.truncate) {
    content.resize(size_t(c.offset), 0);
    return;
  }
  if (content.size() < c.offset + c.data.size()) content.resize(size_t(c.offset + c.data.size()), 0);
  std::copy(c.data.begin(), c.data.end(), content.begin() + long(c.offset));
}

// The sectors of a write, as writes of their own: a disk keeps or loses
// each whole.
std::vector<FaultEnv::Change> sectorsOf(const FaultEnv::Change& c) {
  std::vector<FaultEnv::Change> out;
  uint64_t at = c.offset;
  const uint64_t end = c.offset + c.data.size();
  while (at < end) {
    // Cuts at the next multiple of 512: a write at 500 of 600 bytes ends at 1100 and gives
    // [500,512), [512,1024) and [1024,1100).
    const uint64_t next = std::min(end, (at / kSector + 1) * kSector);
    FaultEnv::Change piece;
    piece.offset = at;
    piece.data.assign(c.data.begin() + long(at - c.offset), c.data.begin() + long(next - c.offset));
    out.push_back(std::move(piece));
    at = next;
  }
  return out;
}

// What a file holds after the cut.
Bytes survivor(const FaultEnv::Node& n, FaultEnv::Loss loss, std::mt19937& rng) {
  Bytes content = n.durable;
  switch (loss) {
    case FaultEnv::Loss::kUnsyncedDropped: break;
    case FaultEnv::Loss::kTornPrefix: {
      // The first `whole` pending changes survive intact, with `whole` from 0 to all of them. The
      // next write then keeps fewer than all of its sectors, while a truncate at that point is
      // lost whole.
      const size_t whole = rng() % (n.pending.size() + 1);
      for (size_t i = 0; i < whole; ++i) applyChange(content, n.pending[i]);
      if (whole < n.pending.size() && !n.pending[whole].truncate) {
        auto sectors = sectorsOf(n.pending[whole]);
        const size_t kept = rng() % sectors.size();
        for (size_t i = 0; i < kept; ++i) applyChange(content, sectors[i]);
      }
      break;
    }
    // Each truncate, and each sector of each write, is kept on a coin flip, still applied in the
    // order they were made.
    case FaultEnv::Loss::kAnySectors:
      for (const auto& c : n.pending) {
        if (c.truncate) {
          if (rng() % 2) applyChange(content, c);
          continue;
        }
        for (const auto& piece : sectorsOf(c))
          if (rng() % 2) applyChange(content, piece);
      }
      break;
  }
  return content;
}

// The real file gets every write and truncate, while the node holds the model of what is durable.
// `sync()` never reaches the real file; it only moves pending changes into `durable`, or, under
// `skipSync_`, reports success and moves nothing.
class FaultFile : public jet::File {
 public:
  FaultFile(FaultEnv& env, std::unique_ptr<jet::File> real, std::shared_ptr<FaultEnv::Node> node, bool skipSync)
      : env_(env), real_(std::move(real)), node_(std::move(node)), skipSync_(skipSync) {}

  // Reads see the live real file, unsynced writes included, as the engine would before a cut.
  Status read(uint64_t offset, uint8_t* data, size_t n) override { return real_->read(offset, data, n); }

  Status write(uint64_t offset, const uint8_t* data, size_t n) override {
    // The event comes first, so after the cut the real file stays unchanged. A change is recorded
    // as pending only once the real write has succeeded.
    JET_RETURN_IF_ERROR(env_.event(FaultEnv::Event::kWrite));
    JET_RETURN_IF_ERROR(real_->write(offset, data, n));
    node_->pending.push_back({false, offset, Bytes(data, data + n)});
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    JET_RETURN_IF_ERROR(env_.event(FaultEnv::Event::kTruncate));
    JET_RETURN_IF_ERROR(real_->truncate(size));
    node_->pending.push_back({true, size, {}});
    return Status::Ok();
  }

  Status sync() override {
    JET_RETURN_IF_ERROR(env_.event(FaultEnv::Event::kSync));
    if (skipSync_) return Status::Ok();
    for (const auto& c : node_->pending) applyChange(node_->durable, c);
    node_->pending.clear();
    return Status::Ok();
  }

  // These calls count no event and cannot be cut.
  jet::Result<jet::FileInfo> info() override { return real_->info(); }
  Status tryLock(int64_t byte, bool exclusive) override { return real_->tryLock(byte, exclusive); }
  void unlock(int64_t byte) override { real_->unlock(byte); }
  jet::Result<std::shared_ptr<const jet::MappedRegion>> map(size_t size) override { return real_->map(size); }

 private:
  FaultEnv& env_;
  std::unique_ptr<jet::File> real_;
  // Shared with the env's name maps, so a file renamed or linked while open still records into the
  // node those names lead to.
  std::shared_ptr<FaultEnv::Node> node_;
  const bool skipSync_;
};

// An empty suffix never matches, so with no `skipSyncsOf()` call no file skips its syncs.
bool endsWith(const std::string& s, const std::string& suffix) {
  return !suffix.empty() && s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

FaultEnv::FaultEnv() : real_(jet::Env::posix()) {}
FaultEnv::~FaultEnv() = default;

// Only one event past the cut is recorded, so `powerFailed()` turns true. After `cutBefore(1)`,
// event 0 succeeds and the next call fails and pushes, making the size 2. Later calls fail without
// pushing.
Status FaultEnv::event(Event e) {
  if (events_.size() >= cutAt_) {
    // One event past the cut is enough to tell that the power failed.
    if (events_.size() == cutAt_) events_.push_back(e);
    return Status::IOError("power cut");
  }
  events_.push_back(e);
  return Status::Ok();
}

std::shared_ptr<FaultEnv::Node> FaultEnv::nodeAt(const std::string& path) {
  // Each path is adopted once per `forget()`: its current bytes become durable and durably named.
  // If it cannot be opened it stays known with no node, and a later unlink in `powerCut` removes
  // it.
  if (known_.insert(path).second) {
    auto opened = real_->open(path, Mode::kRead);
    if (opened.ok()) {
      auto node = std::make_shared<Node>();
      auto size = (*opened)->info();
      if (size.ok() && size->size > 0) {
        node->durable.resize(size_t(size->size));
        if (!(*opened)->read(0, node->durable.data(), node->durable.size()).ok()) node->durable.clear();
      }
      names_[path] = durableNames_[path] = node;
    }
  }
  auto it = names_.find(path);
  return it == names_.end() ? nullptr : it->second;
}

jet::Result<std::unique_ptr<jet::File>> FaultEnv::open(const std::string& path, Mode mode) {
  std::shared_ptr<Node> node = nodeAt(path);
  // Recreating an existing file is a pending truncate to zero. A new file gets a fresh node whose
  // name lasts only once its folder is synced.
  if (mode == Mode::kCreate) {
    JET_RETURN_IF_ERROR(event(node ? Event::kTruncate : Event::kCreate));
    if (node) {
      node->pending.push_back({true, 0, {}});
    } else {
      node = std::make_shared<Node>();
      names_[path] = node;
      pendingNamings_.push_back({{path, node}});
    }
  }
  JET_ASSIGN_OR_RETURN(std::unique_ptr<jet::File> real, real_->open(path, mode));
  // The path was unknown and absent, yet it opened, so the path is forgotten and adopted anew.
  if (!node) {
    // Made by someone else meanwhile: durable as it is.
    known_.erase(path);
    node = nodeAt(path);
  }
  return std::unique_ptr<jet::File>(new FaultFile(*this, std::move(real), node, endsWith(path, skipSyncSuffix_)));
}

jet::Result<jet::FileInfo> FaultEnv::info(const std::string& path) { return real_->info(path); }

jet::Result<std::string> FaultEnv::realPath(const std::string& path) { return real_->realPath(path); }

Status FaultEnv::remove(const std::string& path) {
  // Adopting first puts the path in `known_` with its content, so a cut that undoes the removal
  // can write the file back.
  nodeAt(path);
  JET_RETURN_IF_ERROR(event(Event::kRemove));
  JET_RETURN_IF_ERROR(real_->remove(path));
  names_.erase(path);
  pendingNamings_.push_back({{path, nullptr}});
  return Status::Ok();
}

Status FaultEnv::rename(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> node = nodeAt(from);
  nodeAt(to);
  JET_RETURN_IF_ERROR(event(Event::kRename));
  JET_RETURN_IF_ERROR(real_->rename(from, to));
  names_.erase(from);
  names_[to] = node;
  // Both entries form one operation, so a cut keeps or undoes the rename whole.
  pendingNamings_.push_back({{from, nullptr}, {to, node}});
  return Status::Ok();
}

// A further name is a creation of that name: until its folder is synced
// a power cut may take it away again.
Status FaultEnv::link(const std::string& existing, const std::string& name) {
  std::shared_ptr<Node> node = nodeAt(existing);
  nodeAt(name);
  JET_RETURN_IF_ERROR(event(Event::kCreate));
  JET_RETURN_IF_ERROR(real_->link(existing, name));
  names_[name] = node;
  pendingNamings_.push_back({{name, node}});
  return Status::Ok();
}

Status FaultEnv::syncFolder(const std::string& path) {
  JET_RETURN_IF_ERROR(event(Event::kSyncFolder));
  const std::string folder = jet::folderOf(path);
  std::vector<std::vector<Naming>> elsewhere;
  for (auto& op : pendingNamings_) {
    // An operation belongs to the folder of its first entry, so a rename is settled by the folder
    // it left. Other folders' operations stay pending in their order.
    if (jet::folderOf(op.front().path) != folder) {
      elsewhere.push_back(std::move(op));
      continue;
    }
    for (auto& n : op) {
      if (n.node) durableNames_[n.path] = n.node;
      else durableNames_.erase(n.path);
    }
  }
  pendingNamings_ = std::move(elsewhere);
  return Status::Ok();
}

Status FaultEnv::powerCut(Loss loss, std::mt19937& rng) {
  // The folders first: which names survive.  A rename is kept or undone whole.
  std::map<std::string, std::shared_ptr<Node>> names = durableNames_;
  size_t kept = 0;
  // A torn cut keeps the first `kept` operations in order, from none to all; `kUnsyncedDropped`
  // keeps none.
  if (loss == Loss::kTornPrefix) kept = rng() % (pendingNamings_.size() + 1);
  for (size_t i = 0; i < pendingNamings_.size(); ++i) {
    const bool keep = loss == Loss::kTornPrefix ? i < kept : loss == Loss::kAnySectors && rng() % 2;
    if (!keep) continue;
    for (auto& n : pendingNamings_[i]) {
      if (n.node) names[n.path] = n.node;
      else names.erase(n.path);
    }
  }
  // Then each file's bytes, written in place so that a file keeps its
  // inode (a journal names its database by device and inode).
  std::map<Node*, Bytes> contents;
  for (auto& [path, node] : names)
    if (!contents.count(node.get())) contents[node.get()] = survivor(*node, loss, rng);
  Status s;
  // Only paths met since `forget()` are touched; a missing file being absent already counts as
  // removed.
  for (const std::string& path : known_) {
    auto it = names.find(path);
    if (it == names.end()) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) s = Status::IOError("cannot remove " + path);
      continue;
    }
    const Bytes& bytes = contents[it->second.get()];
    // No `O_TRUNC` and no new file in place of the old: the existing inode is resized and
    // overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::ftruncate(fd, off_t(bytes.size())) == 0 &&
              (bytes.empty() || ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()));
    if (fd >= 0) ::close(fd);
    if (!ok) s = Status::IOError("cannot put back " + path + ": " + std::strerror(errno));
  }
  // The rebuilt disk now counts as durable, and the cut is lifted.
  forget();
  return s;
}

void FaultEnv::forget() {
  events_.clear();
  // The maximum value means no event is ever cut. The skip-sync suffix is kept.
  cutAt_ = UINT64_MAX;
  known_.clear();
  names_.clear();
  durableNames_.clear();
  pendingNamings_.clear();
}

}  // namespace jettest
