#include "platform/report/Shaping.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace report {

void ShapedLine::draw(QPainter& p, const QPointF& origin) const {
  if (!plain.isNull()) {
    p.setFont(plainFont);
    p.drawText(origin, plain);
    return;
  }
  for (const QGlyphRun& run : runs) p.drawGlyphRun(origin, run);
}

namespace {

bool hasControls(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Whether Qt draws with a face of a font, and not with the boxes it draws
// for characters no face has: that stand-in alone has no size of its own.
bool isFontFace(const QRawFont& face) { return face.pixelSize() > 0; }

}  // namespace

template <class Key, class Value>
const Value* TextStyle::Recent<Key, Value>::find(const Key& key) {
  if (auto it = now_.constFind(key); it != now_.constEnd()) return &it.value();
  if (auto it = before_.constFind(key); it != before_.constEnd()) return &put(key, it.value());
  return nullptr;
}

template <class Key, class Value>
const Value& TextStyle::Recent<Key, Value>::put(const Key& key, Value value) {
  if (now_.size() >= kGeneration) {
    before_ = std::move(now_);
    now_.clear();
  }
  return now_.insert(key, std::move(value)).value();
}

TextStyle::TextStyle(const QFont& font)
    : font_(font), layoutFont_(drawingFont(font), layoutDevice()), metrics_(textMetrics(font)) {}

QStringList TextStyle::breakLines(const QString& text, double widthPx, int maxLines) const {
  const std::pair<QString, std::pair<double, int>> key(text, {widthPx, maxLines});
  if (const QStringList* known = paragraphs_.find(key)) return *known;
  QStringList lines;
  auto full = [&] { return maxLines >= 0 && lines.size() >= maxLines; };
  const QStringList paragraphs = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
  for (const QString& para : paragraphs) {
    if (full()) break;
    if (para.isEmpty()) {
      lines << QString();
      continue;
    }
    QTextLayout layout(para, layoutFont_, layoutDevice());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    // Each line of a word longer than the width is found by going through
    // the rest of the word: a text without blanks costs its length for
    // every line, and lines past the box would make it quadratic.
    for (QTextLine line = layout.createLine(); line.isValid() && !full(); line = layout.createLine()) {
      line.setLineWidth(widthPx);
      const QString text = para.mid(line.textStart(), line.textLength());
      // The glyphs this line is drawn with: the line shaped in its
      // paragraph gives the same glyphs and advances as shaped alone.
      if (!hasControls(text) && !lines_.find(text)) lines_.put(text, shaped(line));
      lines << text;
    }
    layout.endLayout();
  }
  // A trailing line break ends the last line; it adds none.
  if (!full() && !lines.isEmpty() && lines.back().isEmpty() && text.endsWith('\n')) lines.removeLast();
  if (text.isEmpty()) lines.clear();
  return paragraphs_.put(key, lines);
}

ShapedLine TextStyle::line(const QString& text) const {
  if (const ShapedLine* known = lines_.find(text)) return *known;
  if (hasControls(text)) {
    ShapedLine s;
    s.plain = text;
    s.plainFont = drawingFont(font_);
    s.ink = QRectF(-1e7, -1e7, 2e7, 2e7);
    return s;
  }
  QTextLayout layout(text, layoutFont_, layoutDevice());
  QTextOption opt;
  opt.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(opt);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  ShapedLine s;
  if (line.isValid()) {
    line.setLineWidth(1e6);
    s = shaped(line);
  }
  layout.endLayout();
  return lines_.put(text, std::move(s));
}

ShapedLine TextStyle::shaped(const QTextLine& line) const {
  ShapedLine s;
  s.advance = line.horizontalAdvance();
  const QPointF origin(line.x(), line.y() + line.ascent());
  s.runs = line.glyphRuns();
  for (QGlyphRun& run : s.runs) {
    QList<QPointF> at = run.positions();
    const QList<quint32> glyphs = run.glyphIndexes();
    for (qsizetype i = 0; i < at.size(); ++i) {
      at[i] -= origin;
      if (i < glyphs.size()) {
        const QRectF ink = glyphInk(run.rawFont(), glyphs[i]);
        if (!ink.isEmpty()) s.ink |= ink.translated(at[i]);
      }
    }
    run.setPositions(at);
  }
  return s;
}

QRectF TextStyle::glyphInk(const QRawFont& face, quint32 glyph) const {
  auto it = std::find_if(faces_.begin(), faces_.end(), [&](const FaceInk& f) { return f.face == face; });
  if (it == faces_.end()) {
    FaceInk f;
    f.face = face;
    // A bold asked of a face that has no bold is drawn thickened, which
    // widens the glyphs: by a 24th of the em on raster devices (FreeType's
    // emboldening) and by half a stroke to the right in PDF.  Characters
    // no installed face has (Devanagari, Khmer, Syriac on a Chinese
    // desktop) are drawn as empty boxes by a stand-in that is no font:
    // it has no family, and Qt 6.4's familyName() reads past an empty
    // list for it.  It is never thickened.
    if (layoutFont_.weight() > QFont::Medium && isFontFace(face)) {
      bool hasBold = false;
      const QString family = face.familyName();
      for (const QString& style : QFontDatabase::styles(family))
        hasBold = hasBold || QFontDatabase::weight(family, style) > QFont::Medium;
      f.synthesizedBold = !hasBold;
    }
    faces_.push_back(std::move(f));
    it = faces_.end() - 1;
  }
  if (auto known = it->glyphs.constFind(glyph); known != it->glyphs.constEnd()) return known.value();
  QRectF ink = it->face.pathForGlyph(glyph).boundingRect();
  if (!ink.isEmpty() && it->synthesizedBold) {
    const double grow = it->face.pixelSize() / 24.0;
    ink.adjust(-grow, -grow, grow, grow);
  }
  it->glyphs.insert(glyph, ink);
  return ink;
}

std::shared_ptr<const TextStyle> textStyle(const QFont& font) {
  // A few fonts serve a whole report; the user's font dialog may add some.
  thread_local std::vector<std::shared_ptr<const TextStyle>> styles;
  for (const auto& s : styles)
    if (s->font() == font) return s;
  if (styles.size() >= 64) styles.erase(styles.begin());
  styles.push_back(std::make_shared<const TextStyle>(font));
  return styles.back();
}

}  // namespace report
