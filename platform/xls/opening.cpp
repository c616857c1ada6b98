/*
 * Opens a path and accepts it only if fstat on the opened descriptor shows a regular file,
 * returning a FileHandle that closes it when destroyed; readAt then reads from that handle at a
 * given offset. When findSheet returns -1, noSuchSheet turns that into a NotFound message that
 * lists the sheets there are.
 */
#include "platform/xls/opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace xls {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileHandle> openRegularFile(const std::string& path, const char* kind) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd() < 0) {
    // errno is copied at once, before the strings below are built, since that work may overwrite
    // it.
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) return Status::NotFound("the file " + quoted(path) + " does not exist");
    if (e == EACCES || e == EPERM) return Status::PermissionDenied("you may not read the file " + quoted(path));
    return Status::IOError("cannot open " + quoted(path) + ": " + std::strerror(e));
  }
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return Status::IOError("cannot read " + quoted(path) + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Status::InvalidArgument(quoted(path) + " is a folder, not " + kind);
  if (!S_ISREG(st.st_mode))
    return Status::InvalidArgument(quoted(path) + " is not a file but a pipe, socket or device; choose " + kind);
  // With the type checked, blocking is restored so that later reads wait for data instead of
  // failing with EAGAIN; if F_GETFL fails, the flags stay as they are.
  int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags >= 0) ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

long readAt(const FileHandle& file, void* into, std::size_t size, long long at) {
  ssize_t n;
  // pread takes its own offset, so reads never move a shared file position; a read interrupted by
  // a signal is retried.
  while ((n = ::pread(file.fd(), into, size, static_cast<off_t>(at))) < 0 && errno == EINTR) {
  }
  return static_cast<long>(n);
}

namespace {

bool equalIgnoringLatinCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int findSheet(const std::vector<std::string>& names, const std::string& wanted) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int>(i);
  // The exact pass covers every name first: with "Sheet1" and "SHEET1" both present, asking for
  // "SHEET1" gives index 1, not index 0.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (equalIgnoringLatinCase(names[i], wanted)) return static_cast<int>(i);
  return -1;
}

Status noSuchSheet(const std::string& path, const std::string& wanted, const std::vector<std::string>& names) {
  std::string m = quoted(path) + " has no worksheet named " + quoted(wanted);
  if (names.empty()) {
    m += "; it has no worksheets at all";
  } else {
    m += "; its worksheets are ";
    for (std::size_t i = 0; i < names.size(); ++i) m += (i ? ", " : "") + quoted(names[i]);
  }
  return Status::NotFound(m);
}

}  // namespace xls
