#include "records/jetfile/Conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "records/core/Schema.h"
#include "records/jetfile/JetSchema.h"

namespace waybill {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRemarkColumn = "备注";

std::string join(const std::vector<std::string>& parts, const char* between) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : between) + p;
  return s;
}

// Currency as a shop writes an amount: at least two decimals ("12.50"),
// the other two only when they are not zero.
std::string currencyText(int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  const uint64_t a = negative ? uint64_t(0) - uint64_t(tenThousandths) : uint64_t(tenThousandths);
  std::string frac = std::to_string(a % 10000);
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
  return (negative ? "-" : "") + std::to_string(a / 10000) + "." + frac;
}

// A date as Access shows it in a Chinese Windows: "2024-03-09", with
// " 14:30:00" when it has a time of day; a time alone (day 0) as the time.
// Days count from 1899-12-30; before it the day is negative and the time
// still runs forward from midnight, as Jet stores it.
std::string dateText(double serial) {
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return {};
  double day = std::trunc(serial);
  long long seconds = std::llround(std::fabs(serial - day) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += serial < 0 ? -1 : 1;
  }
  using namespace std::chrono;
  const year_month_day ymd{sys_days{year{1899} / December / 30} + days{(long long)day}};
  char buf[40];
  const int h = int(seconds / 3600), m = int(seconds / 60 % 60), s = int(seconds % 60);
  if (day == 0 && seconds != 0) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  } else if (seconds == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), h, m, s);
  }
  return buf;
}

// The shortest digits that read back as the same number, never with an
// exponent: a Single by its own precision, so 0.1 stays "0.1".
std::string numberText(double d, bool single) {
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d < 0 ? "-∞" : "∞");
  char buf[400];
  auto r = single ? std::to_chars(buf, buf + sizeof buf, float(d), std::chars_format::fixed)
                  : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

bool typed(jet::ColumnType t) { return t != jet::ColumnType::kBinary && t != jet::ColumnType::kOle; }

jet::Result<std::unique_ptr<jet::Database>> openSource(const std::string& in, const std::string* password) {
  const jet::OpenOptions readOnly{.readOnly = true};
  if (password) return jet::Database::open(in, *password, readOnly);
  auto db = jet::Database::open(in, kDatabasePassword, readOnly);
  // A file saved by Access without a password has none; one with another
  // password stays refused with the first reason.
  if (!db.ok() && db.status().code() == jet::Status::Code::kPermissionDenied) {
    auto plain = jet::Database::open(in, "", readOnly);
    if (plain.ok()) return plain;
  }
  return db;
}

struct TableRowsToWrite {
  std::string name;
  std::vector<std::vector<jet::Value>> rows;
};

// The rows of one program table of `db` in the program's columns, with
// what became of the columns that are not the program's.
jet::Result<TableRowsToWrite> readAsProgramRows(jet::Database& db, const ProgramTable& p, ConversionReport::Table& said) {
  JET_ASSIGN_OR_RETURN(jet::TableDef def, db.table(p.name));
  JET_ASSIGN_OR_RETURN(std::vector<jet::StoredRow> stored, db.selectAll(p.name));
  said.name = p.name;

  std::vector<int> from;
  for (const std::string& c : p.columns) from.push_back(def.find(c));
  // Each of the three tables has 备注, the one column a user writes anything into.
  const size_t remark = size_t(std::find(p.columns.begin(), p.columns.end(), kRemarkColumn) - p.columns.begin());
  std::vector<size_t> extras;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const jet::Column& c = def.columns[i];
    const bool program = std::find(p.columns.begin(), p.columns.end(), c.name) != p.columns.end();
    using Why = ConversionReport::Table::Left::Why;
    // A counter only numbered the rows, which keep their order anyway.
    if (!program && c.autoNumber()) said.notKept.push_back({c.name, Why::kCounter});
    else if (!typed(c.type)) said.notKept.push_back({c.name, Why::kNoText});
    else if (!program) {
      said.intoRemark.push_back(c.name);
      extras.push_back(i);
    }
  }

  TableRowsToWrite out{p.name, {}};
  out.rows.reserve(stored.size());
  for (const jet::StoredRow& r : stored) {
    std::vector<jet::Value> row(p.columns.size(), jet::Value::text(""));
    for (size_t i = 0; i < from.size(); ++i) {
      if (from[i] < 0 || size_t(from[i]) >= r.values.size()) continue;
      if (auto t = typedText(r.values[size_t(from[i])], def.columns[size_t(from[i])].type)) row[i].s = std::move(*t);
    }
    for (size_t i : extras) {
      if (i >= r.values.size()) continue;
      auto t = typedText(r.values[i], def.columns[i].type);
      if (!t || t->empty()) continue;
      std::string& into = row[remark].s;
      into += (into.empty() ? "" : "；") + def.columns[i].name + "：" + *t;
    }
    out.rows.push_back(std::move(row));
  }
  said.rows = out.rows.size();
  return out;
}

// Writes `tables` as a new file at `temp` and proves it: sound, and each
// table holding as many rows as was read.
jet::Status writeAndCheck(const std::string& temp, const std::vector<TableRowsToWrite>& tables) {
  JET_RETURN_IF_ERROR(jet::Database::create(temp, kDatabasePassword, databaseSchema()));
  {
    JET_ASSIGN_OR_RETURN(std::unique_ptr<jet::Database> db, jet::Database::open(temp, kDatabasePassword));
    JET_RETURN_IF_ERROR(db->begin());
    for (const TableRowsToWrite& t : tables)
      for (const auto& row : t.rows)
        if (auto id = db->append(t.name, row); !id.ok()) {
          db->rollback();
          return id.status();
        }
    if (jet::Status s = db->commit(); !s.ok()) {
      db->rollback();
      return s;
    }
  }
  JET_ASSIGN_OR_RETURN(std::unique_ptr<jet::Database> db,
                       jet::Database::open(temp, kDatabasePassword, {.readOnly = true}));
  JET_ASSIGN_OR_RETURN(std::vector<std::string> problems, db->check());
  if (!problems.empty()) return jet::Status::Corruption("the converted file is not sound: " + problems.front());
  for (const TableRowsToWrite& t : tables) {
    JET_ASSIGN_OR_RETURN(jet::TextSnapshot written, db->selectAllText(t.name));
    if (written.rows() != t.rows.size())
      return jet::Status::Corruption("the converted table " + t.name + " holds " + std::to_string(written.rows()) +
                                     " rows instead of " + std::to_string(t.rows.size()));
  }
  return jet::Status::Ok();
}

// Makes the name `temp` also `out`, never replacing a file there, and lets
// go of `temp`; the folder is synced so the new name outlives a power cut.
jet::Status publishAs(const std::string& temp, const std::string& out) {
  std::error_code e;
  fs::create_hard_link(temp, out, e);
  if (e) return jet::Status::IOError("cannot write " + out + ": " + e.message());
  fs::remove(temp, e);
  const std::string folder = fs::path(out).parent_path().empty() ? "." : fs::path(out).parent_path().string();
  if (int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return jet::Status::Ok();
}

}  // namespace

FormVerdict fileForm(jet::Database& db) {
  std::string why = schemaMismatch(db);
  if (why.empty()) return {FileForm::kOurs, {}};
  for (const ProgramTable& t : programTables())
    if (!db.table(t.name).ok()) return {FileForm::kNotOurs, why};
  return {FileForm::kConvertible, why};
}

jet::Result<FormVerdict> fileFormAt(const std::string& path) {
  JET_ASSIGN_OR_RETURN(std::unique_ptr<jet::Database> db,
                       jet::Database::open(path, kDatabasePassword, {.readOnly = true}));
  return fileForm(*db);
}

std::optional<std::string> typedText(const jet::Value& v, jet::ColumnType type) {
  using Kind = jet::Value::Kind;
  switch (v.kind) {
    case Kind::kNull: return std::string();
    case Kind::kBool: return std::string(v.b ? "是" : "否");
    case Kind::kInt: return std::to_string(v.i);
    case Kind::kFloat: return numberText(v.d, type == jet::ColumnType::kFloat);
    case Kind::kCurrency: return currencyText(v.i);
    case Kind::kDateTime: return dateText(v.d);
    case Kind::kBinary: return std::nullopt;
    default: return v.s;  // text, a GUID in braces, a decimal's digits
  }
}

std::vector<std::string> ConversionReport::lines() const {
  std::vector<std::string> out;
  for (const Table& t : tables) {
    std::string line = t.name + ": " + std::to_string(t.rows) + " rows";
    if (!t.intoRemark.empty()) line += "; kept in 备注: " + join(t.intoRemark, ", ");
    std::vector<std::string> left;
    for (const Table::Left& l : t.notKept)
      left.push_back(l.column + (l.why == Table::Left::Why::kCounter ? " (a counter: it only numbered the rows)"
                                                                     : " (binary values have no text)"));
    if (!left.empty()) line += "; not kept: " + join(left, ", ");
    out.push_back(line);
  }
  if (!otherTables.empty()) out.push_back("not carried over (not the program's tables): " + join(otherTables, ", "));
  return out;
}

std::string firstFreeName(const std::string& base) {
  std::string name = base;
  std::error_code e;
  for (int n = 2; fs::exists(fs::symlink_status(name, e)); ++n) name = base + "-" + std::to_string(n);
  return name;
}

jet::Result<ConversionReport> convertDatabase(const std::string& in, const std::string& out,
                                              const std::string* password) {
  std::error_code e;
  if (fs::exists(fs::symlink_status(out, e))) return jet::Status::InvalidArgument(out + " already exists");
  ConversionReport report;
  std::vector<TableRowsToWrite> tables;
  {
    JET_ASSIGN_OR_RETURN(std::unique_ptr<jet::Database> src, openSource(in, password));
    const FormVerdict verdict = fileForm(*src);
    if (verdict.form == FileForm::kNotOurs)
      return jet::Status::NotSupported(in + " is not a database of this program: " + verdict.why);
    JET_ASSIGN_OR_RETURN(std::vector<std::string> names, src->tableNames());
    for (const std::string& n : names) {
      bool program = false;
      for (const ProgramTable& p : programTables()) program = program || p.name == n;
      if (!program) report.otherTables.push_back(n);
    }
    for (const ProgramTable& p : programTables()) {
      ConversionReport::Table said;
      JET_ASSIGN_OR_RETURN(TableRowsToWrite rows, readAsProgramRows(*src, p, said));
      tables.push_back(std::move(rows));
      report.tables.push_back(std::move(said));
    }
  }
  // Written under a name of its own beside `out`; one a conversion that
  // died left there is ours to remove.
  const std::string temp = out + ".converting";
  fs::remove(temp, e);
  jet::Status s = writeAndCheck(temp, tables);
  if (s.ok()) s = publishAs(temp, out);
  if (!s.ok()) {
    fs::remove(temp, e);
    return s;
  }
  return report;
}

jet::Result<InPlaceConversion> convertInPlace(const std::string& path, const std::string& date) {
  InPlaceConversion done;
  const std::string converted = path + ".converted";
  std::error_code e;
  fs::remove(converted, e);  // what a conversion that died left
  JET_ASSIGN_OR_RETURN(done.report, convertDatabase(path, converted));
  auto fail = [&](const jet::Status& s) {
    fs::remove(converted, e);
    return s;
  };

  // The original is kept under its new name before data.mdb changes: a
  // second name of the same file costs nothing and leaves its bytes as
  // they are; a copy where links cannot be made.  Neither replaces a file.
  done.originalKeptAs = firstFreeName(path + ".orig-" + date);
  fs::create_hard_link(path, done.originalKeptAs, e);
  if (e) {
    e.clear();
    fs::copy_file(path, done.originalKeptAs, fs::copy_options::none, e);
  }
  if (e) return fail(jet::Status::IOError("the original could not be kept as " + done.originalKeptAs + ": " + e.message()));

  jet::Status s;
  {
    auto fresh = jet::Database::open(converted, kDatabasePassword, {.readOnly = true});
    s = fresh.ok() ? (*fresh)->replaceFileAt(path) : fresh.status();
  }
  if (!s.ok()) {
    fs::remove(done.originalKeptAs, e);
    return fail(s);
  }
  fs::remove(converted, e);
  return done;
}

}  // namespace waybill
