// Text of every script through the shaping a waybill is printed with: the
// scripts no installed face covers (Qt draws their letters as boxes), the
// ones that join and reorder, and code points picked at random, in the
// regular and the bold of the program's faces.  Nothing crashes, the lines
// hold the whole text, and a letter is never printed as nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "platform/report/Shaping.h"

using namespace report;

namespace {

struct Script {
  const char* name;
  char32_t first, last;
};

// Blocks of letters, those of the faults' reports first.
constexpr Script kScripts[] = {
    {"Devanagari", 0x0905, 0x0939}, {"Bengali", 0x0985, 0x09B9}, {"Tamil", 0x0B85, 0x0BB9},
    {"Telugu", 0x0C05, 0x0C39},     {"Sinhala", 0x0D85, 0x0DC6}, {"Khmer", 0x1780, 0x17A2},
    {"Syriac", 0x0710, 0x072F},     {"Arabic", 0x0627, 0x064A},  {"Hebrew", 0x05D0, 0x05EA},
    {"Thai", 0x0E01, 0x0E2E},       {"Tibetan", 0x0F40, 0x0F6C}, {"Myanmar", 0x1000, 0x102A},
    {"Ethiopic", 0x1200, 0x1248},   {"Hangul", 0xAC00, 0xD7A3},  {"CJK", 0x4E00, 0x9FFF},
    {"Ext. B", 0x20000, 0x2A6DF},   {"Emoji", 0x1F600, 0x1F64F},
};

QString ofCodePoints(const std::u32string& points) {
  return QString::fromUcs4(points.data(), qsizetype(points.size()));
}

// Ink of `line` drawn alone on a white image of its advance.
int inkOf(const ShapedLine& line, const TextMetrics& m) {
  QImage image(int(std::ceil(line.advance)) + 20, int(std::ceil(m.height)) + 20, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    line.draw(p, QPointF(10, 10 + m.ascent));
  }
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

std::vector<QFont> faces() {
  std::vector<QFont> out;
  for (const char* family : {"宋体", "黑体", "华文新魏", "MS Sans Serif"})
    for (bool bold : {false, true}) {
      QFont f(QString::fromUtf8(family));
      f.setPixelSize(15);
      f.setBold(bold);
      out.push_back(f);
    }
  return out;
}

// The lines a box breaks `text` into hold it all, in order, but for the
// line breaks between paragraphs.
void expectWhole(const QString& text, const QStringList& lines) {
  QString rest = text;
  rest.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  QString joined = lines.join(QString());
  joined.remove(QLatin1Char('\r'));
  EXPECT_EQ(joined, rest);
}

TEST(Shaping, LettersOfEveryScriptPrintOrShowAsBoxesInEveryFace) {
  std::mt19937 random(27);
  for (const QFont& font : faces()) {
    const auto style = textStyle(font);
    for (const Script& s : kScripts) {
      SCOPED_TRACE(std::string(s.name) + " in " + font.family().toStdString() + (font.bold() ? " bold" : ""));
      std::u32string letters;
      std::uniform_int_distribution<char32_t> pick(s.first, s.last);
      for (int i = 0; i < 12; ++i) letters += pick(random);
      const QString text = ofCodePoints(letters);
      const ShapedLine line = style->line(text);
      EXPECT_GT(line.advance, 0);
      EXPECT_GT(inkOf(line, style->metrics()), 0) << "the letters printed as nothing";
      expectWhole(text, TextBox::breakLines(text, font, 40));
    }
  }
}

TEST(Shaping, RandomCodePointsOfMixedScriptsNeverCrashAndKeepTheirText) {
  // Any code point at all: controls, marks without a base, lone
  // surrogates, unassigned ones, direction overrides, among letters of
  // every script above.
  std::mt19937 random(1830);
  std::uniform_int_distribution<int> length(1, 60), kind(0, 9), width(8, 300);
  std::uniform_int_distribution<char32_t> any(1, 0x10FFFF), bmp(1, 0xFFFF);
  std::uniform_int_distribution<size_t> script(0, std::size(kScripts) - 1);
  const std::vector<QFont> all = faces();
  std::uniform_int_distribution<size_t> face(0, all.size() - 1);
  for (int round = 0; round < 600; ++round) {
    QString text;
    for (int n = length(random); n > 0; --n) {
      const int k = kind(random);
      if (k < 5) {
        const Script& s = kScripts[script(random)];
        text += ofCodePoints({std::uniform_int_distribution<char32_t>(s.first, s.last)(random)});
      } else if (k < 7) {
        const char16_t unit = char16_t(bmp(random));  // a lone surrogate now and then
        text += QChar(unit);
      } else if (k < 9) {
        text += ofCodePoints({any(random)});
      } else {
        static constexpr char16_t kOdd[] = {u'\n', u'\r', u'\t', u' ', 0x200D, 0x200C, 0x202E, 0x0301, 0xFEFF, 0xFFFD};
        text += QChar(kOdd[size_t(random() % std::size(kOdd))]);
      }
    }
    const QFont& font = all[face(random)];
    SCOPED_TRACE("round " + std::to_string(round));
    const auto style = textStyle(font);
    const QStringList lines = TextBox::breakLines(text, font, width(random));
    expectWhole(text, lines);
    for (const QString& l : lines) {
      const ShapedLine shaped = style->line(l);
      EXPECT_TRUE(std::isfinite(shaped.advance) && shaped.advance >= 0);
      inkOf(shaped, style->metrics());
    }
  }
}

}  // namespace
