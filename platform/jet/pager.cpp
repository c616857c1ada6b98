#include "platform/jet/pager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fs/replacement_file.h"
#include "platform/jet/format.h"

namespace jet {

using format::kPageSize;

namespace {

// Lock bytes lie far beyond any real file end (Jet files stop at 2 GB).
constexpr int64_t kWriterLock = int64_t(1) << 40;
constexpr int64_t kDataLock = kWriterLock + 1;

// Journal layout: a header, then per page: number (4) + page bytes.  The
// header: magic (8), version (4), page size (4), the file's original size
// (8), page count (4), CRC of the records (4), then in version 2 the device
// (8) and inode (8) of the file the journal belongs to, and last the CRC of
// the header before it (4).  Version 1, without the file's identity, is
// still read.
constexpr char kJournalMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '1'};
constexpr uint32_t kJournalVersion = 2;
constexpr size_t kJournalHeaderV1 = 36;
constexpr size_t kJournalHeader = 52;
constexpr size_t kJournalRecord = 4 + kPageSize;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Status syncDirectory(const std::string& path) {
  int dfd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Status::IOError(errnoText("cannot open the folder of " + path));
  int rc = ::fsync(dfd);
  ::close(dfd);
  if (rc != 0) return Status::IOError(errnoText("cannot sync the folder of " + path));
  return Status::Ok();
}

Status writeAll(int fd, const uint8_t* data, size_t n, off_t offset, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Status::IOError(errnoText("cannot write " + path));
    }
    data += w;
    n -= size_t(w);
    offset += w;
  }
  return Status::Ok();
}

Status readAll(int fd, uint8_t* data, size_t n, off_t offset, const std::string& path) {
  while (n > 0) {
    ssize_t r = ::pread(fd, data, n, offset);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::IOError(errnoText("cannot read " + path));
    }
    if (r == 0) return Status::Corruption("unexpected end of " + path);
    data += r;
    n -= size_t(r);
    offset += r;
  }
  return Status::Ok();
}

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

Result<Journal> readJournal(const std::string& path) {
  Journal j;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return j;
    return Status::IOError(errnoText("cannot open " + path));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Status::IOError(errnoText("cannot stat " + path));
  }
  Bytes all(size_t(st.st_size));
  Status s = all.empty() ? Status::Ok() : readAll(fd, all.data(), all.size(), 0, path);
  ::close(fd);
  if (!s.ok()) return s;
  if (all.size() < kJournalHeaderV1 || std::memcmp(all.data(), kJournalMagic, 8) != 0) return j;
  const uint8_t* h = all.data();
  const uint32_t version = get32(h + 8);
  const size_t header = version == 1 ? kJournalHeaderV1 : kJournalHeader;
  if ((version != 1 && version != kJournalVersion) || all.size() < header) return j;
  if (crc32(h, header - 4) != get32(h + header - 4) || get32(h + 12) != kPageSize) return j;
  uint32_t count = get32(h + 24);
  if ((all.size() - header) / kJournalRecord != count || (all.size() - header) % kJournalRecord != 0) return j;
  if (crc32(h + header, all.size() - header) != get32(h + 28)) return j;
  j.valid = true;
  j.originalSize = get64(h + 16);
  if (version == kJournalVersion) {
    j.knowsItsFile = true;
    j.device = get64(h + 32);
    j.inode = get64(h + 40);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = h + header + size_t(i) * kJournalRecord;
    j.pages[get32(r)] = Bytes(r + 4, r + 4 + kPageSize);
  }
  return j;
}

}  // namespace

// A read-only shared mapping of a file's first `size` bytes, unmapped when
// the last snapshot reading from it, and the file's last handle, let go.
struct Pager::Mapping {
  Mapping(const uint8_t* d, size_t n) : data(d), size(n) {}
  ~Mapping() { ::munmap(const_cast<uint8_t*>(data), size); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const uint8_t* const data;
  const size_t size;
};

// What the handles of one file in this process share: the newest mapping,
// which every snapshot beginning now reads unless the file outgrew it.  It
// stays while a handle of the file is open, so that a handle between
// snapshots finds the file's pages mapped, as when it had a mapping of its
// own.
struct Pager::SharedFile {
  std::mutex mutex;
  std::shared_ptr<const Mapping> current;

  // A mapping that covers a file of `size` bytes, made through `fd` (a
  // handle of this very file) when the newest one is too small.  A smaller
  // one is not unmapped here: the snapshots that hold it still read it.
  Result<std::shared_ptr<const Mapping>> covering(int fd, size_t size, const std::string& path) {
    std::lock_guard lock(mutex);
    if (size == 0 || (current && current->size >= size)) return current;
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return Status::IOError(errnoText("cannot map " + path));
    current = std::make_shared<const Mapping>(static_cast<const uint8_t*>(m), size);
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

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

Result<std::unique_ptr<Pager>> Pager::open(const std::string& path, bool readOnly) {
  // Without O_NONBLOCK, opening a named pipe for reading waits for a writer
  // that may never come; the check below refuses it instead.
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Status::NotFound("the database file " + path + " does not exist");
    if (errno == EACCES || errno == EROFS)
      return Status::IOError(errnoText("cannot open " + path + (readOnly ? "" : " for writing")));
    return Status::IOError(errnoText("cannot open " + path));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::InvalidArgument(path + " is not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const uint64_t device = uint64_t(st.st_dev), inode = uint64_t(st.st_ino);
  return std::unique_ptr<Pager>(new Pager(path, fd, readOnly, device, inode, shareFile(device, inode)));
}

Pager::Pager(std::string path, int fd, bool readOnly, uint64_t device, uint64_t inode,
             std::shared_ptr<SharedFile> shared)
    : path_(std::move(path)), fd_(fd), device_(device), inode_(inode), shared_(std::move(shared)),
      readOnly_(readOnly) {}

Status Pager::checkIdentity() const {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 || uint64_t(st.st_dev) != device_ || uint64_t(st.st_ino) != inode_)
    return Status::Stale("the database " + path_ +
                         " was replaced by another program (a restore) while it was open; open it again");
  return Status::Ok();
}

Pager::~Pager() {
  if (writing_) rollback();
  if (reading_) endRead();
  unmapFile();
  if (fd_ >= 0) ::close(fd_);
}

Status Pager::lock(int64_t offset, bool exclusive, bool wait) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
  int pause = 1;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Status::Ok();
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
      return Status::IOError(errnoText("cannot lock " + path_));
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

void Pager::unlock(int64_t offset) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

Status Pager::mapFile() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Status::IOError(errnoText("cannot stat " + path_));
  // A shared mapping shows what writers write, so one mapping serves every
  // snapshot while the file does not outgrow it.  The size is taken under
  // the data lock or the writer lock, so no commit changes it before the
  // snapshot or transaction ends.
  fileSize_ = size_t(st.st_size);
  pageCount_ = uint32_t(std::min<uint64_t>(fileSize_ / kPageSize, 0xFFFFFF));
  JET_ASSIGN_OR_RETURN(map_, shared_->covering(fd_, fileSize_, path_));
  return Status::Ok();
}

void Pager::unmapFile() {
  map_.reset();
  fileSize_ = 0;
}

Status Pager::loadJournalOverlay() {
  overlay_.clear();
  JET_ASSIGN_OR_RETURN(Journal j, readJournal(journalPath()));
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
  return map_->data + size_t(number) * kPageSize;
}

void Pager::releaseResidentPages() {
  // Only this process's view of the pages goes; what a transaction changed
  // lives in its own copies, not in the mapping.
  if (map_ && map_->size > 0) ::madvise(const_cast<uint8_t*>(map_->data), map_->size, MADV_DONTNEED);
}

void Pager::releaseResidentPages(uint32_t first, uint32_t last) {
  if (!map_ || first > last) return;
  const size_t begin = size_t(first) * kPageSize;
  const size_t end = std::min(map_->size, (size_t(last) + 1) * kPageSize);
  if (begin < end) ::madvise(const_cast<uint8_t*>(map_->data) + begin, end - begin, MADV_DONTNEED);
}

Status Pager::copySnapshotTo(const std::string& target) {
  auto made = atomicfile::ReplacementFile::create(target);
  if (auto* e = std::get_if<atomicfile::Error>(&made)) return Status::IOError(e->message);
  auto& file = std::get<atomicfile::ReplacementFile>(made);
  // Another name for this very file (a link, "./"): renamed over it, the
  // copy would cut every open handle off from the file they write to.
  struct stat mine, theirs;
  if (::fstat(fd_, &mine) == 0 && ::stat(file.target().c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
      mine.st_ino == theirs.st_ino)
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
  auto opened = Pager::open(target, false);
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
  if (s.ok() && ::access(t.journalPath().c_str(), F_OK) == 0)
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
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) aside = journalPath() + ".foreign-" + std::to_string(n);
  if (::rename(journalPath().c_str(), aside.c_str()) != 0)
    return Status::IOError(errnoText("cannot set aside " + journalPath()));
  notices_.push_back(journalPath() + " belonged to another file of that name and was not played back; it was kept as " +
                     aside);
  return syncDirectory(path_);
}

Status Pager::playBackJournal() {
  JET_ASSIGN_OR_RETURN(Journal j, readJournal(journalPath()));
  if (j.valid && !j.belongsTo(device_, inode_)) return setJournalAside();
  if (j.valid) {
    JET_RETURN_IF_ERROR(lock(kDataLock, true, true));
    Status s;
    for (auto& [number, bytes] : j.pages) {
      s = writeAll(fd_, bytes.data(), kPageSize, off_t(number) * kPageSize, path_);
      if (!s.ok()) break;
    }
    if (s.ok() && ::ftruncate(fd_, off_t(j.originalSize)) != 0) s = Status::IOError(errnoText("cannot truncate " + path_));
    if (s.ok() && ::fsync(fd_) != 0) s = Status::IOError(errnoText("cannot sync " + path_));
    unlock(kDataLock);
    if (!s.ok()) return s;
  }
  if (::unlink(journalPath().c_str()) != 0 && errno != ENOENT)
    return Status::IOError(errnoText("cannot remove " + journalPath()));
  return syncDirectory(path_);
}

Status Pager::recoverIfNeeded() {
  if (readOnly_) return Status::Ok();
  if (::access(journalPath().c_str(), F_OK) != 0) return Status::Ok();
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
  if (s.ok() && ::access(journalPath().c_str(), F_OK) == 0) s = playBackJournal();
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
  // 1. The journal: originals of the pages that exist in the file now.
  Bytes journal(kJournalHeader, 0);
  uint32_t count = 0;
  for (auto& [number, bytes] : dirty_) {
    if (number >= originalPageCount_) continue;
    const uint8_t* orig = map_->data + size_t(number) * kPageSize;
    size_t at = journal.size();
    journal.resize(at + kJournalRecord);
    put32(&journal[at], number);
    std::memcpy(&journal[at + 4], orig, kPageSize);
    ++count;
  }
  std::memcpy(journal.data(), kJournalMagic, 8);
  put32(&journal[8], kJournalVersion);
  put32(&journal[12], kPageSize);
  put64(&journal[16], uint64_t(originalPageCount_) * kPageSize);
  put32(&journal[24], count);
  put32(&journal[28], crc32(journal.data() + kJournalHeader, journal.size() - kJournalHeader));
  put64(&journal[32], device_);
  put64(&journal[40], inode_);
  put32(&journal[48], crc32(journal.data(), 48));

  auto fail = [&](Status s) {
    releaseTransaction();
    return s;
  };
  int jfd = ::open(journalPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (jfd < 0) return fail(Status::IOError(errnoText("cannot create " + journalPath())));
  Status s = writeAll(jfd, journal.data(), journal.size(), 0, journalPath());
  if (s.ok() && ::fdatasync(jfd) != 0) s = Status::IOError(errnoText("cannot sync " + journalPath()));
  ::close(jfd);
  if (s.ok()) s = syncDirectory(path_);
  if (!s.ok()) {
    ::unlink(journalPath().c_str());
    return fail(s);
  }

  // 2. The pages, once no reader is in the middle of a snapshot.
  s = lock(kDataLock, true, true);
  if (!s.ok()) {
    ::unlink(journalPath().c_str());
    return fail(s);
  }
  for (auto& [number, bytes] : dirty_) {
    s = writeAll(fd_, bytes.data(), kPageSize, off_t(number) * kPageSize, path_);
    if (!s.ok()) break;
  }
  if (s.ok() && ::fdatasync(fd_) != 0) s = Status::IOError(errnoText("cannot sync " + path_));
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
  if (::unlink(journalPath().c_str()) != 0) s = Status::IOError(errnoText("cannot remove " + journalPath()));
  if (s.ok()) s = syncDirectory(path_);
  unlock(kDataLock);
  releaseTransaction();
  return s;
}

}  // namespace jet
