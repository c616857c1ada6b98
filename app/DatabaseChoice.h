// Which store the program works on: data.mdb (the default, a shop with
// one computer) or a PostgreSQL server the shop's computers share.  Kept
// in $XDG_CONFIG_HOME/waybill/database.json, without the password: that
// goes to libpq's own password file (~/.pgpass, or $PGPASSFILE), mode
// 0600, where libpq finds it by itself.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "records/core/StorageBackend.h"

namespace waybill {

struct DatabaseChoice {
  bool server = false;
  QString host = QStringLiteral("localhost");
  int port = 5432;
  QString database = QStringLiteral("waybill");
  QString user;
  // libpq's sslmode: disable, prefer, require, verify-ca, verify-full.
  QString sslMode = QStringLiteral("prefer");

  // The libpq connection string ("host='…' port=… …"), with `password`
  // only when one is given (a test of the connection before it is saved).
  QString connectionString(const QString& password = {}) const;
  bool operator==(const DatabaseChoice&) const = default;
};

QString databaseChoicePath();
// The saved choice; the default (data.mdb) when none is saved.  A file that
// cannot be read is said in `problem` and data.mdb is chosen.
DatabaseChoice loadDatabaseChoice(QString* problem = nullptr);
std::optional<QString> saveDatabaseChoice(const DatabaseChoice& choice);

// libpq's password file: $PGPASSFILE, else ~/.pgpass.
QString passwordFilePath();
// Puts `password` for the choice's host, port, database and user into the
// password file, replacing an earlier line for them; the file is written
// whole, mode 0600.
std::optional<QString> savePassword(const DatabaseChoice& choice, const QString& password);

// The backend of the choice: the server's, or the data.mdb at `filePath`.
std::shared_ptr<StorageBackend> chosenBackend(const DatabaseChoice& choice, const QString& filePath);

}  // namespace waybill
