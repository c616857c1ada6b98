/*
 * Flushes and closes stdout and reports the first failure: a write error stdio already recorded, a
 * failed flush or a failed close, with its errno text when there is one.
 */
#include "platform/fs/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace atomicfile {

std::string closeStandardOutput() {
  errno = 0;
  bool written = !std::ferror(stdout) && std::fflush(stdout) == 0;
  int error = errno;
  if (std::fclose(stdout) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return {};
  return std::string("cannot write standard output") + (error ? std::string(": ") + std::strerror(error) : "");
}

}  // namespace atomicfile
