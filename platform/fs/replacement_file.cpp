#include "platform/fs/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace atomicfile {
namespace {

constexpr char kPrefix[] = ".wbtmp-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kRandomLength = 6;  // mkostemp's XXXXXX

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The message for a failed write of `given`, in words a person can act on.
Error failure(int e, const std::string& given) {
  if (e == ENOSPC || e == EDQUOT) return {e, "the disk is full: " + quoted(given) + " was not written"};
  if (e == EACCES || e == EPERM) return {e, "you may not write " + quoted(given)};
  if (e == EROFS) return {e, quoted(given) + " lies on a disk that cannot be written to"};
  return {e, "cannot write " + quoted(given) + ": " + std::strerror(e)};
}

// The process's umask, without changing it (umask() can only read by
// setting, which races with other threads creating files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// The file a write to `path` lands on: `path` itself, or for a symbolic
// link the file at the end of it, whether or not that file exists yet.
// Replacing the link itself would turn it into a plain file and leave the
// file it pointed to behind, unchanged.
std::variant<std::string, Error> followLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char link[PATH_MAX];
    ssize_t n = ::readlink(at.c_str(), link, sizeof link);
    if (n < 0) return failure(errno, path);
    if (static_cast<std::size_t>(n) >= sizeof link)
      return Error{ENAMETOOLONG, "the link " + quoted(path) + " is too long"};
    std::string next(link, static_cast<std::size_t>(n));
    at = next.front() == '/' ? next : folderOf(at) + "/" + next;
  }
  return Error{ELOOP, quoted(path) + " is a loop of symbolic links"};
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool isTemporaryName(const std::string& name) {
  if (name.size() != kPrefixLength + kRandomLength || name.compare(0, kPrefixLength, kPrefix) != 0) return false;
  for (std::size_t i = kPrefixLength; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe under our name is not
    // ours, and must neither be followed nor keep us waiting.
    int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // A file we can lock at once has no living creator.  The name must
    // still be that file when it goes: it is removed while we hold the
    // lock, and a creator checks after locking that its name is still its
    // own (see create).
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named))
      ::unlinkat(dfd, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

std::variant<ReplacementFile, Error> ReplacementFile::create(const std::string& target) {
  if (target.empty()) return Error{EINVAL, "no file name was given"};
  auto followed = followLinks(target);
  if (auto* e = std::get_if<Error>(&followed)) return *e;
  ReplacementFile file;
  file.given_ = target;
  file.target_ = std::get<std::string>(std::move(followed));
  const std::string folder = folderOf(file.target_);

  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Error{ENOENT, "the folder " + quoted(folder) + " does not exist"};
  file.mode_ = 0666 & ~currentUmask();
  if (::stat(file.target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error{EISDIR, quoted(target) + " is a folder, not a file"};
    if (!S_ISREG(st.st_mode))
      return Error{EINVAL, quoted(target) + " is not a regular file (a pipe, socket or device); it was not replaced"};
    // Root passes access() for any file; a file nobody may write was made
    // read-only on purpose, and a backup or an export must not undo that.
    if (::access(file.target_.c_str(), W_OK) != 0) {
      int e = errno;
      if (e == EROFS) return failure(e, target);
      return Error{EACCES, quoted(target) + " is read-only; it was not replaced"};
    }
    if ((st.st_mode & 0222) == 0) return Error{EACCES, quoted(target) + " is read-only; it was not replaced"};
    file.mode_ = st.st_mode & 07777;
    file.keepOwner_ = true;
    file.uid_ = st.st_uid;
    file.gid_ = st.st_gid;
  } else if (errno != ENOENT) {
    return failure(errno, target);
  }

  removeStaleTemporaries(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + "/" + kPrefix + std::string(kRandomLength, 'X');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      int e = errno;
      if (e == EACCES || e == EPERM) return Error{e, "you may not write in the folder " + quoted(folder)};
      return failure(e, target);
    }
    // Held while this object lives.  Where the file system has no flock the
    // sweeper cannot lock either, and so never removes the file.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A sweeper that opened the new file before the lock was taken may
    // have removed it; then the name is no longer ours and we start again.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 && sameFile(held, named)) {
      file.fd_ = fd;
      file.temp_ = std::move(temp);
      return file;
    }
    ::close(fd);
  }
  return Error{EAGAIN, "cannot make a temporary file in the folder " + quoted(folder)};
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    given_ = std::move(other.given_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    mode_ = other.mode_;
    keepOwner_ = other.keepOwner_;
    uid_ = other.uid_;
    gid_ = other.gid_;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (fd_ < 0) return;
  // Removed while still locked, so no sweeper can take the name meanwhile.
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

Error ReplacementFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return Error{EBADF, quoted(given_) + " has been written already"};
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno, given_);
    }
    if (n == 0) return failure(EIO, given_);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Error ReplacementFile::commit() {
  if (fd_ < 0) return Error{EBADF, quoted(given_) + " has been written already"};
  // The owner first: a change of owner clears set-user-ID bits that the
  // mode then gives back.  Only root may give a file away; others keep
  // what they may.
  struct stat st;
  if (keepOwner_ && ::fstat(fd_, &st) == 0 && (st.st_uid != uid_ || st.st_gid != gid_))
    if (::fchown(fd_, uid_, gid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);
  if (::fchmod(fd_, mode_) != 0) return failure(errno, given_);
  // Some file systems report a full disk or a failed device only here.
  if (::fsync(fd_) != 0) return failure(errno, given_);
  // Renamed while still locked: from here on the name is the target's,
  // which no sweeper touches.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return failure(errno, given_);
  ::close(fd_);
  fd_ = -1;
  // The rename itself reaches the disk with the folder.
  const std::string folder = folderOf(target_);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int e = 0;
  if (dfd < 0) e = errno;
  else if (::fsync(dfd) != 0) e = errno;
  if (dfd >= 0) ::close(dfd);
  // Some file systems cannot sync a folder (EINVAL); they keep renames anyway.
  if (e != 0 && e != EINVAL)
    return Error{e, quoted(given_) + " was written, but its folder could not be synced to the disk: " +
                        std::strerror(e)};
  return {};
}

}  // namespace atomicfile
