// The file system as the engine sees it.
//
// Every byte the pager reads or writes, every sync, lock, rename and removal
// goes through an Env, never to the system directly, so that a test can put
// a file system of its own underneath: one that remembers which writes were
// synced and, on a simulated power cut, keeps only those (see
// tests/platform/jet/fault_env.h).  The program uses Env::posix().
//
// Durability, as the engine relies on it (FORMAT.md, "What each sync
// makes durable"):
//  * File::sync: every write and size change made to the file before it
//    survives a power cut.  Writes after the last sync may be lost, torn at
//    a 512-byte sector boundary, or reach the disk in another order.
//  * Env::syncFolder: every creation, removal and rename in that folder
//    made before it survives a power cut.  Until then each may be undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/jet/status.h"

namespace jet {

struct FileInfo {
  uint64_t size = 0;
  uint64_t device = 0, inode = 0;  // which file it is, whatever its name
  uint64_t links = 0;              // how many names it has
  bool regular = false;
};

// A read-only shared view of a file's first size() bytes, gone with the
// last owner.  It shows what the file's writers write.
class MappedRegion {
 public:
  virtual ~MappedRegion() = default;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Lets the system take back the memory that bytes [begin, end) occupy
  // in this process; they are read again when next needed.
  virtual void release(size_t begin, size_t end) const = 0;

 protected:
  MappedRegion(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* const data_;
  const size_t size_;
};

// An open file.  Not for use by two threads at once.
class File {
 public:
  virtual ~File() = default;
  // Reads exactly n bytes at offset; Corruption when the file ends sooner.
  virtual Status read(uint64_t offset, uint8_t* data, size_t n) = 0;
  virtual Status write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  virtual Status truncate(uint64_t size) = 0;
  // Makes the writes and size changes so far durable (see above).
  virtual Status sync() = 0;
  virtual Result<FileInfo> info() = 0;
  // A lock on one byte (beyond the file's end, as the pager uses them) of
  // the open file itself, not of the process: two handles in one process
  // exclude each other, and a process that dies drops its locks.  Busy
  // when another handle holds a conflicting lock; never waits.
  virtual Status tryLock(int64_t byte, bool exclusive) = 0;
  virtual void unlock(int64_t byte) = 0;
  // A read-only shared mapping of the first `size` bytes (size > 0).
  virtual Result<std::shared_ptr<const MappedRegion>> map(size_t size) = 0;
};

class Env {
 public:
  enum class Mode {
    kRead,       // an existing regular file, for reading
    kReadWrite,  // an existing regular file, for reading and writing
    kCreate,     // for writing, made if missing and emptied if not
  };

  // The system's own file system.  Never destroyed.
  static Env* posix();

  virtual ~Env() = default;
  // NotFound when the file does not exist; InvalidArgument when kRead or
  // kReadWrite meets something other than a regular file (a folder, a
  // pipe: opening it never waits for a writer).
  virtual Result<std::unique_ptr<File>> open(const std::string& path, Mode mode) = 0;
  // The file a path names, through any symbolic links.  NotFound when none.
  virtual Result<FileInfo> info(const std::string& path) = 0;
  // The path with every symbolic link resolved, absolute.
  virtual Result<std::string> realPath(const std::string& path) = 0;
  // NotFound when there is nothing to remove.
  virtual Status remove(const std::string& path) = 0;
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Gives the file `existing` the further name `name`, never replacing a
  // file there: IOError saying "already exists" when one has that name.
  virtual Status link(const std::string& existing, const std::string& name) = 0;
  // Makes the creations, removals and renames in the folder of `path` (a
  // file in it) durable.
  virtual Status syncFolder(const std::string& path) = 0;
};

// The folder a file path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace jet
