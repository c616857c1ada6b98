// Writing a file of the user's whole or not at all (platform/fs): written
// beside it, synced and renamed over it, so that a crash or a full disk
// leaves the old file as it was.
#pragma once

#include <QByteArray>
#include <QString>

namespace waybill {

// Writes `bytes` to `path`, replacing it whole or leaving it as it was.
// The error text, empty on success.
QString replaceFileWhole(const QString& path, const QByteArray& bytes);

}  // namespace waybill
