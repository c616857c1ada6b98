// What the window manager decided about a window, read from the X server
// with xprop: for the tests run under tests/support/with-openbox.sh.
#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace guitest {

// The value of an X property of `w`'s window, as xprop prints it after "=".
inline QString xprop(QWidget* w, const char* property) {
  QProcess p;
  p.start("xprop", {"-id", QString::number(w->winId()), property});
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput()).section('=', 1);
}

// The frame as the window manager drew it: the window's inside grown by the
// _NET_FRAME_EXTENTS (left, right, top, bottom) it set on the window.  Qt's
// own frameGeometry() lags behind a window shown again.
inline QRect frameOf(QWidget* w) {
  const QStringList e = xprop(w, "_NET_FRAME_EXTENTS").split(',', Qt::SkipEmptyParts);
  if (e.size() != 4) return w->geometry();
  return w->geometry().adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                                e[3].trimmed().toInt());
}

}  // namespace guitest
