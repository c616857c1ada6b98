#include "records/server/PgConnection.h"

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

std::optional<StorageError> PgConnection::copyOut(const std::string& sql,
                                                   const std::function<bool(std::string_view)>& line) {
  if (!ready(sql)) return errorOf(nullptr);
  Result start(PQexec(conn_, sql.c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_OUT) return errorOf(start.get());
  bool reading = true;
  for (;;) {
    char* buffer = nullptr;
    const int n = PQgetCopyData(conn_, &buffer, 0);
    if (n == -1) break;  // done
    if (n == -2) return errorOf(nullptr);
    std::string_view l(buffer, std::size_t(n));
    if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
    if (reading) reading = line(l);
    PQfreemem(buffer);
  }
  Result end(PQgetResult(conn_));
  std::optional<StorageError> failed;
  if (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK) failed = errorOf(end.get());
  while (Result rest{PQgetResult(conn_)}) {
  }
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

bool splitCopyLine(std::string_view line, std::size_t columns, std::string& text, std::vector<uint32_t>& ends) {
  std::size_t found = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      ends.push_back(uint32_t(text.size()));
      ++found;
      continue;
    }
    // Most of a value is plain: taken up to the next tab or backslash at once,
    // not a byte at a time (a million-row table is some hundred MB of it).
    std::size_t plain = i;
    while (plain < line.size() && line[plain] != '\t' && line[plain] != '\\') ++plain;
    if (plain > i) {
      text.append(line.data() + i, plain - i);
      i = plain - 1;
      continue;
    }
    char c = line[i];
    if (i + 1 == line.size()) {
      text += c;
      continue;
    }
    const char e = line[++i];
    switch (e) {
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'v': text += '\v'; break;
      case 'N': break;  // a NULL: the program's columns have none, and read it as empty
      case 'x': {
        int v = 0, digits = 0;
        while (digits < 2 && i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
          const char h = line[++i];
          v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          ++digits;
        }
        text += char(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0', digits = 1;
          while (digits < 3 && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '7') {
            v = v * 8 + (line[++i] - '0');
            ++digits;
          }
          text += char(v);
        } else {
          text += e;
        }
    }
  }
  return found == columns;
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
