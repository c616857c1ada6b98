#include "records/server/PgConnection.h"

#include <cstring>

namespace waybill::server {

using Code = StorageError::Code;

std::unique_ptr<PgConnection> PgConnection::open(const QString& target, StorageError& error) {
  // The program speaks UTF-8 whatever the server's or the machine's
  // locale, and a connection that hangs is worse than one that fails.
  const char* keys[] = {"dbname", "client_encoding", "connect_timeout", "application_name", nullptr};
  const QByteArray t = target.toUtf8();
  const char* values[] = {t.constData(), "UTF8", "5", "waybill", nullptr};
  PGconn* c = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
  if (!c) {
    error = {Code::kFailed, QStringLiteral("out of memory")};
    return nullptr;
  }
  std::unique_ptr<PgConnection> connection(new PgConnection(c));
  if (PQstatus(c) != CONNECTION_OK) {
    error = connection->errorOf(nullptr);
    return nullptr;
  }
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return connection;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

StorageError PgConnection::errorOf(const PGresult* r) const {
  QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
  if (message.isEmpty()) message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const QByteArray sqlState = state ? QByteArray(state) : QByteArray();
  Code code = Code::kFailed;
  if (PQstatus(conn_) != CONNECTION_OK || sqlState.startsWith("08") || sqlState.startsWith("57P"))
    code = Code::kUnreachable;
  else if (sqlState.startsWith("28") || sqlState == "42501")
    code = Code::kDenied;
  else if (sqlState == "3D000")
    code = Code::kMissing;
  else if (sqlState.startsWith("40") || sqlState == "55P03")
    code = Code::kBusy;
  // Before a session there is no SQLSTATE: libpq's words tell.
  if (!r && message.contains(QStringLiteral("password authentication failed"))) code = Code::kDenied;
  if (!r && message.contains(QStringLiteral("does not exist")) && message.contains(QStringLiteral("database")))
    code = Code::kMissing;
  return {code, message};
}

bool PgConnection::ready(const std::string& sql) {
  const bool begins = sql == "BEGIN" || sql.rfind("BEGIN ", 0) == 0, ends = sql == "COMMIT" || sql == "ROLLBACK";
  // A server that went away while the connection idled is found out here:
  // reading what is waiting tells a closed socket.
  if (PQstatus(conn_) == CONNECTION_OK && !inTransaction_ && !PQconsumeInput(conn_)) PQreset(conn_);
  if (PQstatus(conn_) == CONNECTION_BAD) {
    if (inTransaction_) {
      if (ends) inTransaction_ = false;
      return false;
    }
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return false;
  }
  if (begins) inTransaction_ = true;
  if (ends) inTransaction_ = false;
  return true;
}

std::optional<Result> PgConnection::run(const char* sql, const std::vector<std::string>& params, StorageError& error) {
  if (!ready(sql)) {
    error = errorOf(nullptr);
    return std::nullopt;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& p : params) values.push_back(p.c_str());
  Result r(PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
    error = errorOf(r.get());
    return std::nullopt;
  }
  return r;
}

std::optional<StorageError> PgConnection::exec(const std::string& sql) {
  if (!ready(sql)) return errorOf(nullptr);
  Result r(PQexec(conn_, sql.c_str()));
  const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) return errorOf(r.get());
  return std::nullopt;
}

namespace {

uint16_t bigEndian16(const char* p) {
  return uint16_t(uint16_t(uint8_t(p[0])) << 8 | uint8_t(p[1]));
}

uint32_t bigEndian32(const char* p) {
  return uint32_t(bigEndian16(p)) << 16 | bigEndian16(p + 2);
}

// COPY's binary format, taken apart as its messages come: a signature and
// a header before the first row; each row its count of fields, each field
// its length (-1: NULL) and bytes; a count of -1 at the end.  Binary and
// not text because a text value must be looked at byte by byte for its
// escapes, while a binary one is copied whole by its length: a million
// rows read in a fraction of the time.  A row comes in a message of its
// own, but nothing in the protocol promises it: a row cut between
// messages waits for its rest.
class BinaryCopyStream {
 public:
  // False when `message` does not continue a binary COPY.
  bool take(std::string_view message, const std::function<bool(CopyRow&)>& row, bool& reading);
  bool ended() const { return ended_; }

 private:
  std::string held_;  // the start of a row (or of the header) cut off
  bool header_ = false, ended_ = false;
};

bool BinaryCopyStream::take(std::string_view message, const std::function<bool(CopyRow&)>& row, bool& reading) {
  if (!held_.empty()) held_.append(message);
  const std::string_view in = held_.empty() ? message : std::string_view(held_);
  std::size_t used = 0;
  if (!header_) {
    static constexpr char kSignature[] = "PGCOPY\n\377\r\n";  // with its closing NUL: 11 bytes
    constexpr std::size_t kFixed = sizeof kSignature + 8;    // flags and the extension's length
    if (in.size() >= sizeof kSignature && std::memcmp(in.data(), kSignature, sizeof kSignature) != 0) return false;
    if (in.size() < kFixed || in.size() - kFixed < bigEndian32(in.data() + sizeof kSignature + 4)) {
      held_ = std::string(in);
      return true;
    }
    used = kFixed + bigEndian32(in.data() + sizeof kSignature + 4);
    header_ = true;
  }
  while (reading && used < in.size()) {
    if (ended_) return false;  // nothing may follow the end
    const std::string_view r = in.substr(used);
    if (r.size() < 2) break;
    const int16_t count = int16_t(bigEndian16(r.data()));
    if (count == -1) {
      ended_ = true;
      used += 2;
      continue;
    }
    if (count < 0) return false;
    std::size_t end = 2;
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
      if (r.size() - end < 4) {
        whole = false;
        break;
      }
      const int32_t length = int32_t(bigEndian32(r.data() + end));
      end += 4;
      if (length < -1) return false;
      if (length > 0 && r.size() - end < std::size_t(length)) whole = false;
      else if (length > 0) end += std::size_t(length);
    }
    if (!whole) break;
    CopyRow fields(r.substr(2, end - 2), count);
    used += end;
    reading = row(fields);
  }
  held_ = std::string(in.substr(used));
  return true;
}

}  // namespace

bool CopyRow::next(std::string_view& value) {
  if (rest_.size() < 4) return false;
  const int32_t length = int32_t(bigEndian32(rest_.data()));
  rest_.remove_prefix(4);
  value = length > 0 ? rest_.substr(0, std::size_t(length)) : std::string_view();
  rest_.remove_prefix(value.size());
  return true;
}

bool CopyRow::nextInt64(int64_t& value) {
  std::string_view field;
  if (!next(field) || field.size() != 8) return false;
  value = int64_t(uint64_t(bigEndian32(field.data())) << 32 | bigEndian32(field.data() + 4));
  return true;
}

std::optional<StorageError> PgConnection::copyOut(const std::string& query, const std::function<bool(CopyRow&)>& row) {
  const std::string sql = "COPY (" + query + ") TO STDOUT (FORMAT binary)";
  if (!ready(sql)) return errorOf(nullptr);
  Result start(PQexec(conn_, sql.c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_OUT) return errorOf(start.get());
  BinaryCopyStream stream;
  bool reading = true, sound = true;
  for (;;) {
    char* buffer = nullptr;
    const int n = PQgetCopyData(conn_, &buffer, 0);
    if (n == -1) break;  // done
    if (n == -2) return errorOf(nullptr);
    if (reading && sound) sound = stream.take(std::string_view(buffer, std::size_t(n)), row, reading);
    PQfreemem(buffer);
  }
  Result end(PQgetResult(conn_));
  std::optional<StorageError> failed;
  if (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK) failed = errorOf(end.get());
  while (Result rest{PQgetResult(conn_)}) {
  }
  if (!failed && (!sound || (reading && !stream.ended())))
    failed = StorageError{StorageError::Code::kFailed, QStringLiteral("the server sent rows the program cannot read")};
  return failed;
}

std::optional<StorageError> PgConnection::copyIn(const std::string& sql, const std::function<bool(std::string&)>& next) {
  if (!ready(sql)) return errorOf(nullptr);
  Result start(PQexec(conn_, sql.c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) return errorOf(start.get());
  std::string chunk, line;
  bool ok = true;
  auto flush = [&] {
    if (!chunk.empty() && PQputCopyData(conn_, chunk.data(), int(chunk.size())) != 1) ok = false;
    chunk.clear();
  };
  while (ok) {
    line.clear();
    if (!next(line)) break;
    chunk += line;
    if (chunk.size() >= (1 << 20)) flush();
  }
  flush();
  if (PQputCopyEnd(conn_, ok ? nullptr : "the program stopped sending") != 1) return errorOf(nullptr);
  Result end(PQgetResult(conn_));
  std::optional<StorageError> failed;
  if (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK) failed = errorOf(end.get());
  while (Result rest{PQgetResult(conn_)}) {
  }
  if (!ok && !failed) failed = errorOf(nullptr);
  return failed;
}

std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void appendCopyValue(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

QString describeTarget(const QString& target) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.toUtf8().constData(), &err);
  if (!options) {
    if (err) PQfreemem(err);
    return QStringLiteral("?");
  }
  QString user, host, port, db;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const QString v = QString::fromUtf8(o->val);
    const QByteArray k(o->keyword);
    if (k == "user") user = v;
    else if (k == "host") host = v;
    else if (k == "hostaddr" && host.isEmpty()) host = v;
    else if (k == "port") port = v;
    else if (k == "dbname") db = v;
  }
  PQconninfoFree(options);
  QString out;
  if (!user.isEmpty()) out += user + QLatin1Char('@');
  out += host.isEmpty() ? QStringLiteral("localhost") : host;
  if (!port.isEmpty()) out += QLatin1Char(':') + port;
  out += QLatin1Char('/') + db;
  return out;
}

}  // namespace waybill::server
