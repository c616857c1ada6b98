// jet: looks into and changes Jet 4 (Access 2000-2003) database files.
//
// For tests, for users moving their data, and for checks from outside.
// Every subcommand takes --password P; options may stand anywhere.  Errors
// go to stderr with exit status 2 (1 for `check` finding damage).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "platform/fs/standard_output.h"
#include "platform/jet/database.h"
#include "records/jetfile/Conversion.h"
#include "records/jetfile/JetSchema.h"
#include "tools/json.h"

namespace {

// Runs one jet subcommand per invocation: main calls runCommand, which first pulls --password and
// --help out of the arguments, then handles create, repair and convert, which open their files
// themselves. The remaining commands open FILE first. Rows travel as JSON Lines: export builds
// each line with appendValue and isoDate, while append and update go through jsonl::parse and then
// toValues. Append, update and delete work between db.begin and db.commit. Once the command
// returns, main checks that standard output was really written, so a lost write turns the run into
// a failure with status 2.
const char kUsage[] =
    "usage: jet COMMAND [--password P] ARGS...\n"
    "\n"
    "  tables FILE                 the user tables, one name a line\n"
    "  schema FILE [TABLE]         the columns of every (or one) table\n"
    "  export FILE TABLE           the rows as JSON Lines, in storage order\n"
    "  create FILE                 a new empty database of the program's schema\n"
    "  append FILE TABLE           JSON Lines rows from stdin, in one transaction\n"
    "  update FILE TABLE N JSON    replace the row at 0-based position N\n"
    "  delete FILE TABLE N...      delete the rows at positions N (one transaction)\n"
    "  check FILE                  walk every structure; exit 1 on damage\n"
    "  repair DAMAGED OUT          save every row still readable into a new file OUT;\n"
    "                              exit 1 when something could not be saved\n"
    "  convert IN OUT              a database another program made, its three tables\n"
    "                              written into a new file OUT of the program's form\n"
    "\n"
    "Rows are JSON objects keyed by column name, or arrays in column order, in\n"
    "UTF-8.  A number for a text column is stored as written, digit for digit.  A\n"
    "line that would be stored as something else (text that is not UTF-8, half a\n"
    "surrogate pair, a column named twice) is refused, and with it the whole append.\n"
    "Dates are written as \"yyyy-mm-ddThh:mm:ss\", binary values in base64.\n";

// Prints "jet: " and the message on stderr and returns 2, so each error path can end with a single
// `return fail(...)`.
int fail(const std::string& message) {
  std::cerr << "jet: " << message << "\n";
  return 2;
}

// Turns a Jet day count into "yyyy-mm-ddThh:mm:ss". For example, 1.5 gives 1899-12-31T12:00:00,
// and -1.25 gives whole -1 with fraction 0.25, so 1899-12-29T06:00:00.
std::string isoDate(double days) {
  // Days since 1899-12-30; the fraction is the time of day, whose sign
  // Access keeps positive before the epoch.
  double whole = std::trunc(days);
  double frac = std::fabs(days - whole);
  long long seconds = std::llround(frac * 86400.0);
  // A fraction that rounds up to a full day would print 24:00:00. Instead, the day moves one
  // further from zero and the time becomes 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += days < 0 ? -1 : 1;
  }
  // Subtracting 25569 moves the count from 1899-12-30 to 1970-01-01, and adding 719468 counts from
  // 0000-03-01. Day 0 thus becomes z = 693899.
  long long z = (long long)whole - 25569 + 719468;
  // This is floor division into 400-year eras of 146097 days, and it stays correct for negative z.
  // It leaves doe in 0..146096 and yoe in 0..399.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = (long long)yoe + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March, so the leap day falls last. mp 0..9 are March to December, and
  // mp 10..11 are January and February of the following calendar year, hence the ++y.
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, m, d, seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

// Writes one value as JSON text. Non-finite doubles become null. Currency and numeric values go
// out unquoted as their own text. Dates, binary data (as base64), text and GUIDs go out as JSON
// strings.
void appendValue(std::string& out, const jet::Value& v) {
  using K = jet::Value::Kind;
  switch (v.kind) {
    case K::kNull: out += "null"; break;
    case K::kBool: out += v.b ? "true" : "false"; break;
    case K::kInt: out += std::to_string(v.i); break;
    case K::kFloat: {
      if (!std::isfinite(v.d)) {
        out += "null";
        break;
      }
      char buf[40];
      // Uses the fewest significant digits, from 6 to 17, that read back as the same double. For
      // example, 0.1 stops at "0.1", and a value that needs all digits stops at 17.
      for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v.d);
        if (std::strtod(buf, nullptr) == v.d) break;
      }
      out += buf;
      break;
    }
    case K::kCurrency:
    case K::kNumeric: out += v.asText(); break;
    case K::kDateTime: jsonl::appendString(out, isoDate(v.d)); break;
    case K::kBinary: jsonl::appendString(out, jsonl::base64(v.s)); break;
    case K::kText:
    case K::kGuid: jsonl::appendString(out, v.s); break;
  }
}

// Turns a parsed JSON line into values in the table's column order.
bool toValues(const jet::TableDef& t, const jsonl::Record& r, std::vector<jet::Value>& out, std::string& error) {
  // Every column starts out null, so a column an object does not name, or one past the end of a
  // short array, stays null.
  out.assign(t.columns.size(), jet::Value::null());
  auto convert = [&](const jet::Column& c, const jsonl::Scalar& s, jet::Value& v) {
    using K = jsonl::Scalar::Kind;
    // A number bound for text is stored as it was written, every digit
    // and the exponent as they stand: not as a double would print it.
    const bool text = c.type == jet::ColumnType::kText || c.type == jet::ColumnType::kMemo;
    switch (s.kind) {
      case K::kNull: v = jet::Value::null(); return true;
      case K::kBool: v = jet::Value::boolean(s.b); return true;
      // For a text or memo column, the number's own written digits (s.s) are stored as text.
      // "1e400" and "-0" therefore keep their spelling, where a double would overflow or lose the
      // sign form.
      case K::kInt: v = text ? jet::Value::text(s.s) : jet::Value::integer(s.i); return true;
      case K::kReal:
        if (text) {
          v = jet::Value::text(s.s);
          return true;
        }
        // For a non-text column, a real that did not fit a double (for example 1e400) is refused
        // with the number as written.
        if (!std::isfinite(s.d)) {
          error = "column " + c.name + " cannot hold the number " + s.s;
          return false;
        }
        v = jet::Value::real(s.d);
        return true;
      case K::kString:
        // Strings bound for binary or OLE columns must be base64 and are stored as the decoded
        // bytes. Strings for every other type are stored as text.
        if (c.type == jet::ColumnType::kBinary || c.type == jet::ColumnType::kOle) {
          std::string bytes;
          if (!jsonl::unbase64(s.s, bytes)) {
            error = "column " + c.name + " takes base64 text";
            return false;
          }
          v = jet::Value::binary(bytes);
        } else {
          v = jet::Value::text(s.s);
        }
        return true;
    }
    return false;
  };
  // An array fills columns by position. More values than columns is refused, and fewer leaves the
  // trailing columns null.
  if (r.isArray) {
    if (r.members.size() > t.columns.size()) {
      error = "the row has more values than the table has columns";
      return false;
    }
    for (size_t k = 0; k < r.members.size(); ++k)
      if (!convert(t.columns[k], r.members[k].second, out[k])) return false;
    return true;
  }
  // An object fills columns by name. A name the table lacks refuses the whole line.
  for (auto& [name, s] : r.members) {
    int k = t.find(name);
    if (k < 0) {
      error = "table " + t.name + " has no column " + name;
      return false;
    }
    if (!convert(t.columns[size_t(k)], s, out[size_t(k)])) return false;
  }
  return true;
}

// The row ids of a table in storage order.
jet::Result<std::vector<jet::RowId>> rowIds(jet::Database& db, const std::string& table) {
  std::vector<jet::RowId> ids;
  jet::Status s = db.scan(table, [&](const jet::RowId& id, std::vector<jet::Value>&) {
    ids.push_back(id);
    return true;
  });
  if (!s.ok()) return s;
  return ids;
}

bool parseIndex(const std::string& s, size_t& n) {
  // Accepts digits only, at most 9 of them, so stoul cannot overflow. "", "-1" and "1e3" are
  // refused, and "007" becomes 7.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return false;
  n = std::stoul(s);
  return true;
}

}  // namespace

// Options may stand anywhere among the arguments. --help prints the usage to stdout and returns 0
// before any command runs.
int runCommand(int argc, char** argv) {
  std::vector<std::string> args;
  std::string password;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--password" || a == "-p") {
      // Covers "--password" given as the last argument with no value after it.
      if (i + 1 >= argc) return fail("--password needs a value");
      password = argv[++i];
    } else if (a.rfind("--password=", 0) == 0) {
      // 11 is the length of "--password=", so "--password=abc" yields "abc".
      password = a.substr(11);
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      args.push_back(a);
    }
  }
  // With no command at all, the usage goes to stderr as an error.
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string cmd = args[0];
  auto need = [&](size_t n) { return args.size() >= n + 1; };

  if (cmd == "create") {
    if (args.size() != 2) return fail("usage: jet create FILE [--password P]");
    // Without --password, the new file gets the program's own database password.
    std::string pw = password.empty() ? waybill::kDatabasePassword : password;
    jet::Status s = jet::Database::create(args[1], pw, waybill::databaseSchema());
    if (!s.ok()) return fail(s.message());
    return 0;
  }

  if (cmd == "repair") {
    if (args.size() != 3) return fail("usage: jet repair DAMAGED OUT [--password P]");
    auto report = jet::Database::repair(args[1], password, args[2]);
    if (!report.ok()) return fail(report.status().message());
    // Exit 1 means something was lost, either a problem reported for the file or any table with
    // lost rows. Exit 0 means every row was saved.
    bool lost = !report->problems.empty();
    for (const std::string& p : report->problems) std::cout << p << "\n";
    for (const auto& t : report->tables) {
      std::cout << t.name << ": " << t.saved << " rows saved\n";
      for (const std::string& l : t.lost) std::cout << "  " << l << "\n";
      lost = lost || !t.lost.empty();
    }
    return lost ? 1 : 0;
  }

  if (cmd == "convert") {
    if (args.size() != 3) return fail("usage: jet convert IN OUT [--password P]");
    // Without --password the file is read with the program's password, or
    // none when it has none, as the program takes one in.
    auto report = waybill::convertDatabase(args[1], args[2], password.empty() ? nullptr : &password);
    if (!report.ok()) return fail(report.status().message());
    for (const std::string& line : report->lines()) std::cout << line << "\n";
    return 0;
  }

  // Only these commands open FILE here. A name outside the list is refused before anything is
  // opened.
  static const char* known[] = {"tables", "schema", "export", "append", "update", "delete", "check"};
  if (std::find(std::begin(known), std::end(known), cmd) == std::end(known)) return fail("unknown command " + cmd);
  if (!need(1)) return fail("usage: jet " + cmd + " FILE ...");
  jet::OpenOptions options;
  // Commands that only read open the file read-only.
  options.readOnly = cmd == "tables" || cmd == "schema" || cmd == "export" || cmd == "check";
  auto opened = jet::Database::open(args[1], password, options);
  if (!opened.ok()) return fail(opened.status().message());
  jet::Database& db = **opened;

  if (cmd == "tables") {
    auto names = db.tableNames();
    if (!names.ok()) return fail(names.status().message());
    for (auto& n : *names) std::cout << n << "\n";
    return 0;
  }
  if (cmd == "schema") {
    std::vector<std::string> names;
    if (need(2)) {
      names.push_back(args[2]);
    } else {
      auto all = db.tableNames();
      if (!all.ok()) return fail(all.status().message());
      names = *all;
    }
    for (auto& n : names) {
      auto t = db.table(n);
      if (!t.ok()) return fail(t.status().message());
      std::cout << "TABLE " << t->name << " (" << t->rowCount << " rows)\n";
      for (auto& c : t->columns) {
        std::cout << "  " << c.name << "  " << jet::columnTypeName(c.type);
        // The printed length is half the column's stored length.
        if (c.type == jet::ColumnType::kText) std::cout << "(" << c.length / 2 << ")";
        if (c.autoNumber()) std::cout << " autonumber";
        std::cout << "\n";
      }
      for (auto& ix : t->indexes) {
        std::cout << "  INDEX " << ix.name << " (";
        // Index columns are given as column numbers and are printed by name when a column has that
        // number, otherwise as the number itself.
        for (size_t k = 0; k < ix.columns.size(); ++k) {
          std::string cn = std::to_string(ix.columns[k]);
          for (auto& c : t->columns)
            if (c.number == ix.columns[k]) cn = c.name;
          std::cout << (k ? ", " : "") << cn;
        }
        // Index type 1 is printed as primary key, and bit 0 of the flags as unique.
        std::cout << ")" << (ix.type == 1 ? " primary key" : "") << (ix.flags & 1 ? " unique" : "") << "\n";
      }
    }
    return 0;
  }
  if (cmd == "export") {
    if (args.size() != 3) return fail("usage: jet export FILE TABLE");
    auto t = db.table(args[2]);
    if (!t.ok()) return fail(t.status().message());
    std::string line;
    // Each row is written at once. A short fwrite makes the callback return false, which stops the
    // scan early.
    jet::Status s = db.scan(args[2], [&](const jet::RowId&, std::vector<jet::Value>& v) {
      line.clear();
      line += '{';
      for (size_t k = 0; k < v.size(); ++k) {
        if (k) line += ',';
        jsonl::appendString(line, t->columns[k].name);
        line += ':';
        appendValue(line, v[k]);
      }
      line += "}\n";
      // A full disk ends the export at once; main says so.
      return std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    });
    if (!s.ok()) return fail(s.message());
    return 0;
  }
  if (cmd == "check") {
    auto problems = db.check();
    if (!problems.ok()) return fail(problems.status().message());
    for (auto& p : *problems) std::cout << p << "\n";
    // Damage gives exit 1 with one line per problem. A sound file prints only "ok".
    if (!problems->empty()) return 1;
    std::cout << "ok\n";
    return 0;
  }
  if (cmd == "append") {
    if (args.size() != 3) return fail("usage: jet append FILE TABLE < rows.jsonl");
    auto t = db.table(args[2]);
    if (!t.ok()) return fail(t.status().message());
    jet::Status s = db.begin();
    if (!s.ok()) return fail(s.message());
    std::string line, error;
    size_t lineNo = 0;
    std::vector<jet::Value> values;
    // All lines go into one transaction. The first line that fails to parse, convert or append
    // rolls everything back, so earlier good lines are not stored either.
    while (std::getline(std::cin, line)) {
      ++lineNo;
      // Windows editors open a UTF-8 file with a byte order mark.
      if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      // Blank lines, including a lone "\r" from CRLF files, are skipped but still counted, so
      // "line N" matches the file's own numbering.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      jsonl::Record r;
      if (!jsonl::parse(line, r, error) || !toValues(*t, r, values, error)) {
        db.rollback();
        return fail("line " + std::to_string(lineNo) + ": " + error);
      }
      auto id = db.append(args[2], values);
      if (!id.ok()) {
        db.rollback();
        return fail("line " + std::to_string(lineNo) + ": " + id.status().message());
      }
    }
    // Commit runs only once stdin is exhausted with every line accepted.
    s = db.commit();
    return s.ok() ? 0 : fail(s.message());
  }
  if (cmd == "update") {
    size_t n;
    if (args.size() != 5 || !parseIndex(args[3], n)) return fail("usage: jet update FILE TABLE N JSON");
    auto t = db.table(args[2]);
    if (!t.ok()) return fail(t.status().message());
    jsonl::Record r;
    std::string error;
    std::vector<jet::Value> values;
    // The JSON is parsed and converted before the transaction begins, so bad input fails without
    // opening one.
    if (!jsonl::parse(args[4], r, error) || !toValues(*t, r, values, error)) return fail(error);
    jet::Status s = db.begin();
    if (!s.ok()) return fail(s.message());
    auto ids = rowIds(db, args[2]);
    if (!ids.ok()) return fail(ids.status().message());
    if (n >= ids->size()) return fail("table " + args[2] + " has no row " + std::to_string(n));
    // An array replaces the whole row, and columns it leaves out become null.
    if (!r.isArray) {
      // An object changes the columns it names and keeps the others.
      auto old = db.fetch(args[2], (*ids)[n]);
      if (!old.ok()) return fail(old.status().message());
      for (size_t k = 0; k < values.size(); ++k) {
        bool named = false;
        for (auto& m : r.members) named |= m.first == t->columns[k].name;
        if (!named) values[k] = old->values[k];
      }
    }
    s = db.update(args[2], (*ids)[n], values);
    if (s.ok()) s = db.commit();
    return s.ok() ? 0 : fail(s.message());
  }
  if (cmd == "delete") {
    if (args.size() < 4) return fail("usage: jet delete FILE TABLE N...");
    jet::Status s = db.begin();
    if (!s.ok()) return fail(s.message());
    auto ids = rowIds(db, args[2]);
    if (!ids.ok()) return fail(ids.status().message());
    // Positions refer to the ids collected before any removal. "delete 0 1" therefore removes the
    // first two rows as they stood.
    for (size_t a = 3; a < args.size(); ++a) {
      size_t n;
      if (!parseIndex(args[a], n)) return fail("not a row position: " + args[a]);
      if (n >= ids->size()) return fail("table " + args[2] + " has no row " + std::to_string(n));
      s = db.remove(args[2], (*ids)[n]);
      if (!s.ok()) return fail(s.message());
    }
    s = db.commit();
    return s.ok() ? 0 : fail(s.message());
  }
  return fail("unknown command " + cmd);
}

// What a command prints is its work: an export cut short by a full disk
// must not end as a success.
int main(int argc, char** argv) {
  const int status = runCommand(argc, argv);
  // Flushing first means any failed write in the stream's buffer shows up either in the close or
  // in cout's state.
  std::cout.flush();
  std::string unwritten = atomicfile::closeStandardOutput();
  // A stream error that the close did not report still counts as unwritten output.
  if (unwritten.empty() && !std::cout.good()) unwritten = "cannot write standard output";
  if (unwritten.empty()) return status;
  fail(unwritten);
  // An earlier nonzero status is kept. A run that would have succeeded becomes 2, as --help into
  // /dev/full does.
  return status != 0 ? status : 2;
}
