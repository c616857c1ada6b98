/*
 * Keeps, for the whole process, the rows already read from a file's table, so that later reads of
 * an unchanged file can share them. Entries are keyed by device, inode and table, and hold the
 * rows weakly: an entry lasts only while some reader still holds its rows. find() hands rows out
 * only while the file's stamp still matches the one stored, and remember() stores rows only if the
 * file had settled before the read and was unchanged after it.
 */
#include "records/core/SharedTables.h"

#include <sys/stat.h>
#include <time.h>

namespace waybill {

namespace {
long long nanoseconds(const timespec& t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; }
}  // namespace

SharedTables::Stamp SharedTables::stampOf(const std::string& path) const {
  Stamp s;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  // A file that cannot be examined gives an invalid stamp, which find() never matches.
  if (::stat(path.c_str(), &st) != 0) return s;
  s.valid = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified = nanoseconds(st.st_mtim);
  s.changed = nanoseconds(st.st_ctim);
  const long long settledBefore =
      nanoseconds(now) - std::chrono::duration_cast<std::chrono::nanoseconds>(settled_).count();
  // A file whose modification or status-change time falls within the last settled_ is not settled,
  // and rows read from it are not remembered.
  s.settled = s.modified < settledBefore && s.changed < settledBefore;
  return s;
}

std::shared_ptr<const TableRows> SharedTables::find(const std::string& path, const std::string& table) {
  const Stamp now = stampOf(path);
  if (!now.valid) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find({now.device, now.inode, table});
  if (it == entries_.end() || !it->second.stamp.sameFile(now)) return nullptr;
  // Null once every holder of those rows has released them.
  return it->second.rows.lock();
}

void SharedTables::remember(const std::string& path, const std::string& table, const Stamp& before,
                            const std::shared_ptr<const TableRows>& rows) {
  const Stamp after = stampOf(path);
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries whose rows nobody holds any more are dropped on every call.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->second.rows.expired() ? entries_.erase(it) : std::next(it);
  auto key = std::make_tuple(before.device, before.inode, table);
  // An earlier entry under the same key is dropped too, so it cannot be handed out for a file that
  // has since changed.
  if (!before.settled || !before.sameFile(after)) {
    entries_.erase(key);
    return;
  }
  entries_[key] = Entry{before, rows};
}

SharedTables& tables() {
  static SharedTables registry;
  return registry;
}

}  // namespace waybill
