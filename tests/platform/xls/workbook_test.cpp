// Reading .xlsx workbooks and CSV/TXT lists through xls::Workbook, from
// files other programs wrote (openpyxl, Gnumeric's ssconvert, Python's csv
// module, zips laid out as Excel lays them out), checked against what we
// know they hold and, where it helps, against openpyxl and Python's csv
// module reading the same files.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "platform/xls/reader.h"
#include "platform/xls/workbook.h"
#include "tests/platform/xls/test_util.h"

using namespace xlstest;
using xls::Status;
using xls::TextEncoding;
using xls::Workbook;
using xls::WorkbookFormat;

namespace {

using Cells = std::vector<std::pair<std::size_t, std::size_t>>;

class WorkbookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::string out;
    int rc = run("/usr/bin/python3 " SOURCE_DIR "/tests/platform/xls/make_workbooks.py " + shellQuote(dir_->path()),
                 &out);
    ASSERT_EQ(rc, 0) << out;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string input(const std::string& name) { return dir_->file(name); }
  static TempDir* dir_;
};
TempDir* WorkbookTest::dir_ = nullptr;

// The rows python_rows.py prints.
Rows pythonRows(const std::string& arguments) {
  std::string out;
  // Its warnings (a workbook without a default style) are no rows.
  int rc = run("(/usr/bin/python3 " SOURCE_DIR "/tests/platform/xls/python_rows.py " + arguments + " 2>/dev/null)",
               &out);
  EXPECT_EQ(rc, 0) << out;
  Rows rows;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\x1e', at);
    if (end == std::string::npos) break;
    std::vector<std::string> row;
    std::string line = out.substr(at, end - at);
    std::size_t from = 0;
    for (;;) {
      std::size_t sep = line.find('\x1f', from);
      row.push_back(line.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
      if (sep == std::string::npos) break;
      from = sep + 1;
    }
    rows.push_back(std::move(row));
    at = end + 1;
  }
  return rows;
}

Rows readRows(const Workbook& book, const std::string& sheet) {
  auto s = book.readSheet(sheet);
  EXPECT_TRUE(s.ok()) << s.status().message();
  return s.ok() ? s->toRows() : Rows{};
}

struct SheetCase {
  const char* file;
  const char* sheet;
  Rows rows;
  Cells rounded;
};

TEST_F(WorkbookTest, ReadsEveryKindOfXlsxCellAsTheTextShown) {
  const SheetCase cases[] = {
      {"orders.xlsx",
       "订单",
       {{"订单号", "姓名", "手机", "数量", "单价", "日期", "时刻", "时间", "已付", "备注"},
        {"547971358919361000", "张三", "13800138000", "3", "0.5", "2024-03-05", "2023-12-31 23:59:58", "08:30:00",
         "TRUE", "请在工作日送达"},
        {"547971358919361000", "李四", "0571-88886666", "-5", "3.14", "", "", "", "FALSE", "#N/A"},
        {"", "", "", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", "", "", ""},
        {"", "隔行", "", "", "", "", "", "", "", ""}},
       {{1, 0}, {2, 0}}},
      // The merged title keeps its text in its first cell.
      {"orders.xlsx", "Summary", {{"三月订单汇总", "", ""}, {"城市", "件数", "金额"}, {"杭州", "12", "345.6"}}, {}},
      {"gnumeric.xlsx",
       "gnumeric.csv",
       {{"姓名", "手机", "数量", "日期", "地址"},
        {"王五", "13800138000", "7", "2024-03-05", "浙江省杭州市西湖区文三路1号"},
        {"赵六", "13912345678", "0.25", "2023-12-31", "广东省深圳市南山区, 科技园"}},
       {}},
      // Shared strings with rich text runs (and a phonetic guide left out),
      // an inline string, a formula's text, a truth value, an error; a
      // custom date format with Chinese in quotes, one with a colour that
      // is no date; the 1904 date system; rows and cells without an
      // address; an integer of 18 digits written out whole.
      {"excel_like.xlsx",
       "Sheet1",
       {{"姓名", "内联", "姓名!", "TRUE", "#DIV/0!"},
        {"张三 ", "547971358919361000", "1904-01-01", "2.5", "1904-01-02 12:00:00"},
        {"a&b <c>", "13800138000", "", "", "2027-03-16"},
        {"1E-07", "547971358919361024", "-12.5", "", ""}},
       {{1, 1}}},
      // A hidden cell of a merged range stays empty, whatever the writer
      // left in it; cells out of order land in their place.
      {"merged.xlsx", "Sheet1", {{"标题", "", ""}, {"", "", ""}, {"2", "", "1"}}, {}},
  };
  for (const SheetCase& c : cases) {
    auto book = Workbook::open(input(c.file));
    ASSERT_TRUE(book.ok()) << c.file << ": " << book.status().message();
    EXPECT_EQ(book->format(), WorkbookFormat::kXlsx) << c.file;
    auto sheet = book->readSheet(c.sheet);
    ASSERT_TRUE(sheet.ok()) << c.file << ": " << sheet.status().message();
    EXPECT_EQ(sheet->toRows(), c.rows) << c.file << " " << c.sheet;
    EXPECT_EQ(sheet->roundedNumbers(), c.rounded) << c.file << " " << c.sheet;
  }
}

TEST_F(WorkbookTest, ListsSheetsInTabOrderAndFindsThemIgnoringLatinCase) {
  auto book = Workbook::open(input("orders.xlsx"));
  ASSERT_TRUE(book.ok()) << book.status().message();
  EXPECT_EQ(book->sheetNames(), (std::vector<std::string>{"说明", "订单", "Summary"}));
  EXPECT_EQ(readRows(*book, "说明"), (Rows{{"这一页不是订单"}}));
  auto byIndex = book->readSheet(2);
  ASSERT_TRUE(byIndex.ok()) << byIndex.status().message();
  EXPECT_EQ(byIndex->toRows(), readRows(*book, "summary"));
  auto missing = book->readSheet("Sheet1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().code(), Status::Code::kNotFound);
  EXPECT_NE(missing.status().message().find("\"说明\", \"订单\", \"Summary\""), std::string::npos)
      << missing.status().message();
  EXPECT_EQ(book->readSheet(3).status().code(), Status::Code::kNotFound);
}

// openpyxl reads the same cells: text and numbers alike, dates as dates.
TEST_F(WorkbookTest, AgreesWithOpenpyxl) {
  const std::pair<const char*, const char*> cases[] = {
      {"gnumeric.xlsx", "gnumeric.csv"}, {"orders.xlsx", "Summary"}, {"excel_like.xlsx", "Sheet1"}};
  for (const auto& [file, sheet] : cases) {
    auto book = Workbook::open(input(file));
    ASSERT_TRUE(book.ok()) << book.status().message();
    Rows theirs = pythonRows(shellQuote(input(file)) + " " + shellQuote(sheet));
    Rows ours = readRows(*book, sheet);
    ASSERT_EQ(ours.size(), theirs.size()) << file;
    for (std::size_t r = 0; r < ours.size(); ++r)
      for (std::size_t c = 0; c < ours[r].size(); ++c) {
        std::string want = c < theirs[r].size() ? theirs[r][c] : "";
        // openpyxl knows no 1904 dates or rounded numbers, shows a
        // formula rather than its result, and rich text, fractions and
        // exponents its own way: only what it shows as plainly as we do
        // is compared.
        if (std::string(file) == "excel_like.xlsx" && (r == 1 || r == 3 || c == 4 || (r == 0 && c == 2))) continue;
        EXPECT_EQ(ours[r][c], want) << file << " row " << r << " column " << c;
      }
  }
}

struct TextCase {
  const char* file;
  TextEncoding encoding;
  char separator;
  const char* pythonArguments;  // encoding and separator for python_rows.py
};

const Rows kListRows = {{"姓名", "手机", "地址", "备注"},
                        {"张三", "13800138000", "浙江省杭州市西湖区文三路1号", "请在工作日送达"},
                        {"李四", "0571-88886666", "广东省深圳市南山区, 科技园", "他说\"快点\""},
                        {"王五", "13912345678", "第一行\n第二行", ""}};

TEST_F(WorkbookTest, ReadsTextListsInTheirEncodingAndSeparator) {
  const TextCase cases[] = {
      {"gbk.csv", TextEncoding::kGb18030, ',', "gbk comma"},
      {"bom.csv", TextEncoding::kUtf8, ',', "utf-8-sig comma"},
      {"tabs.txt", TextEncoding::kUtf8, '\t', "utf-8 tab"},
      {"semicolons.csv", TextEncoding::kGb18030, ';', "gbk semicolon"},
  };
  for (const TextCase& c : cases) {
    auto book = Workbook::open(input(c.file));
    ASSERT_TRUE(book.ok()) << c.file << ": " << book.status().message();
    EXPECT_EQ(book->format(), WorkbookFormat::kText);
    EXPECT_EQ(book->encoding(), c.encoding) << c.file;
    EXPECT_EQ(book->separator(), c.separator) << c.file;
    std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
    EXPECT_EQ(book->sheetNames(), (std::vector<std::string>{stem}));
    Rows ours = readRows(*book, stem);
    EXPECT_EQ(ours, kListRows) << c.file;
    EXPECT_EQ(ours, pythonRows(shellQuote(input(c.file)) + " " + c.pythonArguments)) << c.file;
  }
}

// Thousands of rows of fields of every length, with separators, quotes and
// line breaks inside, split exactly as Python's csv module splits them.
TEST_F(WorkbookTest, SplitsAsPythonsCsvModuleDoes) {
  auto book = Workbook::open(input("random.csv"));
  ASSERT_TRUE(book.ok()) << book.status().message();
  EXPECT_EQ(book->encoding(), TextEncoding::kGb18030);
  EXPECT_EQ(book->separator(), ',');
  Rows ours = readRows(*book, "random");
  Rows theirs = pythonRows(shellQuote(input("random.csv")) + " gbk comma");
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t r = 0; r < ours.size(); ++r) {
    theirs[r].resize(ours[r].size());  // we pad short rows; Python does not
    ASSERT_EQ(ours[r], theirs[r]) << "row " << r;
  }
}

TEST_F(WorkbookTest, ReadsGb18030BeyondGbk) {
  auto book = Workbook::open(input("gb18030.csv"));
  ASSERT_TRUE(book.ok()) << book.status().message();
  EXPECT_EQ(book->encoding(), TextEncoding::kGb18030);
  const Rows expected = {{"名称", "符号"}, {"表情", "😀"}, {"欧元", "€"}, {"生僻字", "𠀀"}, {"注音", "ㄅ"}};
  EXPECT_EQ(readRows(*book, "gb18030"), expected);
  EXPECT_EQ(pythonRows(shellQuote(input("gb18030.csv")) + " gb18030 comma"), expected);
}

TEST_F(WorkbookTest, ReadsRaggedRowsQuotesAndEveryLineEnd) {
  auto book = Workbook::open(input("ragged.csv"));
  ASSERT_TRUE(book.ok()) << book.status().message();
  const Rows expected = {{"a", "b", "", ""},
                         {"1", "2", "3", "4,5"},
                         {"", "", "", ""},
                         {"x\"y", "", "", ""},
                         {"多\r\n行", "", "", ""}};
  EXPECT_EQ(readRows(*book, "ragged"), expected);
  // Python's csv module splits the same way; it leaves short rows short.
  Rows theirs = pythonRows(shellQuote(input("ragged.csv")) + " utf-8 comma");
  for (auto& row : theirs) row.resize(4);
  EXPECT_EQ(theirs, expected);
}

// A person who sees garbled text picks the other encoding; what was forced
// must show, not fail.
TEST_F(WorkbookTest, AForcedEncodingOrSeparatorWins) {
  xls::TextReading utf8;
  utf8.encoding = TextEncoding::kUtf8;
  auto wrong = Workbook::open(input("gbk.csv"), utf8);
  ASSERT_TRUE(wrong.ok()) << wrong.status().message();
  EXPECT_EQ(wrong->encoding(), TextEncoding::kUtf8);
  Rows garbled = readRows(*wrong, "gbk");
  ASSERT_FALSE(garbled.empty());
  EXPECT_NE(garbled, kListRows);
  EXPECT_NE(garbled[0][0].find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD where GBK was
  EXPECT_EQ(garbled[1][1], "13800138000");

  xls::TextReading gbk;
  gbk.encoding = TextEncoding::kGb18030;
  auto other = Workbook::open(input("tabs.txt"), gbk);
  ASSERT_TRUE(other.ok()) << other.status().message();
  Rows misread = readRows(*other, "tabs");
  ASSERT_EQ(misread.size(), kListRows.size());
  EXPECT_NE(misread[0][0], "姓名");

  xls::TextReading comma;
  comma.separator = ',';
  auto oneColumn = Workbook::open(input("tabs.txt"), comma);
  ASSERT_TRUE(oneColumn.ok());
  EXPECT_EQ(oneColumn->separator(), ',');
  EXPECT_EQ(readRows(*oneColumn, "tabs")[0][0], "姓名\t手机\t地址\t备注");
}

struct BadCase {
  const char* file;
  bool opens;  // the damage shows only when the sheet is read
  Status::Code code;
  const char* says;
};

TEST_F(WorkbookTest, RefusesDamagedAndHostileWorkbooksWithAClearMessage) {
  const BadCase cases[] = {
      {"truncated.xlsx", false, Status::Code::kInvalidFormat, "damaged"},
      {"not_a_workbook.xlsx", false, Status::Code::kInvalidFormat, "not an Excel workbook"},
      {"bad_xml.xlsx", true, Status::Code::kInvalidFormat, "line 1"},
      {"bad_reference.xlsx", true, Status::Code::kInvalidFormat, "XFE1"},
      {"far_corner.xlsx", true, Status::Code::kInvalidFormat, "too large"},
      {"entities.xlsx", true, Status::Code::kInvalidFormat, "document type"},
      {"bomb.xlsx", true, Status::Code::kInvalidFormat, "too large"},
      {"no such file.xlsx", false, Status::Code::kNotFound, "does not exist"},
  };
  for (const BadCase& c : cases) {
    auto book = Workbook::open(input(c.file));
    Status st = book.ok() ? Status::Ok() : book.status();
    if (book.ok()) {
      EXPECT_TRUE(c.opens) << c.file;
      auto sheet = book->readSheet(0);
      ASSERT_FALSE(sheet.ok()) << c.file;
      st = sheet.status();
    } else {
      EXPECT_FALSE(c.opens) << c.file << ": " << st.message();
    }
    EXPECT_EQ(st.code(), c.code) << c.file << ": " << st.message();
    EXPECT_NE(st.message().find(c.says), std::string::npos) << c.file << ": " << st.message();
  }
}

// An .xls holds every number as a double: an order number of 18 digits
// typed into a number cell is rounded in the file, and flagged.
TEST_F(WorkbookTest, FlagsTheRoundedNumbersOfAnXls) {
  auto book = Workbook::open(input("rounded.xls"));
  ASSERT_TRUE(book.ok()) << book.status().message();
  EXPECT_EQ(book->format(), WorkbookFormat::kXls);
  auto sheet = book->readSheet("Sheet1");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  EXPECT_EQ(sheet->toRows(), (Rows{{"订单号", "手机"}, {"547971358919361000", "13800138000"}, {"-1234567890123460000", ""}}));
  EXPECT_EQ(sheet->roundedNumbers(), (Cells{{1, 0}, {2, 0}}));
}

// What a file is is told by its bytes: an .xls under a .csv name is read
// as the workbook it is, a CSV under an .xlsx name as text.
TEST_F(WorkbookTest, TellsTheFormatByTheBytesNotTheName) {
  makeInputs(dir_->path());
  const std::string xls = input("xls-named.csv"), csv = input("csv-named.xlsx");
  ASSERT_EQ(run("cp " + shellQuote(input("customers.xls")) + " " + shellQuote(xls) + " && cp " +
                shellQuote(input("bom.csv")) + " " + shellQuote(csv)),
            0);
  auto book = Workbook::open(xls);
  ASSERT_TRUE(book.ok()) << book.status().message();
  EXPECT_EQ(book->format(), WorkbookFormat::kXls);
  EXPECT_EQ(book->sheetNames(), (std::vector<std::string>{"说明", "Sheet1", "Sheet2"}));
  auto sheet = book->readSheet("sheet1");
  ASSERT_TRUE(sheet.ok()) << sheet.status().message();
  EXPECT_EQ(sheet->cell(1, 1), "13800138000");
  EXPECT_TRUE(sheet->roundedNumbers().empty());

  auto text = Workbook::open(csv);
  ASSERT_TRUE(text.ok()) << text.status().message();
  EXPECT_EQ(text->format(), WorkbookFormat::kText);
  EXPECT_EQ(readRows(*text, "csv-named"), kListRows);
}

}  // namespace

// Bytes that are no text at all (a picture, a damaged download) are not
// read as a list in some encoding, nor called a text file: the shop hears
// the file is neither a workbook nor a text list.
TEST(WorkbookBytes, RandomBytesAreNeitherAWorkbookNorAText) {
  TempDir dir;
  std::mt19937 rng(27);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(16 + rng() % 8000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    // The first bytes as a text file could start: printable, so that only
    // what follows them tells.
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>('A' + rng() % 26);
    const std::string path = dir.file("orders" + std::to_string(round) + (round % 2 ? ".xls" : ".csv"));
    writeFile(path, bytes);
    auto book = Workbook::open(path);
    ASSERT_FALSE(book.ok()) << "read as " << (book->format() == WorkbookFormat::kText ? "text" : "a workbook");
    EXPECT_EQ(book.status().code(), Status::Code::kInvalidFormat);
    EXPECT_NE(book.status().message().find("neither a workbook"), std::string::npos) << book.status().message();
    auto sheet = xls::readSheet(path, "Sheet1");
    ASSERT_FALSE(sheet.ok());
    EXPECT_EQ(sheet.status().message().find("text file"), std::string::npos) << sheet.status().message();
  }
}
