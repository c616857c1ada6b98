#include "platform/jet/pager.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fs/replacement_file.h"
#include "platform/jet/format.h"
#include "platform/jet/journal_format.h"

namespace jet {

using format::kPageSize;

namespace {

// Lock bytes lie far beyond any real file end (Jet files stop at 2 GB).
constexpr int64_t kWriterLock = int64_t(1) << 40;
constexpr int64_t kDataLock = kWriterLock + 1;

// A journal read whole and checked.  `valid` is false for a journal whose
// writing never finished: its writer had not touched the database yet.
struct Journal {
  bool valid = false;
  uint64_t originalSize = 0;
  bool knowsItsFile = false;  // version 2 names the file it belongs to
  uint64_t device = 0, inode = 0;
  std::map<uint32_t, Bytes> pages;

  bool belongsTo(uint64_t dev, uint64_t ino) const { return !knowsItsFile || (device == dev && inode == ino); }
};

Result<Journal> readJournal(Env& env, const std::string& path) {
  Journal j;
  auto opened = env.open(path, Env::Mode::kRead);
  if (!opened.ok() && opened.status().code() == Status::Code::kNotFound) return j;
  if (!opened.ok()) return opened.status();
  File& f = **opened;
  JET_ASSIGN_OR_RETURN(FileInfo info, f.info());
  Bytes all(size_t(info.size));
  if (!all.empty()) JET_RETURN_IF_ERROR(f.read(0, all.data(), all.size()));
  JournalHeader h;
  if (!h.DecodeFrom(all.data(), all.size()).ok()) return j;
  const size_t header = h.encodedSize();
  const size_t records = all.size() - header;
  if (records % kJournalRecordSize != 0 || records / kJournalRecordSize != h.recordCount) return j;
  if (crc32(all.data() + header, records) != h.recordsCrc) return j;
  j.valid = true;
  j.originalSize = h.originalSize;
  j.knowsItsFile = h.knowsItsFile;
  j.device = h.device;
  j.inode = h.inode;
  for (uint32_t i = 0; i < h.recordCount; ++i) {
    const uint8_t* r = all.data() + header + size_t(i) * kJournalRecordSize;
    j.pages[get32(r)] = Bytes(r + 4, r + 4 + kPageSize);
  }
  return j;
}

}  // namespace

// What the handles of one file in this process share: the newest mapping,
// which every snapshot beginning now reads unless the file outgrew it.  It
// stays while a handle of the file is open, so that a handle between
// snapshots finds the file's pages mapped, as when it had a mapping of its
// own.
struct Pager::SharedFile {
  std::mutex mutex;
  std::shared_ptr<const MappedRegion> current;

  // A mapping that covers a file of `size` bytes, made through `file` (a
  // handle of this very file) when the newest one is too small.  A smaller
  // one is not unmapped here: the snapshots that hold it still read it.
  Result<std::shared_ptr<const MappedRegion>> covering(File& file, size_t size) {
    std::lock_guard lock(mutex);
    if (size == 0 || (current && current->size() >= size)) return current;
    JET_ASSIGN_OR_RETURN(current, file.map(size));
    return current;
  }
};

std::shared_ptr<Pager::SharedFile> Pager::shareFile(uint64_t device, uint64_t inode) {
  // Keyed by the file's identity, not its path: a file put in place of
  // another has a new inode, so its handles never read the old file's
  // mapping, nor the old file's handles the new one's.  An inode number is
  // only reused once the file is gone, and a file stays while a handle or
  // a mapping of it is open.
  struct Registry {
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<SharedFile>> files;
  };
  // Never destroyed, so that a handle closed while the program exits still
  // finds it.
  static Registry& registry = *new Registry;
  const auto key = std::make_pair(device, inode);
  std::lock_guard lock(registry.mutex);
  auto it = registry.files.find(key);
  if (it != registry.files.end())
    if (auto file = it->second.lock()) return file;
  std::shared_ptr<SharedFile> file(new SharedFile, [key](SharedFile* f) {
    {
      std::lock_guard lock(registry.mutex);
      // Unless another handle of the file made a new entry meanwhile.
      auto entry = registry.files.find(key);
      if (entry != registry.files.end() && entry->second.expired()) registry.files.erase(entry);
    }
    delete f;
  });
  registry.files[key] = file;
  return file;
}

Result<std::unique_ptr<Pager>> Pager::open(const std::string& path, bool readOnly, Env* env) {
  if (!env) env = Env::posix();
  auto opened = env->open(path, readOnly ? Env::Mode::kRead : Env::Mode::kReadWrite);
  if (!opened.ok() && opened.status().code() == Status::Code::kNotFound)
    return Status::NotFound("the database file " + path + " does not exist");
  if (!opened.ok()) return opened.status();
  std::unique_ptr<File> file = std::move(opened).value();
  JET_ASSIGN_OR_RETURN(FileInfo info, file->info());
  JET_ASSIGN_OR_RETURN(std::string real, env->realPath(path));
  return std::unique_ptr<Pager>(new Pager(path, real + "-journal", env, std::move(file), readOnly, info.device,
                                          info.inode, shareFile(info.device, info.inode)));
}

Pager::Pager(std::string path, std::string journalPath, Env* env, std::unique_ptr<File> file, bool readOnly,
             uint64_t device, uint64_t inode, std::shared_ptr<SharedFile> shared)
    : path_(std::move(path)), journalPath_(std::move(journalPath)), env_(env), file_(std::move(file)),
      device_(device), inode_(inode), shared_(std::move(shared)), readOnly_(readOnly) {}

Status Pager::checkIdentity() const {
  auto info = env_->info(path_);
  if (!info.ok() || info->device != device_ || info->inode != inode_)
    return Status::Stale("the database " + path_ +
                         " was replaced by another program (a restore) while it was open; open it again");
  return Status::Ok();
}

bool Pager::journalExists() const { return env_->info(journalPath()).ok(); }

Status Pager::refuseOtherNames() const {
  JET_ASSIGN_OR_RETURN(FileInfo info, file_->info());
  if (info.links <= 1) return Status::Ok();
  return Status::NotSupported(path_ + " has " + std::to_string(info.links) +
                              " hard links (other names of the same file), so it is not changed: a change "
                              "interrupted under one name would leave the file damaged under the others; keep "
                              "one name only (copy the file, then remove the other names)");
}

Pager::~Pager() {
  if (writing_) rollback();
  if (reading_) endRead();
  unmapFile();
}

Status Pager::lock(int64_t offset, bool exclusive, bool wait) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
  int pause = 1;
  for (;;) {
    Status s = file_->tryLock(offset, exclusive);
    if (s.ok() || s.code() != Status::Code::kBusy) return s;
    // The data lock is held shared by readers in a snapshot: a writer kept
    // from it waits for a reader, not for another writer.
    if (!wait || std::chrono::steady_clock::now() >= deadline)
      return Status::Busy("the database " + path_ +
                          (offset == kDataLock && exclusive ? " is being read by another program; try again"
                                                            : " is being changed by another program; try again"));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 20);
  }
}

void Pager::unlock(int64_t offset) { file_->unlock(offset); }

Status Pager::mapFile() {
  JET_ASSIGN_OR_RETURN(FileInfo info, file_->info());
  // A shared mapping shows what writers write, so one mapping serves every
  // snapshot while the file does not outgrow it.  The size is taken under
  // the data lock or the writer lock, so no commit changes it before the
  // snapshot or transaction ends.
  fileSize_ = size_t(info.size);
  pageCount_ = uint32_t(std::min<uint64_t>(fileSize_ / kPageSize, 0xFFFFFF));
  JET_ASSIGN_OR_RETURN(map_, shared_->covering(*file_, fileSize_));
  return Status::Ok();
}

void Pager::unmapFile() {
  map_.reset();
  fileSize_ = 0;
}

Status Pager::loadJournalOverlay() {
  overlay_.clear();
  JET_ASSIGN_OR_RETURN(Journal j, readJournal(*env_, journalPath()));
  if (!j.valid || !j.belongsTo(device_, inode_)) return Status::Ok();
  overlay_ = std::move(j.pages);
  pageCount_ = uint32_t(std::min<uint64_t>(j.originalSize / kPageSize, 0xFFFFFF));
  return Status::Ok();
}

Status Pager::beginRead() {
  JET_RETURN_IF_ERROR(lock(kDataLock, false, true));
  Status s = checkIdentity();
  if (s.ok()) s = mapFile();
  if (s.ok()) s = loadJournalOverlay();
  if (!s.ok()) {
    unmapFile();
    unlock(kDataLock);
    return s;
  }
  reading_ = true;
  return Status::Ok();
}

void Pager::endRead() {
  if (!reading_) return;
  overlay_.clear();
  unmapFile();
  unlock(kDataLock);
  reading_ = false;
}

const uint8_t* Pager::page(uint32_t number) {
  if (number >= pageCount_) return nullptr;
  if (writing_) {
    auto d = dirty_.find(number);
    if (d != dirty_.end()) return d->second.data();
  }
  auto o = overlay_.find(number);
  if (o != overlay_.end()) return o->second.data();
  if (size_t(number + 1) * kPageSize > fileSize_) return nullptr;
  return map_->data() + size_t(number) * kPageSize;
}

void Pager::releaseResidentPages() {
  // Only this process's view of the pages goes; what a transaction changed
  // lives in its own copies, not in the mapping.
  if (map_) map_->release(0, map_->size());
}

void Pager::releaseResidentPages(uint32_t first, uint32_t last) {
  if (!map_ || first > last) return;
  map_->release(size_t(first) * kPageSize, (size_t(last) + 1) * kPageSize);
}

Status Pager::copySnapshotTo(const std::string& target) {
  auto made = atomicfile::ReplacementFile::create(target);
  if (auto* e = std::get_if<atomicfile::Error>(&made)) return Status::IOError(e->message);
  auto& file = std::get<atomicfile::ReplacementFile>(made);
  // Another name for this very file (a link, "./"): renamed over it, the
  // copy would cut every open handle off from the file they write to.
  auto mine = file_->info();
  auto theirs = env_->info(file.target());
  if (mine.ok() && theirs.ok() && mine->device == theirs->device && mine->inode == theirs->inode)
    return Status::InvalidArgument("a database cannot be copied onto itself (" + target + " is " + path_ + ")");
  JET_RETURN_IF_ERROR(beginRead());
  Status s;
  for (uint32_t n = 0; s.ok() && n < pageCount_; ++n) {
    const uint8_t* p = page(n);
    if (!p) s = Status::Corruption(path_ + " ends inside page " + std::to_string(n));
    else if (auto e = file.write(p, kPageSize); !e.ok()) s = Status::IOError(e.message);
  }
  endRead();
  if (!s.ok()) return s;
  if (auto e = file.commit(); !e.ok()) return Status::IOError(e.message);
  return Status::Ok();
}

Status Pager::copySnapshotOver(const std::string& target, int busyTimeoutMs) {
  auto opened = Pager::open(target, false, env_);
  if (!opened.ok() && opened.status().code() == Status::Code::kNotFound) return copySnapshotTo(target);
  if (!opened.ok()) return opened.status();
  Pager& t = **opened;
  t.setBusyTimeoutMs(busyTimeoutMs);
  // As any writer of `target`: first its writer lock, so no transaction of
  // another handle is under way or begins; then its data lock, so no reader
  // is inside a snapshot.  Both stay on the old file until the new one is in
  // place, and whoever waited for them then finds the old file Stale.
  JET_RETURN_IF_ERROR(t.lock(kWriterLock, true, true));
  Status s = t.checkIdentity();
  if (s.ok() && t.journalExists())
    s = Status::Busy(target + " is in the middle of a change that a program did not finish; open it once to finish it, then try again");
  if (s.ok()) s = t.lock(kDataLock, true, true);
  if (s.ok()) {
    s = copySnapshotTo(target);
    t.unlock(kDataLock);
  }
  t.unlock(kWriterLock);
  return s;
}

Status Pager::setJournalAside() {
  std::string aside = journalPath() + ".foreign";
  for (int n = 2; env_->info(aside).ok(); ++n) aside = journalPath() + ".foreign-" + std::to_string(n);
  if (Status s = env_->rename(journalPath(), aside); !s.ok())
    return Status::IOError("cannot set aside " + journalPath() + ": " + s.message());
  notices_.push_back(journalPath() + " belonged to another file of that name and was not played back; it was kept as " +
                     aside);
  return env_->syncFolder(journalPath());
}

Status Pager::playBackJournal() {
  JET_ASSIGN_OR_RETURN(Journal j, readJournal(*env_, journalPath()));
  if (j.valid && !j.belongsTo(device_, inode_)) return setJournalAside();
  if (j.valid) {
    JET_RETURN_IF_ERROR(lock(kDataLock, true, true));
    Status s;
    for (auto& [number, bytes] : j.pages) {
      s = file_->write(uint64_t(number) * kPageSize, bytes.data(), kPageSize);
      if (!s.ok()) break;
    }
    if (s.ok()) s = file_->truncate(j.originalSize);
    if (s.ok()) s = file_->sync();
    unlock(kDataLock);
    if (!s.ok()) return s;
  }
  // Only once the file holds its originals again may the journal go.
  if (Status s = env_->remove(journalPath()); !s.ok() && s.code() != Status::Code::kNotFound) return s;
  return env_->syncFolder(journalPath());
}

Status Pager::recoverIfNeeded() {
  if (readOnly_) return Status::Ok();
  if (!journalExists()) return Status::Ok();
  // A live writer owns its journal; only a journal without one is hot.
  if (!lock(kWriterLock, true, false).ok()) return Status::Ok();
  Status s = checkIdentity();
  if (s.ok()) s = playBackJournal();
  unlock(kWriterLock);
  return s;
}

Status Pager::beginWrite() {
  if (readOnly_) return Status::InvalidArgument(path_ + " was opened read-only");
  JET_RETURN_IF_ERROR(lock(kWriterLock, true, true));
  Status s = checkIdentity();
  if (s.ok()) s = refuseOtherNames();
  if (s.ok() && journalExists()) s = playBackJournal();
  if (s.ok()) s = mapFile();
  if (!s.ok()) {
    unmapFile();
    unlock(kWriterLock);
    return s;
  }
  overlay_.clear();
  dirty_.clear();
  originalPageCount_ = pageCount_;
  writing_ = true;
  return Status::Ok();
}

uint8_t* Pager::writable(uint32_t number) {
  auto d = dirty_.find(number);
  if (d != dirty_.end()) return d->second.data();
  Bytes copy(kPageSize, 0);
  if (const uint8_t* p = page(number)) std::memcpy(copy.data(), p, kPageSize);
  return dirty_.emplace(number, std::move(copy)).first->second.data();
}

uint32_t Pager::appendPage() {
  uint32_t number = pageCount_++;
  dirty_[number] = Bytes(kPageSize, 0);
  return number;
}

void Pager::releaseTransaction() {
  dirty_.clear();
  unmapFile();
  unlock(kWriterLock);
  writing_ = false;
}

void Pager::rollback() {
  if (!writing_) return;
  releaseTransaction();
}

Status Pager::commit() {
  if (!writing_) return Status::InvalidArgument("no transaction to commit");
  if (dirty_.empty()) {
    releaseTransaction();
    return Status::Ok();
  }
  // 1. The journal: originals of the pages that exist in the file now,
  // made durable (its content, then its name) before the file is touched.
  JournalHeader header;
  header.originalSize = uint64_t(originalPageCount_) * kPageSize;
  header.device = device_;
  header.inode = inode_;
  Bytes records;
  for (auto& [number, bytes] : dirty_) {
    if (number >= originalPageCount_) continue;
    const size_t at = records.size();
    records.resize(at + kJournalRecordSize);
    put32(&records[at], number);
    std::memcpy(&records[at + 4], map_->data() + size_t(number) * kPageSize, kPageSize);
    ++header.recordCount;
  }
  header.recordsCrc = crc32(records.data(), records.size());
  Bytes journal;
  header.EncodeTo(&journal);
  journal.insert(journal.end(), records.begin(), records.end());
  records = Bytes();

  auto fail = [&](Status s) {
    releaseTransaction();
    return s;
  };
  Status s;
  {
    auto created = env_->open(journalPath(), Env::Mode::kCreate);
    if (!created.ok()) return fail(created.status());
    s = (*created)->write(0, journal.data(), journal.size());
    if (s.ok()) s = (*created)->sync();
  }
  if (s.ok()) s = env_->syncFolder(journalPath());
  if (!s.ok()) {
    env_->remove(journalPath());
    return fail(s);
  }

  // 2. The pages, once no reader is in the middle of a snapshot.
  s = lock(kDataLock, true, true);
  if (!s.ok()) {
    env_->remove(journalPath());
    return fail(s);
  }
  for (auto& [number, bytes] : dirty_) {
    s = file_->write(uint64_t(number) * kPageSize, bytes.data(), kPageSize);
    if (!s.ok()) break;
  }
  if (s.ok()) s = file_->sync();
  if (!s.ok()) {
    // Put the file back as it was before giving up; the journal stays if
    // even that fails, and the next writer plays it back.
    unlock(kDataLock);
    releaseTransaction();
    lock(kWriterLock, true, true);
    Status back = playBackJournal();
    unlock(kWriterLock);
    (void)back;
    return s;
  }

  // 3. The commit point.
  s = env_->remove(journalPath());
  if (s.ok()) s = env_->syncFolder(journalPath());
  unlock(kDataLock);
  releaseTransaction();
  return s;
}

}  // namespace jet
