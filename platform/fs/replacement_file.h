// Replacing a file whole, or not at all.
//
// Every file this program writes for the user (a backup, an exported list,
// a PDF) is written into a temporary file beside its target, synced to the
// disk and renamed over the target, so that a crash, a full disk or a
// failed write leaves the target exactly as it was.  This is the one place
// that does it.
//
//   auto made = atomicfile::ReplacementFile::create("/home/shop/客户.xls");
//   if (auto* e = std::get_if<atomicfile::Error>(&made)) return e->message;
//   auto& file = std::get<atomicfile::ReplacementFile>(made);
//   if (auto e = file.write(bytes.data(), bytes.size()); !e.ok()) return e.message;
//   if (auto e = file.commit(); !e.ok()) return e.message;
//
// Temporary files are named ".wbtmp-" and six letters or digits, in the
// target's folder: short, so that a target name of up to NAME_MAX bytes
// still leaves room, and recognisably ours, so that one left behind by a
// process that died can be found and removed (removeStaleTemporaries).
// While its creator lives, a temporary file is held under an exclusive
// flock; a file nobody holds has lost its creator.
//
// Pure POSIX and C++20; depends on nothing else of the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <variant>

namespace atomicfile {

// What went wrong: the errno that caused it (ENOSPC, EACCES, EISDIR …) so
// that callers can sort failures, and a message naming the file that a
// person can act on.  code 0 means no error.
struct Error {
  int code = 0;
  std::string message;
  bool ok() const { return code == 0; }
};

class ReplacementFile {
 public:
  // Opens a new temporary file beside `target`, after removing stale
  // temporaries from that folder.
  //
  // A target that is a symbolic link is followed: the file it points to
  // (or would point to, when it does not exist yet) is the one replaced,
  // and the link stays a link.  Refused, with nothing made:
  //   ENOENT   the folder does not exist;
  //   EISDIR   the target is a folder;
  //   EINVAL   the target is a pipe, socket or device (not a regular file);
  //   EACCES   the target may not be written: access(W_OK) says so, or it
  //            has no write permission for anyone (mode 0444) — even for
  //            root, who could, such a file was protected on purpose;
  //   and the errors of creating a file in the folder.
  static std::variant<ReplacementFile, Error> create(const std::string& target);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Unless committed: removes the temporary file; the target stays as it was.
  ~ReplacementFile();

  // The temporary file, open for reading and writing at offset 0.  A
  // caller may write through it directly (pwrite, a QFile on it); it stays
  // owned by this object.  -1 once committed.
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  // The file that commit replaces: the target, with symbolic links followed.
  const std::string& target() const { return target_; }

  // Writes all `size` bytes at the file's current offset, through short
  // writes and interruptions.  ENOSPC and the like come back as the Error.
  Error write(const void* data, std::size_t size);

  // Gives the file its permissions (those of the file it replaces, or
  // 0666 less the umask for a new one), syncs it, renames it over the
  // target and syncs the folder.  On failure the target is as it was (or,
  // for a failed folder sync only, replaced but perhaps not yet on the
  // disk, which the message says) and the temporary file is removed when
  // this object goes.
  Error commit();

 private:
  ReplacementFile() = default;
  void discard();

  int fd_ = -1;
  std::string given_;   // the target as the caller named it, for messages
  std::string target_;  // the file replaced
  std::string temp_;
  mode_t mode_ = 0;
  bool keepOwner_ = false;  // a replaced file keeps its owner where we may give it
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Removes from `folder` the temporary files of this program whose creator
// has died: only regular files named like ours, and only those it can lock
// without waiting, so never one a live process is writing, and never any
// other program's file.  Quiet about what it cannot remove.
void removeStaleTemporaries(const std::string& folder);

// Whether `name` (a name in a folder, without the folder) is one of ours.
bool isTemporaryName(const std::string& name);

}  // namespace atomicfile
