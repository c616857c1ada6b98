// Laying out a waybill box's text, however long the value: an address
// pasted many times over, or a text without a single blank, is broken into
// lines only as far as the box shows.  A word longer than the box's width
// costs the rest of its length for every line found in it, so the lines
// past the box would make the work grow with the square of the length;
// this shows it grows with the length.
//
// usage: layout_bench   (QT_QPA_PLATFORM=offscreen)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>

#include "bench/Measure.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"

namespace {

// Milliseconds to lay out `length` characters of `unit` in the box, best
// of three; each run a text of its own, which no cache has seen.
double layoutMs(const QString& unit, int length, const QFont& font, const QSizeF& box, qsizetype* lines) {
  double best = 1e18;
  for (int run = 0; run < 3; ++run) {
    QString text = unit.repeated(length / unit.size() + 1).left(length);
    text[0] = QChar(u'A' + run);
    QElapsedTimer timer;
    timer.start();
    const QStringList laid = report::TextBox::breakLines(text, font, box);
    best = std::min(best, timer.nsecsElapsed() / 1e6);
    *lines = laid.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  report::installFontSubstitutions();
  // The recipient's address of the batch template: 宋体, three lines high.
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(15);
  const QSizeF box(300, 45);
  struct Kind {
    const char* what;
    QString unit;
  } kinds[] = {{"Latin letters without a blank", QStringLiteral("a")},
               {"Chinese characters", QStringLiteral("浙江省杭州市西湖区")},
               {"lines of two letters", QStringLiteral("ab\n")}};
  for (const Kind& k : kinds) {
    qsizetype lines = 0;
    const double tenth = layoutMs(k.unit, 100000, font, box, &lines);
    const double whole = layoutMs(k.unit, 1000000, font, box, &lines);
    bench::row(std::string("lay out 100,000 ") + k.what + " in an address box (best of 3)", tenth, "ms");
    bench::row(std::string("lay out 1,000,000 ") + k.what + " in an address box (best of 3)", whole, "ms", 1000.0);
    bench::row(std::string("1,000,000 over 100,000, ") + k.what + " (linear: about 10)", whole / tenth, "×", 20.0,
               bench::Better::kLower, 1);
    bench::fact(std::string("lines laid out for the box, ") + k.what, std::to_string(lines));
  }
  return bench::exitCode();
}
