// Why an import, an export, a backup or a restore failed, in the user's
// language.  The file layers (platform/jet, platform/xls, platform/fs and
// the record core over them) word their errors in English for the
// commands without a window, which print them as they are; the windows
// turn them into Chinese here, all in one place, and show them under the
// fixed message of the failure.
#pragma once

#include <QString>

namespace waybill {

// The reason in Chinese: a reason the file layers give is worded anew,
// with the file or folder it names; one already in Chinese stays as it is;
// any other keeps its English words behind a Chinese sentence.
QString chineseReason(const QString& reason);

// The text of a failure's message box: the fixed message, and the reason
// in Chinese on the line below.
QString failureText(const QString& fixed, const QString& reason);

}  // namespace waybill
