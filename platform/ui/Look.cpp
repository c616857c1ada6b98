#include "platform/ui/Look.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/report/Fonts.h"
#include "platform/ui/Translations.h"
#include "platform/ui/WindowFrame.h"

namespace ui {

QFont programFace() { return report::pixelFont(QStringLiteral("宋体"), 14); }

void installProgramLook() {
  installChineseTranslations();
  // Top-level windows do not take their parent's font: a menu or a box of
  // the main window would get the desktop's default, which at 96 dpi is
  // smaller than the toolbar's captions.  Only these classes: the print
  // and label windows set their faces themselves.
  for (const char* kind : {"QMenu", "QMessageBox", "QFileDialog", "QFontDialog", "QInputDialog", "QProgressDialog"})
    QApplication::setFont(programFace(), kind);
}

void resizeWithinScreen(QWidget* w, QSize wanted) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return w->resize(wanted);
  const QMargins frame = frameMargins(w);
  const QSize room = s->availableGeometry().size().shrunkBy(frame);
  w->resize(wanted.boundedTo(room));
}

}  // namespace ui
