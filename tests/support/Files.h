// Files for the tests of the pure C++ layers: a temporary folder removed at
// the end, a small disk to fill, whole files read and written as bytes, and
// shell commands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testfiles {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A tmpfs of `bytes` mounted on a fresh folder, unmounted and removed at
// the end: a disk that a test can fill.  Mounting needs root (or a user
// namespace); where it is refused, mounted() is false and why() says so.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Writes the file "filler" until the disk takes no more, then gives
  // `leave` bytes back, so that the next write of more than that fails.
  void fill(std::size_t leave = 0);
  // Mounts the disk again read-only, as a write-protected stick or share
  // is: no write reaches it, even root's.  False when that is refused.
  bool makeReadOnly();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> filesIn(const std::string& folder);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Runs a shell command; returns its exit status and fills `output` with
// what it wrote to its standard output.
int run(const std::string& command, std::string* output = nullptr);

}  // namespace testfiles
