// The jet tool as scripts use it: `jet append` stores what a line says or
// refuses the line with its number, storing nothing of the append; no
// command ends as a success when its output could not be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

using testfiles::run;
using testfiles::TempDir;
using testfiles::writeFile;

namespace {

const std::string kJet = JET_TOOL;
const std::string kPassword = " --password test-pw";

class JetAppend : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(run(kJet + " create " + db + kPassword + " 2>&1"), 0); }
  // Appends `lines` to the table inr; the exit status, and what the tool said.
  int append(const std::string& lines, std::string* said) {
    writeFile(input, lines);
    return run(kJet + " append " + db + " inr" + kPassword + " < " + input + " 2>&1", said);
  }
  std::string exported() {
    std::string out;
    EXPECT_EQ(run(kJet + " export " + db + " inr" + kPassword, &out), 0);
    return out;
  }
  TempDir dir;
  const std::string db = dir.file("data.mdb"), input = dir.file("rows.jsonl");
};

}  // namespace

TEST_F(JetAppend, RefusesALineThatIsNotUtf8AndStoresNothing) {
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"a byte never in UTF-8", "[\"bad \xff\"]"},
      {"a lone continuation byte", "[\"bad \x80 text\"]"},
      {"an overlong slash", "[\"bad \xc0\xaf\"]"},
      {"an overlong three-byte form", "[\"bad \xe0\x80\xaf\"]"},
      {"a surrogate", "[\"bad \xed\xa0\x80\"]"},
      {"a sequence cut short", "[\"bad \xe4\xb8\"]"},
      {"past U+10FFFF", "[\"bad \xf4\x90\x80\x80\"]"},
      {"a five-byte form", "[\"bad \xf8\x88\x80\x80\x80\"]"},
      {"in a column name", "{\"\xff\": \"x\"}"},
      {"Latin-1, as an old editor saves it", "[\"M\xfcller\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    int status = append("[\"first\"]\n" + c.line + "\n[\"third\"]\n", &said);
    EXPECT_EQ(status, 2) << said;  // the tool's status for every refused input
    EXPECT_NE(said.find("line 2:"), std::string::npos) << said;
    EXPECT_NE(said.find("not valid UTF-8"), std::string::npos) << said;
    EXPECT_EQ(exported(), "");  // the first line went with the rest
  }
  // Well-formed text of every length of sequence is stored as it came.
  std::string said;
  ASSERT_EQ(append("[\"Müller 张三 😀 \\u00e9\"]\n", &said), 0) << said;
  EXPECT_NE(exported().find("\"Müller 张三 😀 é\""), std::string::npos) << exported();
}

// A number in a text column is stored as it was written, digit for digit;
// JSON that would be stored as something else than what it says is refused
// with its line.
TEST_F(JetAppend, KeepsANumbersOwnDigitsAndRefusesWhatItCannotStoreAsWritten) {
  const struct {
    const char* number;
  } kept[] = {{"12345678901234567890"}, {"1e400"}, {"-0.50"}, {"13800138000"}, {"1E+2"}, {"-0"}};
  for (const auto& k : kept) {
    SCOPED_TRACE(k.number);
    std::string said;
    ASSERT_EQ(append(std::string("[") + k.number + "]\n", &said), 0) << said;
    EXPECT_NE(exported().find(std::string("\"姓名\":\"") + k.number + "\""), std::string::npos) << exported();
    ASSERT_EQ(run(kJet + " delete " + db + " inr 0" + kPassword + " 2>&1", &said), 0) << said;
  }
  const struct {
    const char* what;
    std::string line;
    const char* reason;
  } refused[] = {
      {"a lone high surrogate", R"(["\ud800"])", "surrogate"},
      {"a lone low surrogate", R"(["x\udc00"])", "surrogate"},
      {"a high surrogate before another character", R"(["\ud800\u0041"])", "surrogate"},
      {"a column given twice", R"({"姓名": "甲", "城市": "x", "姓名": "乙"})", "twice"},
      {"a leading zero", "[0123]", "number"},
      {"a point without digits after it", "[1.]", "number"},
      {"a point without digits before it", "[.5]", "value"},
      {"a plus sign", "[+1]", "value"},
      {"an exponent without digits", "[1e]", "number"},
      {"a hexadecimal number", "[0x10]", "number"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::string said;
    EXPECT_EQ(append("[\"first\"]\n" + c.line + "\n", &said), 2) << said;
    EXPECT_NE(said.find("line 2:"), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(exported(), "");
  }
}

// Windows editors start UTF-8 files with a byte order mark: it is no part
// of the first row.
TEST_F(JetAppend, AcceptsAByteOrderMarkBeforeTheFirstLine) {
  std::string said;
  ASSERT_EQ(append("\xEF\xBB\xBF[\"甲\"]\n[\"乙\"]\n", &said), 0) << said;
  const std::string out = exported();
  EXPECT_NE(out.find("{\"姓名\":\"甲\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"姓名\":\"乙\""), std::string::npos) << out;
}

// Every command that writes to standard output fails, and says so, when
// its output cannot be written (a full disk, here /dev/full): a script
// must not take a cut export for a whole one.
TEST_F(JetAppend, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  std::string rows, said;
  for (int i = 0; i < 2000; ++i) rows += "[\"收件人" + std::to_string(i) + "\", \"深圳\"]\n";
  ASSERT_EQ(append(rows, &said), 0) << said;
  const std::string errors = dir.file("errors.txt");
  for (const std::string& command : {"export " + db + " inr", "tables " + db,
                                     "schema " + db, "check " + db, "repair " + db + " " + dir.file("out.mdb"),
                                     std::string("--help")}) {
    SCOPED_TRACE(command);
    const int status = run(kJet + " " + command + kPassword + " > /dev/full 2> " + errors);
    said = testfiles::readFile(errors);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("standard output"), std::string::npos) << said;
    std::filesystem::remove(dir.file("out.mdb"));
  }
}
