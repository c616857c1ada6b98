/*
 * Joins the platform's replacement-file steps, create, write and commit, into one call that
 * returns error text.
 */
#include "records/core/WholeFile.h"

#include <QFile>

#include "platform/fs/replacement_file.h"

namespace waybill {

QString replaceFileWhole(const QString& path, const QByteArray& bytes) {
  auto made = atomicfile::ReplacementFile::create(QFile::encodeName(path).toStdString());
  // Each step's failure returns its message at once, so commit runs only after the whole buffer
  // was written.
  if (auto* e = std::get_if<atomicfile::Error>(&made)) return QString::fromStdString(e->message);
  auto& file = std::get<atomicfile::ReplacementFile>(made);
  if (auto e = file.write(bytes.constData(), size_t(bytes.size())); !e.ok()) return QString::fromStdString(e.message);
  if (auto e = file.commit(); !e.ok()) return QString::fromStdString(e.message);
  return {};
}

}  // namespace waybill
