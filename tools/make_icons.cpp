// make_icons OUTDIR: writes the program's icon, as the window shows it, into
// OUTDIR/NxN/apps/waybill.png for each size the hicolor icon theme keeps,
// so that the menus and launchers of a desktop show the same parcel as the
// window's title bar.  OUTDIR is laid out like /usr/share/icons/hicolor.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "platform/ui/Artwork.h"

int main(int argc, char** argv) {
  // Run at build time, where there is no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTDIR\n");
    return 2;
  }
  const QIcon icon = ui::artwork::programIcon();
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(side);
    // QIcon hands back a smaller picture than asked for when it has no
    // larger one; an icon theme's NxN folder must hold exactly NxN.
    const QPixmap pm = icon.pixmap(QSize(side, side), 1.0);
    if (pm.size() != QSize(side, side)) {
      std::fprintf(stderr, "make_icons: the program's icon has no %dx%d picture\n", side, side);
      return 1;
    }
    if (!QDir().mkpath(dir) || !pm.save(dir + QStringLiteral("/waybill.png"), "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s/waybill.png\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
