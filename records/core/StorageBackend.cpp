/*
 * Names backup files, backs a store up through a read-only connection, and builds a query's select
 * statement.
 */
#include "records/core/StorageBackend.h"

namespace waybill {

QString backupFileName(const QString& chosen) {
  return chosen.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".bak");
}

std::optional<StorageError> StorageBackend::backUp(const QString& target) {
  StorageError error;
  auto storage = open(StorageAccess::kReadOnly, error);
  if (!storage) return error;
  // An open failure returns its own code; a failed copy is reported as kFailed.
  if (auto e = storage->copyTo(target)) return StorageError{StorageError::Code::kFailed, *e};
  return std::nullopt;
}

QString Query::statement() const {
  if (column.isEmpty()) return QStringLiteral("select * from ") + table;
  // Table inr, column 姓名 and text 王 give: select * from inr where 姓名 like "%王%".
  return QStringLiteral("select * from %1 where %2 like \"%").arg(table, column) + text + QStringLiteral("%\"");
}

}  // namespace waybill
