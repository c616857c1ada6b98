// data.mdb under more than one name: a symbolic link, or a hard link.  The
// rollback journal lies beside a name, so every name must lead to the one
// journal of the file, or a writer killed under one name leaves the file
// torn for whoever opens it under another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"
#include "tests/platform/jet/fault_env.h"
#include "tests/platform/jet/test_util.h"

using namespace jettest;
using testfiles::filesIn;
using jet::Database;
using jet::Status;
using Code = jet::Status::Code;

namespace {

const std::string kPw = waybill::kDatabasePassword;

std::vector<std::string> recipient(const std::string& name) {
  std::vector<std::string> r(11, "");
  r[0] = name;
  return r;
}

void appendOrDie(const std::string& path, const std::string& name) {
  auto db = Database::open(path, kPw);
  ASSERT_TRUE(db.ok()) << db.status().message();
  auto id = (*db)->append("inr", textValues(recipient(name)));
  ASSERT_TRUE(id.ok()) << id.status().message();
}

TextRows rowsAt(const std::string& path) {
  auto db = Database::open(path, kPw);
  EXPECT_TRUE(db.ok()) << db.status().message();
  if (!db.ok()) return {};
  auto problems = (*db)->check();
  EXPECT_TRUE(problems.ok() && problems->empty()) << path << " is not sound";
  return textRows(**db, "inr");
}

Status appendThrough(jet::Env& env, const std::string& path, const std::string& name) {
  auto db = Database::open(path, kPw, {.env = &env});
  if (!db.ok()) return db.status();
  return (*db)->append("inr", textValues(recipient(name))).status();
}

}  // namespace

// A writer killed through a symbolic link, after writing its pages and
// before removing its journal: whoever opens the file next, by its own
// name, finds the journal and sees the file as it was.
TEST(Links, AWriterKilledThroughASymlinkIsUndoneUnderTheFilesOwnName) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string real = dir.file("real/data.mdb");
  const std::string link = dir.file("data.mdb");
  ASSERT_TRUE(Database::create(real, kPw, waybill::databaseSchema()).ok());
  appendOrDie(real, "kept");
  std::filesystem::create_symlink("real/data.mdb", link);
  const std::string before = readFile(real);

  // Where the commit removes its journal, counted on a whole append.
  FaultEnv env;
  ASSERT_TRUE(appendThrough(env, link, "lost").ok());
  const auto& events = env.events();
  const auto removal = std::find(events.begin(), events.end(), FaultEnv::Event::kRemove);
  ASSERT_NE(removal, events.end());
  const uint64_t at = uint64_t(removal - events.begin());

  // Killed there: what it wrote stays on disk, the journal too.
  writeFile(real, before);
  env.forget();
  env.cutBefore(at);
  EXPECT_FALSE(appendThrough(env, link, "lost").ok());
  env.forget();
  ASSERT_NE(readFile(real), before);

  EXPECT_EQ(rowsAt(real), TextRows{recipient("kept")});
  // The journal played back is gone: a change made now stays, under both names.
  appendOrDie(real, "new");
  EXPECT_EQ(rowsAt(link), (TextRows{recipient("kept"), recipient("new")}));
  EXPECT_EQ(rowsAt(real), (TextRows{recipient("kept"), recipient("new")}));
}

// A file with two names is read, but not changed, and the refusal says why.
TEST(Links, AFileWithTwoHardLinksIsReadButNotChanged) {
  TempDir dir;
  const std::string first = dir.file("data.mdb");
  const std::string second = dir.file("other.mdb");
  ASSERT_TRUE(Database::create(first, kPw, waybill::databaseSchema()).ok());
  appendOrDie(first, "kept");
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  const std::string before = readFile(first);

  for (const std::string& name : {first, second}) {
    auto db = Database::open(name, kPw);
    ASSERT_TRUE(db.ok()) << db.status().message();
    EXPECT_EQ(textRows(**db, "inr"), TextRows{recipient("kept")});
    const Status s = (*db)->append("inr", textValues(recipient("refused"))).status();
    EXPECT_EQ(s.code(), Code::kNotSupported) << s.message();
    EXPECT_EQ(s.message().rfind(name + " has 2 hard links", 0), 0u) << s.message();
    EXPECT_EQ((*db)->begin().code(), Code::kNotSupported);
  }
  EXPECT_EQ(readFile(first), before);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"data.mdb", "other.mdb"}));

  // With one name again it is written as any file.
  ASSERT_EQ(::unlink(first.c_str()), 0);
  appendOrDie(second, "new");
  EXPECT_EQ(rowsAt(second), (TextRows{recipient("kept"), recipient("new")}));
}
