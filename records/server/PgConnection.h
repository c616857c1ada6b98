// One libpq connection and the few ways the server store talks through it:
// statements whose every value is a bound parameter (never spliced into
// the SQL), and COPY in both directions for whole tables.  Errors are
// values: a StorageError with the server's own words.
#pragma once

#include <libpq-fe.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/core/StorageBackend.h"

namespace waybill::server {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// One row of COPY's binary format: its fields in order, each its length
// and its bytes.  The stream was taken apart before a row is handed on, so
// every length stands inside the row.
class CopyRow {
 public:
  CopyRow(std::string_view fields, int count) : rest_(fields), count_(count) {}
  int count() const { return count_; }
  // The next field's bytes (a NULL reads as empty); false past the last.
  bool next(std::string_view& value);
  // The next field as a bigint; false when it is not one.
  bool nextInt64(int64_t& value);

 private:
  std::string_view rest_;
  int count_;
};

class PgConnection {
 public:
  // Connects with the libpq connection URI (or key=value string) `target`.
  static std::unique_ptr<PgConnection> open(const QString& target, StorageError& error);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PGconn* raw() const { return conn_; }
  bool alive() const { return PQstatus(conn_) == CONNECTION_OK; }

  // Runs `sql` with `params` bound as text ($1, $2, ...).  The result when
  // the server ran it; otherwise nothing, and the reason in `error`.
  std::optional<Result> run(const char* sql, const std::vector<std::string>& params, StorageError& error);
  std::optional<Result> run(const std::string& sql, const std::vector<std::string>& params, StorageError& error) {
    return run(sql.c_str(), params, error);
  }
  // Runs statements without values (the schema, BEGIN, COMMIT).
  std::optional<StorageError> exec(const std::string& sql);

  // COPY (query) TO STDOUT in the binary format: hands every row to `row`,
  // in order.  `row` returns false to stop reading (the rest is drained).
  // Rows the program cannot take apart fail the read.
  std::optional<StorageError> copyOut(const std::string& query, const std::function<bool(CopyRow&)>& row);
  // COPY ... FROM STDIN: `next` fills one line of the text format (ending in
  // a newline) and returns true, or returns false at the end.
  std::optional<StorageError> copyIn(const std::string& sql, const std::function<bool(std::string&)>& next);

  // Before `sql` is sent: a connection the server dropped is made again,
  // but never inside a transaction, whose rest would run on a session of
  // its own and be stored bit by bit.  False when it cannot be sent; the
  // reason is then errorOf(nullptr).
  bool ready(const std::string& sql);

  // The error of the connection or of `r`, coded.
  StorageError errorOf(const PGresult* r) const;

 private:
  explicit PgConnection(PGconn* c) : conn_(c) {}
  PGconn* conn_;
  bool inTransaction_ = false;
};

// A name (a table's or a column's) quoted for SQL.  Only the program's own
// names go through here; no user's value ever does.
std::string identifier(std::string_view name);

// One value in COPY's text format, appended to `out`.
void appendCopyValue(std::string& out, std::string_view value);
// Where the server is, for messages: "user@host:port/database", never a
// password.
QString describeTarget(const QString& target);

}  // namespace waybill::server
