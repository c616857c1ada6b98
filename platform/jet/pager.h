// Page access, locking and the rollback journal.
//
// The Pager is the only code that touches the database file.  It gives the
// layers above two kinds of access:
//
//  * A read snapshot (beginRead .. endRead).  While it lasts every page read
//    comes from one committed state of the file, whatever other handles or
//    processes do: the snapshot holds a shared lock that a committing writer
//    must wait for, and when it finds a complete journal beside the file it
//    reads the journal's original pages in place of the file's, so that a
//    writer that died half-way through writing its pages shows its "before".
//
//  * A write transaction (beginWrite .. commit or rollback).  Changed pages
//    stay in memory until commit.  Commit writes the original of every page
//    it will overwrite, and the file's original size, to "<file>-journal"
//    beside the file itself (through any symbolic links); syncs it and its
//    folder; takes the exclusive lock; writes the pages; syncs the file;
//    deletes the journal and syncs the folder.  Deleting the journal (made
//    durable by that last sync) is the moment of commit: a crash or a power
//    cut before it leaves a journal that the next writer (or the next open)
//    plays back, one after it leaves the new state (FORMAT.md, "What each
//    sync makes durable").  Only one writer at a time: a second one waits up to the busy
//    timeout for the writer lock, then fails with Status::Busy.
//
// Locks are locks of the open file (see File::tryLock) on bytes far beyond
// the end of the file, so two handles in one process exclude each other as
// two processes do, and a process that dies drops its locks.
//
// Every file operation goes through the Env the handle was opened with
// (env.h), the system's own unless a test gives another.
//
// A handle is bound to the file it opened (device and inode).  Another
// program may put a new file in its place (a restore does, under the same
// writer lock and after every reader has left its snapshot); from then on
// each snapshot and transaction of the old handle fails with Status::Stale,
// so nothing is ever written into, or read from, a file no longer at its
// path.  The journal names the file it protects the same way: a journal
// found beside another file is set aside as "<file>-journal.foreign", never
// played back, and noted (notices()).
//
// Pages are read from a read-only shared mapping of the file, and all the
// handles of one file in a process read through the same mapping: the
// program keeps a handle per open window on data.mdb, and a mapping each
// would hold the file in memory as many times over.  The mapping belongs to
// the file (its device and inode, as above), so a handle of a replaced file
// never reads the new file's pages through it.  A file that has grown past
// the mapping gets a larger one for the snapshots that begin afterwards;
// the smaller one lives on until the last snapshot that reads from it ends.
// Handles of one file may be used from different threads, one thread per
// handle, as handles of different files always could.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/jet/coding.h"
#include "platform/jet/env.h"
#include "platform/jet/status.h"

namespace jet {

class Pager {
 public:
  // Opens `path` for reading, and for writing unless readOnly.  Reads
  // nothing.  `env` (Env::posix() when null) must outlive the handle.
  static Result<std::unique_ptr<Pager>> open(const std::string& path, bool readOnly, Env* env = nullptr);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  const std::string& path() const { return path_; }
  // Beside the file itself, wherever symbolic links to it lie: a writer
  // through one name and a reader or writer through another must find the
  // same journal.
  const std::string& journalPath() const { return journalPath_; }
  bool readOnly() const { return readOnly_; }
  void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }

  // --- Reading ---
  // REQUIRES: no snapshot or transaction is active on this handle.
  Status beginRead();
  void endRead();

  // The page as the current snapshot or transaction sees it, or nullptr when
  // the file has no such page.  The pointer stays valid until endRead,
  // commit or rollback; a later writable() of the same page does not move it
  // for reading purposes only through the returned pointer of writable().
  // REQUIRES: a snapshot or a transaction is active.
  const uint8_t* page(uint32_t number);
  uint32_t pageCount() const { return pageCount_; }
  // Lets the system take back the memory that the pages read so far occupy
  // in this process (they stay in the page cache and are read again from
  // there when next needed).  After a scan of a big table, whose rows now
  // live in the caller's own buffers, the file's pages would otherwise be
  // counted again in the process's resident memory.
  // REQUIRES: a snapshot or a transaction is active.
  void releaseResidentPages();
  // The same for pages first..last only (page numbers), as a long scan
  // goes, so that they are never all resident at once.
  void releaseResidentPages(uint32_t first, uint32_t last);

  // --- Writing ---
  // Takes the writer lock (waiting up to the busy timeout), plays back a
  // journal left by a writer that died, and starts a transaction.  Refused
  // (NotSupported) for a file with more than one hard link: a journal lies
  // beside one name only, so a writer killed while writing through one name
  // would leave the file torn for whoever opens it by another.
  Status beginWrite();
  // A private copy of the page that commit will write.  REQUIRES: number <
  // pageCount().
  uint8_t* writable(uint32_t number);
  // A new zeroed page at the end of the file.
  uint32_t appendPage();
  bool inTransaction() const { return writing_; }
  Status commit();
  void rollback();

  // Plays back a hot journal if one is there and no writer is alive.  Used
  // at open time; harmless when there is nothing to do.
  Status recoverIfNeeded();

  // What the handle did on its own that a person should hear of: a journal
  // of another file set aside.
  const std::vector<std::string>& notices() const { return notices_; }

  // Ok while the file at path() is still the one this handle opened.
  Status checkIdentity() const;

  // --- Copying ---
  // Writes the file as one committed state sees it (a writer that died
  // half-way shows its "before") to `target`: into a temporary file beside
  // it, synced, then renamed over it, so `target` is either the whole copy
  // or as it was.  A replaced file keeps its permissions.
  // REQUIRES: no snapshot or transaction is active on this handle.
  Status copySnapshotTo(const std::string& target);

  // Replaces the database file at `target` by such a copy, as a writer of
  // `target` would change it: under its writer lock (waiting up to
  // `busyTimeoutMs`, then Busy and nothing changed), refused while a journal
  // lies beside it (a writer died there and its change is not played back
  // yet) or while the file is write-protected (see copySnapshotTo), and only once no reader of
  // it is inside a snapshot.  Every other handle of `target` then finds its
  // file Stale.  A `target` that does not exist is simply written.
  Status copySnapshotOver(const std::string& target, int busyTimeoutMs);

 private:
  struct SharedFile;  // what the handles of one file in this process share
  // The one SharedFile of the file (device, inode) in this process.
  static std::shared_ptr<SharedFile> shareFile(uint64_t device, uint64_t inode);

  Pager(std::string path, std::string journalPath, Env* env, std::unique_ptr<File> file, bool readOnly,
        uint64_t device, uint64_t inode, std::shared_ptr<SharedFile> shared);
  // Takes the file's mapping for a snapshot or transaction, making a larger
  // one when the file has outgrown it; unmapFile lets go of it.
  Status mapFile();
  void unmapFile();
  Status loadJournalOverlay();  // for readers: a valid journal's originals
  Status playBackJournal();     // for writers holding the writer lock
  Status lock(int64_t offset, bool exclusive, bool wait);
  void unlock(int64_t offset);
  void releaseTransaction();

  Status setJournalAside();      // a journal of another file
  bool journalExists() const;
  Status refuseOtherNames() const;  // see beginWrite

  std::string path_;
  std::string journalPath_;
  Env* env_;
  std::unique_ptr<File> file_;
  uint64_t device_ = 0, inode_ = 0;  // the file this handle opened
  std::shared_ptr<SharedFile> shared_;
  std::vector<std::string> notices_;
  bool readOnly_ = false;
  int busyTimeoutMs_ = 2000;

  bool reading_ = false;
  bool writing_ = false;
  // The mapping the current snapshot or transaction reads, held only while
  // it lasts, and the file's size when it began: pages past that size are
  // not the snapshot's, even where the mapping (made for a larger file)
  // reaches further.
  std::shared_ptr<const MappedRegion> map_;
  size_t fileSize_ = 0;
  uint32_t pageCount_ = 0;
  std::map<uint32_t, Bytes> overlay_;  // journal originals seen by a reader
  std::map<uint32_t, Bytes> dirty_;    // pages changed by the transaction
  uint32_t originalPageCount_ = 0;
};

}  // namespace jet
