// The files of the cups-pdf queue that tools/cups-setup.sh makes the
// default printer: where a print job's PDF lands.
//
// A test must see only the files of its own jobs.  File times are no guide:
// cups-pdf may still be writing the file of the test before (its time moves
// on while it grows), and times may be cut to whole seconds.  So a watch
// first lets the queue run dry, notes every file there is, and then hands
// out only files it has not seen, once each is whole.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QThread>

#include <algorithm>

namespace pdftools {

class CupsPdfWatch {
 public:
  CupsPdfWatch() {
    awaitIdleQueue();
    for (const QFileInfo& f : files()) seen_.insert(f.absoluteFilePath(), stamp(f));
  }

  // The first `count` files written since the watch began, oldest first;
  // fewer if they do not come within a minute.
  QStringList await(int count) {
    QStringList found;
    for (int tries = 0; tries < 600; ++tries) {
      found.clear();
      QFileInfoList fresh;
      for (const QFileInfo& f : files())
        if (seen_.value(f.absoluteFilePath()) != stamp(f)) fresh << f;
      std::sort(fresh.begin(), fresh.end(),
                [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
      for (const QFileInfo& f : fresh) found << f.absoluteFilePath();
      if (found.size() >= count && std::all_of(found.begin(), found.end(), whole)) break;
      QThread::msleep(100);
    }
    return found.mid(0, count);
  }
  QString awaitOne() {
    const QStringList found = await(1);
    return found.isEmpty() ? QString() : found.front();
  }

 private:
  static QFileInfoList files() {
    QFileInfoList out;
    QStringList paths;
    for (const QString& folder : {QDir::homePath() + "/PDF", QStringLiteral("/root/PDF"),
                                  QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")})
      for (const QFileInfo& f : QDir(folder).entryInfoList({"*.pdf"}, QDir::Files))
        if (!paths.contains(f.canonicalFilePath())) {  // the home folder may be /root
          paths << f.canonicalFilePath();
          out << f;
        }
    return out;
  }
  static QString stamp(const QFileInfo& f) {
    return QString::number(f.size()) + '@' + QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  // The writer ends a PDF with its trailer; until then it is still growing.
  static bool whole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16) return false;
    f.seek(std::max<qint64>(0, f.size() - 32));
    return f.readAll().contains("%%EOF");
  }
  // Until no job of any earlier test is left in the queue (at most a minute).
  static void awaitIdleQueue() {
    for (int tries = 0; tries < 600; ++tries) {
      QProcess lpstat;
      lpstat.start("lpstat", {"-o"});
      if (!lpstat.waitForFinished(5000) || lpstat.readAllStandardOutput().trimmed().isEmpty()) return;
      QThread::msleep(100);
    }
  }

  QHash<QString, QString> seen_;
};

}  // namespace pdftools
