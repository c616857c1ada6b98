/*
 * Implements the test file helpers on POSIX calls: a folder made by mkdtemp and removed
 * recursively, a tmpfs mounted on such a folder and filled until writes fail, whole-file reads and
 * writes, and commands run through popen. SmallDisk owns a TempDir, so the folder exists before
 * the mount and is removed only after ~SmallDisk has unmounted it.
 */
#include "tests/support/Files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testfiles {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "waybill-test-XXXXXX").string();
  char* p = ::mkdtemp(tmpl.data());
  // Without a folder no test can go on, so this aborts rather than returning an empty path.
  if (!p) std::abort();
  path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload never throws, which matters in a destructor.
  std::filesystem::remove_all(path_, ec);
}

SmallDisk::SmallDisk(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  // A refused mount only leaves mounted_ false, so the test can skip and report why_.
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
  else why_ = std::string("cannot mount a tmpfs to fill (") + std::strerror(errno) + "); run the tests as root";
}

SmallDisk::~SmallDisk() {
  // A lazy detach succeeds even while a file on the disk is still open; dir_ is removed after
  // this.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallDisk::makeReadOnly() {
  return mounted_ && ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void SmallDisk::fill(std::size_t leave) {
  const std::string filler = file("filler");
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  const std::string block(4096, '\0');
  // Full blocks are written until the disk refuses one; the byte-at-a-time loop below then takes
  // whatever space is left over.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  struct stat st;
  // With leave == 0 the disk stays completely full.
  if (leave > 0 && ::fstat(fd, &st) == 0) {
    // Whole pages given back, so that exactly `leave` more bytes fit.
    if (::ftruncate(fd, st.st_size - static_cast<off_t>(leave)) != 0) std::abort();
  }
  ::close(fd);
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator never yields "." or ".." and throws if the folder is missing.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

int run(const std::string& command, std::string* output) {
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int status = ::pclose(f);
  if (output) *output = out;
  // A command killed by a signal, like a failed popen, gives -1; `output` is filled whatever the
  // status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testfiles
