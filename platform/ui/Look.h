// The program's look on any desktop: one face for its menus and dialogs,
// Qt's own texts in Chinese, and windows sized to the screen they open on.
#pragma once

#include <QFont>
#include <QSize>

class QWidget;

namespace ui {

// The face the main window's toolbar and pages are set in (宋体, 14
// pixels); menus, message boxes and dialogs use it too, so that nothing the
// user reads is smaller than the window it came from.
QFont programFace();

// Once, after the application exists and before any window: Qt's texts in
// Chinese (Translations.h) and programFace() for the menus and for Qt's own
// dialogs (message boxes, file, font, input and progress dialogs), whose
// size the desktop's settings would decide otherwise.
void installProgramLook();

// Gives `w` the size `wanted`, smaller where the available area of its
// screen, less the window manager's frame, is smaller: the whole window,
// its buttons too, stays on a 1366×768 screen.
void resizeWithinScreen(QWidget* w, QSize wanted);

}  // namespace ui
