// Replacing files whole, on real files, folders, links, a full disk and
// processes that die while they write.
#include "platform/fs/replacement_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/Files.h"

using atomicfile::Error;
using atomicfile::ReplacementFile;
using testfiles::filesIn;
using testfiles::readFile;
using testfiles::SmallDisk;
using testfiles::TempDir;
using testfiles::writeFile;
using Names = std::vector<std::string>;

namespace {

// Writes `bytes` to `target` through a replacement file; the error, or
// code 0 when committed.
Error replace(const std::string& target, const std::string& bytes) {
  auto made = ReplacementFile::create(target);
  if (auto* e = std::get_if<Error>(&made)) return *e;
  auto& file = std::get<ReplacementFile>(made);
  if (Error e = file.write(bytes.data(), bytes.size()); !e.ok()) return e;
  return file.commit();
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A child process that makes a replacement file in `folder`, writes a
// little into it and then waits, holding it, until it is killed.
class Writer {
 public:
  explicit Writer(const std::string& folder) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      auto made = ReplacementFile::create(folder + "/half-written.bak");
      std::string temp;
      if (auto* file = std::get_if<ReplacementFile>(&made)) {
        (void)file->write("half", 4);
        temp = file->tempPath();
      }
      (void)!::write(up[1], temp.data(), temp.size());
      ::close(up[1]);
      char c;
      (void)!::read(down[0], &c, 1);  // never answered: the parent kills us
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    hold_ = down[1];
    char buf[4096];
    ssize_t n;
    while ((n = ::read(up[0], buf, sizeof buf)) > 0) temp_.append(buf, static_cast<std::size_t>(n));
    ::close(up[0]);
  }
  ~Writer() { kill(); }
  // The temporary file the child holds; empty when it could not make one.
  const std::string& temp() const { return temp_; }
  // Dies as a crash would end it: no destructor runs.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(hold_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  std::string temp_;
};

}  // namespace

TEST(ReplacementFile, ReplacesWholeOnCommitWithShortTemporaryNamesEvenForLongTargetNames) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"a short name", "客户.xls"},
      {"248 bytes", std::string(244, 'n') + ".bak"},
      {"255 bytes, NAME_MAX", std::string(251, 'n') + ".xls"},
      {"255 bytes of Chinese", [] {
         std::string s;
         for (int i = 0; i < 85; ++i) s += "字";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir.file(c.name);
    writeFile(target, "the old list");
    {
      auto made = ReplacementFile::create(target);
      ASSERT_TRUE(std::holds_alternative<ReplacementFile>(made)) << std::get<Error>(made).message;
      auto& file = std::get<ReplacementFile>(made);
      EXPECT_EQ(folderOf(file.tempPath()), dir.path());
      EXPECT_TRUE(atomicfile::isTemporaryName(nameOf(file.tempPath()))) << file.tempPath();
      ASSERT_TRUE(file.write("the new list", 12).ok());
      EXPECT_EQ(readFile(target), "the old list");  // nothing changes before the commit
      ASSERT_TRUE(file.commit().ok());
      EXPECT_EQ(file.fd(), -1);
    }
    EXPECT_EQ(readFile(target), "the new list");
    EXPECT_EQ(filesIn(dir.path()), Names{c.name});
    // Given up before the commit: the target stays, the temporary goes.
    {
      auto made = ReplacementFile::create(target);
      ASSERT_TRUE(std::holds_alternative<ReplacementFile>(made));
      ASSERT_TRUE(std::get<ReplacementFile>(made).write("never", 5).ok());
    }
    EXPECT_EQ(readFile(target), "the new list");
    EXPECT_EQ(filesIn(dir.path()), Names{c.name});
    ::unlink(target.c_str());
  }
  // One byte past NAME_MAX is the system's refusal, and nothing is made.
  Error tooLong = replace(dir.file(std::string(256, 'n')), "x");
  EXPECT_EQ(tooLong.code, ENAMETOOLONG) << tooLong.message;
  EXPECT_EQ(filesIn(dir.path()), Names{});
}

TEST(ReplacementFile, KeepsTheReplacedFilesPermissionsAndRefusesReadOnlyFiles) {
  TempDir dir;
  struct Case {
    const char* what;
    int existingMode;  // -1: no file there yet
    mode_t umask;
    int errorCode;
    mode_t modeAfter;
  } cases[] = {
      {"a new file, umask 022", -1, 022, 0, 0644},
      {"a new file, umask 027", -1, 027, 0, 0640},
      {"a new file, umask 0", -1, 0, 0, 0666},
      {"a replaced 0640 file", 0640, 022, 0, 0640},
      {"a replaced 0606 file", 0606, 077, 0, 0606},
      {"a replaced write-only file", 0200, 022, 0, 0200},
      {"a read-only file", 0444, 022, EACCES, 0444},
      {"a file only its owner may read", 0400, 022, EACCES, 0400},
  };
  const std::string target = dir.file("list.xls");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(target.c_str());
    if (c.existingMode >= 0) {
      writeFile(target, "before");
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.existingMode)), 0);
    }
    mode_t old = ::umask(c.umask);
    Error e = replace(target, "after");
    ::umask(old);
    EXPECT_EQ(e.code, c.errorCode) << e.message;
    if (c.errorCode) {
      EXPECT_NE(e.message.find("read-only"), std::string::npos) << e.message;
      EXPECT_EQ(readFile(target), "before");
    } else {
      EXPECT_EQ(readFile(target), "after");
    }
    EXPECT_EQ(modeOf(target), c.modeAfter);
    EXPECT_EQ(filesIn(dir.path()), Names{"list.xls"});
  }
  // Replaced by root, a user's file stays the user's.
  if (::geteuid() == 0) {
    writeFile(target, "before");
    ::chmod(target.c_str(), 0644);
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(replace(target, "after").ok());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
}

TEST(ReplacementFile, ReplacesTheFileALinkPointsToAndTheLinkStays) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    std::string written;                                      // the file the write must land on
    bool existed;
  } cases[] = {
      {"an absolute link to a file", {{"a.bak", dir.file("real/a.bak")}}, "real/a.bak", true},
      {"a relative link to a file", {{"b.bak", "real/b.bak"}}, "real/b.bak", true},
      {"a chain of links", {{"c.bak", "c2.bak"}, {"c2.bak", "real/c.bak"}}, "real/c.bak", true},
      {"a link to a file not yet there", {{"d.bak", "real/d.bak"}}, "real/d.bak", false},
      {"a relative link from inside a folder", {{"real/e.bak", "../e-real.bak"}}, "e-real.bak", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.existed) writeFile(dir.file(c.written), "before");
    for (const auto& [name, to] : c.links) ASSERT_EQ(::symlink(to.c_str(), dir.file(name).c_str()), 0);
    const std::string link = dir.file(c.links.front().first);
    auto made = ReplacementFile::create(link);
    ASSERT_TRUE(std::holds_alternative<ReplacementFile>(made)) << std::get<Error>(made).message;
    auto& file = std::get<ReplacementFile>(made);
    // The temporary lies beside the file replaced, so the rename stays on
    // that file's disk.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(folderOf(dir.file(c.written)).c_str(), real), nullptr);
    char tempFolder[PATH_MAX];
    ASSERT_NE(::realpath(folderOf(file.tempPath()).c_str(), tempFolder), nullptr);
    EXPECT_EQ(std::string(tempFolder), std::string(real));
    ASSERT_TRUE(file.write("after", 5).ok());
    ASSERT_TRUE(file.commit().ok());
    EXPECT_EQ(readFile(dir.file(c.written)), "after");
    EXPECT_FALSE(isLink(dir.file(c.written)));
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(isLink(dir.file(name))) << name;
      EXPECT_EQ(readFile(dir.file(name)), "after") << name;
    }
  }
  // A loop of links leads nowhere.
  ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
  EXPECT_EQ(replace(dir.file("loop1"), "x").code, ELOOP);
  EXPECT_TRUE(isLink(dir.file("loop1")));
}

TEST(ReplacementFile, ReplacesOnlyRegularFiles) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("folder", dir.file("link-to-folder").c_str()), 0);
  const Names before = filesIn(dir.path());
  struct Case {
    std::string target;
    int code;
  } cases[] = {
      {dir.file("folder"), EISDIR},
      {dir.file("link-to-folder"), EISDIR},
      {dir.file("pipe"), EINVAL},  // and no waiting for a reader
      {"/dev/null", EINVAL},
      {dir.file("no/such/folder.xls"), ENOENT},
      {"", EINVAL},
  };
  for (const Case& c : cases) {
    Error e = replace(c.target, "x");
    EXPECT_EQ(e.code, c.code) << c.target << ": " << e.message;
    EXPECT_FALSE(e.message.empty());
  }
  EXPECT_EQ(filesIn(dir.path()), before);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ReplacementFile, AFullDiskLeavesTheTargetAsItWasAndNoTemporary) {
  SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string target = disk.file("backup.bak");
  writeFile(target, "the last good backup");
  const std::string big(64 * 1024, 'b');
  // No room at all, and room for part of the file: the first write is
  // then cut short and the next one finds the disk full.
  for (std::size_t room : {std::size_t{0}, std::size_t{8192}}) {
    SCOPED_TRACE(room);
    disk.fill(room);
    {
      auto made = ReplacementFile::create(target);
      ASSERT_TRUE(std::holds_alternative<ReplacementFile>(made)) << std::get<Error>(made).message;
      auto& file = std::get<ReplacementFile>(made);
      Error e = file.write(big.data(), big.size());
      EXPECT_EQ(e.code, ENOSPC);
      EXPECT_NE(e.message.find("the disk is full"), std::string::npos) << e.message;
      EXPECT_NE(e.message.find(target), std::string::npos) << e.message;
    }
    EXPECT_EQ(readFile(target), "the last good backup");
    EXPECT_EQ(filesIn(disk.path()), (Names{"backup.bak", "filler"}));
    ::unlink(disk.file("filler").c_str());
  }
}

TEST(StaleTemporaries, OnlyOursAndOnlyThoseWhoseWriterDiedAreRemoved) {
  TempDir dir, elsewhere;
  Writer dead(dir.path()), alive(dir.path());
  ASSERT_FALSE(dead.temp().empty());
  ASSERT_FALSE(alive.temp().empty());
  dead.kill();
  // Files that are not ours, or not files, whatever their names look like.
  const std::string outside = elsewhere.file("precious");
  writeFile(outside, "not ours");
  ASSERT_EQ(::symlink(outside.c_str(), dir.file(".wbtmp-lnk001").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file(".wbtmp-fifo01").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file(".wbtmp-dir001").c_str(), 0755), 0);
  for (const char* name : {".wbtmp-abc", ".wbtmp-abcdefg", ".wbtmp-ab_de!", "list.wbtmp-abcdef", ".list.xls.AbC123",
                           "wbtmp-abcdef", "客户.xls"})
    writeFile(dir.file(name), "another program's");
  // Ours, left by a crash long ago: nobody holds it.
  writeFile(dir.file(".wbtmp-0ld0ne"), "half");

  atomicfile::removeStaleTemporaries(dir.path());
  Names kept = {".list.xls.AbC123", ".wbtmp-ab_de!", ".wbtmp-abc", ".wbtmp-abcdefg", ".wbtmp-dir001", ".wbtmp-fifo01",
                ".wbtmp-lnk001", "list.wbtmp-abcdef", "wbtmp-abcdef", "客户.xls", nameOf(alive.temp())};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(filesIn(dir.path()), kept);
  EXPECT_EQ(readFile(outside), "not ours");

  // Once its writer has died too, the next write in the folder clears it.
  alive.kill();
  ASSERT_TRUE(replace(dir.file("客户.xls"), "new").ok());
  kept.erase(std::find(kept.begin(), kept.end(), nameOf(alive.temp())));
  EXPECT_EQ(filesIn(dir.path()), kept);
}
