// What every reader of this folder does alike before and around reading:
// opening the file safely, and finding a sheet by name.  Not for callers
// outside platform/xls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/xls/status.h"

namespace xls {

std::string quoted(const std::string& s);

// An open file, closed on every path out.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~FileHandle();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens `path` for reading if it is a regular file.  O_NONBLOCK, so that a
// named pipe with no writer (or a device) cannot keep the program waiting
// in open(); and what was opened is what is checked, so nothing swapped in
// after a check is ever read.  `kind` names what the caller wants in the
// message for a folder ("an .xls file").
Result<FileHandle> openRegularFile(const std::string& path, const char* kind = "an .xls file");

// Up to `size` bytes from `at`; the count read, or -1 with errno set.
long readAt(const FileHandle& file, void* into, std::size_t size, long long at);

// The index of the sheet named `wanted`: the name matches exactly, or
// failing that without regard to the case of Latin letters, as Excel
// treats sheet names; -1 when none does.
int findSheet(const std::vector<std::string>& names, const std::string& wanted);

// NotFound for a sheet not there, listing the names there are.
Status noSuchSheet(const std::string& path, const std::string& wanted, const std::vector<std::string>& names);

}  // namespace xls
