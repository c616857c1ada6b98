// A throw-away PostgreSQL cluster for the tests: Debian's server, made by
// initdb in a temporary folder, listening on a Unix socket in that folder
// only (no TCP port), and stopped and removed when the object goes.  Run as
// root, the server runs as the user postgres, as Debian's own clusters do.
// Never a server elsewhere.
#pragma once

#include <string>

namespace testpg {

class Cluster {
 public:
  // Starts the cluster; ok() says whether it runs, why() why not.
  Cluster();
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // A libpq connection URI for `database` as the cluster's superuser.
  std::string uri(const std::string& database = "postgres") const;
  // A URI for `database` as `user` with `password` (over the socket, which
  // asks for the password: see pg_hba below).
  std::string uri(const std::string& database, const std::string& user, const std::string& password) const;
  // Makes an empty database (UTF-8, C.UTF-8 collation) and returns its name.
  std::string newDatabase();
  // Runs SQL as the superuser in `database`; empty, or the error.
  std::string sql(const std::string& database, const std::string& statements) const;

  // Stops the server at once, as a power cut or `pg_ctl stop -m immediate`
  // would, and starts it again.
  std::string stopImmediately();
  std::string start();

  const std::string& socketDir() const { return dir_; }
  const std::string& superuser() const { return superuser_; }

 private:
  std::string run(const std::string& command) const;
  std::string dir_, data_, bin_, superuser_, asUser_;
  int databases_ = 0;
  std::string why_;
};

// One cluster for the whole test program, started on first use.
Cluster& shared();

}  // namespace testpg
