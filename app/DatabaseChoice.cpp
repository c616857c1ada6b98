/*
 * Keeps the database choice in a JSON file and the server password in libpq's password file, and
 * turns a choice into a libpq connection string or a storage backend. Both writers first write a
 * sibling file and then rename it over the target. A reader therefore finds either the old file or
 * the new one whole. The password file keeps its other lines and gains one line per host, port,
 * database and user.
 */
#include "app/DatabaseChoice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "records/jetfile/JetBackend.h"
#include "records/server/PgBackend.h"

namespace waybill {

namespace {

// A value of a libpq connection string: quoted, \ and ' escaped.
QString conninfoValue(const QString& v) {
  // Backslashes are escaped before quotes, so the backslash added in front of a quote is not
  // doubled again. Example: O'Brien becomes 'O\'Brien'.
  QString out = v;
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// A field of the password file: : and \ escaped.
QString passwordField(const QString& v) {
  // Backslashes go first here too. Example: host fe80::1 becomes fe80\:\:1, so its colons do not
  // split the file's fields.
  QString out = v;
  return out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
}

}  // namespace

QString DatabaseChoice::connectionString(const QString& password) const {
  // The port goes in unquoted as a number. With an empty user, no user= is written and libpq
  // applies its own default.
  QString s = QStringLiteral("host=%1 port=%2 dbname=%3 sslmode=%4")
                  .arg(conninfoValue(host)).arg(port).arg(conninfoValue(database), conninfoValue(sslMode));
  if (!user.isEmpty()) s += QStringLiteral(" user=") + conninfoValue(user);
  if (!password.isEmpty()) s += QStringLiteral(" password=") + conninfoValue(password);
  return s;
}

// Under the generic config folder, e.g. ~/.config/waybill/database.json on Linux.
QString databaseChoicePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("waybill/database.json"));
}

// A missing file is the normal first run: defaults are returned and no problem is reported. Keys
// that are missing or of the wrong type keep their defaults, so a textual port keeps 5432. Any
// kind other than "server" means the data file.
DatabaseChoice loadDatabaseChoice(QString* problem) {
  DatabaseChoice c;
  QFile f(databaseChoicePath());
  if (!f.exists()) return c;
  QJsonParseError parsed;
  const QJsonDocument doc = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &parsed) : QJsonDocument();
  if (!doc.isObject()) {
    if (problem) *problem = QStringLiteral("%1 cannot be read").arg(f.fileName());
    return c;
  }
  const QJsonObject o = doc.object();
  c.server = o.value(QStringLiteral("kind")).toString() == QStringLiteral("server");
  c.host = o.value(QStringLiteral("host")).toString(c.host);
  c.port = o.value(QStringLiteral("port")).toInt(c.port);
  c.database = o.value(QStringLiteral("database")).toString(c.database);
  c.user = o.value(QStringLiteral("user")).toString();
  c.sslMode = o.value(QStringLiteral("sslmode")).toString(c.sslMode);
  return c;
}

std::optional<QString> saveDatabaseChoice(const DatabaseChoice& c) {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), c.server ? QStringLiteral("server") : QStringLiteral("file"));
  o.insert(QStringLiteral("host"), c.host);
  o.insert(QStringLiteral("port"), c.port);
  o.insert(QStringLiteral("database"), c.database);
  o.insert(QStringLiteral("user"), c.user);
  o.insert(QStringLiteral("sslmode"), c.sslMode);
  const QString path = databaseChoicePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QStringLiteral("cannot make the folder of %1").arg(path);
  QFile f(path + QStringLiteral(".new"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(o).toJson()) < 0 || !f.flush())
    return QStringLiteral("cannot write %1").arg(path);
  f.close();
  // rename replaces database.json in one step on the same filesystem, so a crash leaves the old
  // file or the new one, never half of each.
  if (::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
    return QStringLiteral("cannot write %1").arg(path);
  return std::nullopt;
}

QString passwordFilePath() {
  const QString given = qEnvironmentVariable("PGPASSFILE");
  return given.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : given;
}

// The key has the form host:port:database:user:. For db1, 5432, waybill, ann it is
// "db1:5432:waybill:ann:", and the escaped password is appended to it. Lines starting with this
// key are dropped, other non-empty lines are kept in order, and the new line goes last.
std::optional<QString> savePassword(const DatabaseChoice& c, const QString& password) {
  const QString path = passwordFilePath();
  const QString key = QStringList{passwordField(c.host), QString::number(c.port), passwordField(c.database),
                                  passwordField(c.user)}
                          .join(QLatin1Char(':')) +
                      QLatin1Char(':');
  QStringList lines;
  QFile old(path);
  // A password file that cannot be opened, such as one that does not exist yet, starts the new
  // file empty.
  if (old.open(QIODevice::ReadOnly))
    for (const QString& line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n')))
      if (!line.isEmpty() && !line.startsWith(key)) lines << line;
  lines << key + passwordField(password);
  const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  // Made 0600 from the start: the password is never readable by others,
  // not even for a moment.
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".waybill-new"));
  // The 0600 mode of O_CREAT applies only when the file is created and is narrowed by the umask.
  // fchmod sets exactly 0600 even on a temporary left behind by an earlier run.
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return QStringLiteral("cannot write %1").arg(path);
  // A short write counts as failure. fsync puts the bytes on disk before the rename makes them the
  // password file.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
            ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor never leaks.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(temp.constData());
    return QStringLiteral("cannot write %1").arg(path);
  }
  return std::nullopt;
}

std::shared_ptr<StorageBackend> chosenBackend(const DatabaseChoice& choice, const QString& filePath) {
  // No password is passed here; libpq reads it from the password file at connect time.
  if (choice.server) return std::make_shared<server::PgBackend>(choice.connectionString());
  return std::make_shared<JetBackend>(filePath);
}

}  // namespace waybill
