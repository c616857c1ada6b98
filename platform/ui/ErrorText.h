// The texts of the program's standard error box (platform/ui/Dialogs.h
// shows it), apart from the box, for the commands without a window, which
// print them where the window would show the box.
#pragma once

#include <QString>

namespace ui {

// The text of that box: the error's text, with a full stop appended when
// its last character sorts after ".".
QString errorText(const QString& text);
// Its caption: the program's executable's name up to the first dot, the
// first character in upper and the rest in lower case ("Waybill").
QString programTitle();

}  // namespace ui
