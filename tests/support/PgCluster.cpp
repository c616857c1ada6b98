/*
 * Sets up a private PostgreSQL cluster for tests, runs it and tears it down again by running shell
 * commands through popen, using the server programs found on disk. The constructor runs initdb,
 * writes pg_hba.conf and calls start(). Any failure stops it early and stores a reason in why_, so
 * callers must check ok() before using uri() or sql(). The destructor stops any server still
 * running and deletes the temporary folder, and shared() hands every test the same instance.
 */
#include "tests/support/PgCluster.h"

#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace testpg {

namespace {

// Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's comes out as
// 'it'\''s' and survives sh unchanged.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Debian keeps each version's server programs in a folder of its own.
std::string serverBinaries() {
  // glob returns matches sorted by name, so the last path wins; with folders 15 and 16 that is
  // 16/bin. No match leaves the result empty.
  glob_t g{};
  std::string found;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    found = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
  globfree(&g);
  return found;
}

}  // namespace

Cluster::Cluster() {
  bin_ = serverBinaries();
  if (bin_.empty()) {
    why_ = "PostgreSQL's server is not installed (apt-get install postgresql)";
    return;
  }
  // mkdtemp rewrites the six X's in place, so the pattern must be a writable array, not a literal
  // pointer.
  char pattern[] = "/tmp/waybill-pg-XXXXXX";
  if (!mkdtemp(pattern)) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  data_ = dir_ + "/data";
  if (geteuid() == 0) {
    // initdb refuses root: the server runs as postgres, in a folder of its.
    struct passwd* pw = getpwnam("postgres");
    if (!pw) {
      why_ = "there is no user postgres to run the server as";
      return;
    }
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why_ = "cannot give the cluster's folder to postgres";
      return;
    }
    asUser_ = "runuser -u postgres -- ";
    superuser_ = "postgres";
  } else {
    superuser_ = getpwuid(geteuid())->pw_name;
  }
  // Other users must be able to reach the socket inside this folder, not only its owner.
  chmod(dir_.c_str(), 0755);
  // Trust for the superuser on the socket; every other role gives its
  // password, so that a test of a restricted role logs in as a shop would.
  std::string out = run(asUser_ + bin_ + "/initdb -D " + shellQuoted(data_) +
                        " -E UTF8 --locale=C.UTF-8 -A scram-sha-256 --auth-local=trust -U " + shellQuoted(superuser_) +
                        " >" + shellQuoted(dir_ + "/initdb.log") + " 2>&1 && echo ok");
  // The shell echoes ok only when initdb exits zero, and initdb's own output goes to the log, so
  // that word is the only success signal.
  if (out.find("ok") == std::string::npos) {
    why_ = "initdb failed: see " + dir_ + "/initdb.log";
    return;
  }
  // Only the superuser logs in without a password.
  std::string hba = "local all " + superuser_ + " trust\nlocal all all scram-sha-256\n";
  // Quoted twice, once for printf and once for sh -c, and run as asUser_ so the file belongs to
  // the server's user when the tests run as root.
  out = run(asUser_ + "sh -c " + shellQuoted("printf '%s' " + shellQuoted(hba) + " > " + shellQuoted(data_ + "/pg_hba.conf")) + " && echo ok");
  if (out.find("ok") == std::string::npos) {
    why_ = "cannot write pg_hba.conf";
    return;
  }
  why_ = start();
}

std::string Cluster::start() {
  // An empty listen_addresses means no TCP socket at all. fsync and full_page_writes are turned
  // off for speed, at the cost of durability.
  const std::string options = "-c listen_addresses='' -c unix_socket_directories=" + dir_ +
                              " -c fsync=off -c full_page_writes=off -c max_connections=60";
  std::string out = run(asUser_ + bin_ + "/pg_ctl -D " + shellQuoted(data_) + " -l " + shellQuoted(dir_ + "/server.log") +
                        " -w -t 60 -o " + shellQuoted(options) + " start >/dev/null 2>&1 && echo ok");
  if (out.find("ok") == std::string::npos) return "the server did not start: see " + dir_ + "/server.log";
  return {};
}

std::string Cluster::stopImmediately() {
  std::string out = run(asUser_ + bin_ + "/pg_ctl -D " + shellQuoted(data_) + " -m immediate -w stop >/dev/null 2>&1 && echo ok");
  return out.find("ok") == std::string::npos ? "pg_ctl stop failed" : "";
}

Cluster::~Cluster() {
  // postmaster.pid exists only while a server runs, so a cluster that never started is not
  // stopped.
  if (!data_.empty() && std::filesystem::exists(data_ + "/postmaster.pid"))
    run(asUser_ + bin_ + "/pg_ctl -D " + shellQuoted(data_) + " -m immediate -w stop >/dev/null 2>&1");
  if (!dir_.empty()) {
    std::error_code e;
    // The error_code form keeps the destructor from throwing.
    std::filesystem::remove_all(dir_, e);
  }
}

// Only standard output is captured, which is why the commands redirect their own stderr.
std::string Cluster::run(const std::string& command) const {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string Cluster::uri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + dir_ + "&user=" + superuser_;
}

std::string Cluster::uri(const std::string& database, const std::string& user, const std::string& password) const {
  return "postgresql:///" + database + "?host=" + dir_ + "&user=" + user + "&password=" + password;
}

std::string Cluster::sql(const std::string& database, const std::string& statements) const {
  std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(uri(database).c_str()), PQfinish);
  if (PQstatus(c.get()) != CONNECTION_OK) return PQerrorMessage(c.get());
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), statements.c_str()), PQclear);
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return PQresultErrorMessage(r.get());
  return {};
}

std::string Cluster::newDatabase() {
  // The counter rises even when creation fails, so a name is never retried. The error text is
  // dropped and an empty name is returned instead.
  const std::string name = "shop" + std::to_string(++databases_);
  std::string e = sql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8'");
  return e.empty() ? name : std::string();
}

Cluster& shared() {
  // A function-local static is built on first use and destroyed at exit, and that destruction
  // stops the server.
  static Cluster cluster;
  return cluster;
}

}  // namespace testpg
