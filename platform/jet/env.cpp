/*
 * Implements the engine's Env, File and MappedRegion interfaces on POSIX system calls. PosixEnv
 * opens paths into PosixFile handles that own their descriptor and close it when destroyed. Each
 * PosixFile does positioned reads and writes, one-byte open-file-description locks, and read-only
 * shared mappings, which PosixRegion owns and unmaps when the last owner lets go. Every failing
 * call becomes a Status, with the system's error text appended where it helps.
 */
#include "platform/jet/env.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace jet {

namespace {

// strerror reads errno at this moment, so this has to run straight after the failing call, before
// any other call can change errno.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Device and inode together identify the file whatever name reached it; links counts its names.
FileInfo infoOf(const struct stat& st) {
  FileInfo i;
  i.size = uint64_t(st.st_size);
  i.device = uint64_t(st.st_dev);
  i.inode = uint64_t(st.st_ino);
  i.links = uint64_t(st.st_nlink);
  i.regular = S_ISREG(st.st_mode);
  return i;
}

class PosixRegion : public MappedRegion {
 public:
  PosixRegion(const uint8_t* data, size_t size) : MappedRegion(data, size) {}
  // Unmaps exactly the length given to mmap, which is what size_ holds.
  ~PosixRegion() override { ::munmap(const_cast<uint8_t*>(data_), size_); }
  void release(size_t begin, size_t end) const override {
    // Clamps to the mapping, so release(0, SIZE_MAX) on an 8192-byte region advises only [0,
    // 8192); an empty or inverted range does nothing.
    end = std::min(end, size_);
    if (begin < end) ::madvise(const_cast<uint8_t*>(data_) + begin, end - begin, MADV_DONTNEED);
  }
};

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  Status read(uint64_t offset, uint8_t* data, size_t n) override {
    while (n > 0) {
      // pread may return fewer bytes than asked; asking 4096 at offset 0 and getting 1000 makes
      // the next call ask 3096 at offset 1000.
      ssize_t r = ::pread(fd_, data, n, off_t(offset));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::IOError(errnoText("cannot read " + path_));
      }
      // Zero bytes means the file ended before n bytes arrived.
      if (r == 0) return Status::Corruption("unexpected end of " + path_);
      data += r;
      n -= size_t(r);
      offset += uint64_t(r);
    }
    return Status::Ok();
  }

  Status write(uint64_t offset, const uint8_t* data, size_t n) override {
    while (n > 0) {
      // Partial writes continue where they stopped, and an interrupted call is simply retried.
      ssize_t w = ::pwrite(fd_, data, n, off_t(offset));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Status::IOError(errnoText("cannot write " + path_));
      }
      data += w;
      n -= size_t(w);
      offset += uint64_t(w);
    }
    return Status::Ok();
  }

  Status truncate(uint64_t size) override {
    if (::ftruncate(fd_, off_t(size)) != 0) return Status::IOError(errnoText("cannot truncate " + path_));
    return Status::Ok();
  }

  Status sync() override {
    // The size is among what fdatasync writes when it changed, so a grown
    // or shortened file needs no full fsync.
    if (::fdatasync(fd_) != 0) return Status::IOError(errnoText("cannot sync " + path_));
    return Status::Ok();
  }

  Result<FileInfo> info() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::IOError(errnoText("cannot stat " + path_));
    return infoOf(st);
  }

  Status tryLock(int64_t byte, bool exclusive) override {
    // Open-file-description locks: owned by this open file, not by the
    // process, so two handles in one process exclude each other.
    struct flock fl {};
    // Readers take the byte shared and a writer takes it exclusive; the range is the single byte
    // at `byte`.
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    // F_OFD_SETLK never waits; a conflict shows up as EAGAIN or EACCES and becomes Busy, so the
    // caller decides whether to retry.
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Status::Ok();
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return Status::Busy("locked");
    return Status::IOError(errnoText("cannot lock " + path_));
  }

  void unlock(int64_t byte) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
  }

  Result<std::shared_ptr<const MappedRegion>> map(size_t size) override {
    // Always maps from offset 0. With MAP_SHARED, later writes through any descriptor of the file
    // show through the mapping.
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) return Status::IOError(errnoText("cannot map " + path_));
    // From here the region owns the mapping; destroying its last shared_ptr unmaps it.
    return std::shared_ptr<const MappedRegion>(std::make_shared<PosixRegion>(static_cast<const uint8_t*>(m), size));
  }

 private:
  const int fd_;
  const std::string path_;
};

class PosixEnv : public Env {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, Mode mode) override {
    if (mode == Mode::kCreate) {
      // An existing file is emptied; the 0644 permissions apply only when the file is created,
      // less the process umask.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return Status::IOError(errnoText("cannot create " + path));
      return std::unique_ptr<File>(new PosixFile(fd, path));
    }
    // Without O_NONBLOCK, opening a named pipe for reading waits for a
    // writer that may never come; the check below refuses it instead.
    const bool writing = mode == Mode::kReadWrite;
    int fd = ::open(path.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) return Status::NotFound("the file " + path + " does not exist");
      if (errno == EACCES || errno == EROFS)
        return Status::IOError(errnoText("cannot open " + path + (writing ? " for writing" : "")));
      return Status::IOError(errnoText("cannot open " + path));
    }
    struct stat st;
    // fstat looks at the descriptor, so the check concerns the very file that was opened, even if
    // the path is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Status::InvalidArgument(path + " is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(new PosixFile(fd, path));
  }

  Result<FileInfo> info(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      // ENOTDIR, where a path component is not a folder, also means nothing exists at that path.
      if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound("the file " + path + " does not exist");
      return Status::IOError(errnoText("cannot stat " + path));
    }
    return infoOf(st);
  }

  Result<std::string> realPath(const std::string& path) override {
    // With a null buffer, realpath allocates the result itself; it is copied into the string and
    // then freed.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
      if (errno == ENOENT) return Status::NotFound("the file " + path + " does not exist");
      return Status::IOError(errnoText("cannot resolve " + path));
    }
    std::string out(real);
    std::free(real);
    return out;
  }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return Status::Ok();
    if (errno == ENOENT) return Status::NotFound("the file " + path + " does not exist");
    return Status::IOError(errnoText("cannot remove " + path));
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return Status::Ok();
    return Status::IOError(errnoText("cannot rename " + from + " to " + to));
  }

  Status link(const std::string& existing, const std::string& name) override {
    // Unlike rename, link fails with EEXIST rather than replacing an existing name.
    if (::link(existing.c_str(), name.c_str()) == 0) return Status::Ok();
    if (errno == EEXIST) return Status::IOError(name + " already exists");
    return Status::IOError(errnoText("cannot create " + name));
  }

  Status syncFolder(const std::string& path) override {
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return Status::IOError(errnoText("cannot open the folder of " + path));
    // The folder's descriptor is closed whatever the outcome; rc keeps the fsync result so it can
    // be reported afterwards.
    int rc = ::fsync(dfd);
    ::close(dfd);
    if (rc != 0) return Status::IOError(errnoText("cannot sync the folder of " + path));
    return Status::Ok();
  }
};

}  // namespace

// Examples: "a/b/c" gives "a/b", "/x" gives "/", "x" gives ".", and "a/" gives "a".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Env* Env::posix() {
  // Created on the first call with a thread-safe static initialisation and never deleted, so it
  // stays usable during the destructors of other statics.
  static Env* env = new PosixEnv;
  return env;
}

}  // namespace jet
