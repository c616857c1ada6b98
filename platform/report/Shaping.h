// Text shaped once.  Breaking a data text into lines needs its glyphs and
// their advances; the same glyphs, kept, are what the line is drawn with,
// so that a batch of thousands of waybills shapes each text one time, and a
// text that prints on every page (the sender's, a label's) one time in all.
//
// A TextStyle is a font as the report draws it: the font on the layout
// device, the Windows metrics it is laid out by (Fonts.h), and what was
// lately shaped in it.  Items in the same font share one.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "platform/report/Fonts.h"

class QPainter;
class QTextLine;

namespace report {

// One line of text as glyphs.
struct ShapedLine {
  // The glyphs, positioned from the line's left end on its baseline.
  QList<QGlyphRun> runs;
  // How far the line advances, blanks at its end included (what
  // QFontMetricsF::horizontalAdvance gives for the same text).
  double advance = 0;
  // Where the glyphs' outlines lie, from the same origin (synthetic bold's
  // thickening included); empty for a line without ink.
  QRectF ink;
  // A text with control characters (a tab, a lone carriage return) is
  // drawn as QPainter::drawText draws it, in this font, and its ink is
  // taken to reach anywhere.
  QString plain;
  QFont plainFont;
  // Draws the line with its left end on the baseline at `origin`, in the
  // painter's pen colour: the glyphs and places QPainter::drawText gives
  // the same text.
  void draw(QPainter& p, const QPointF& origin) const;
};

class TextStyle {
 public:
  explicit TextStyle(const QFont& font);
  TextStyle(const TextStyle&) = delete;
  TextStyle& operator=(const TextStyle&) = delete;

  // The font as given, and as drawn: at its layout pixels, on the layout
  // device.
  const QFont& font() const { return font_; }
  const QFont& layoutFont() const { return layoutFont_; }
  const TextMetrics& metrics() const { return metrics_; }

  // TextBox::breakLines in this style: the first `maxLines` lines, or
  // every line when it is negative.  Laying out ends with the last line
  // asked for, so that a box of a few lines costs the same whatever the
  // length of its text.
  QStringList breakLines(const QString& text, double widthPx, int maxLines = -1) const;
  // `text` on one line, shaped as QPainter::drawText shapes it.
  ShapedLine line(const QString& text) const;

 private:
  // Recently used values by key, in two generations: a lookup finds the
  // current one or the last, and when the current one is full it becomes
  // the last.  So a text used on every page stays, and memory stays
  // bounded however long the batch.
  template <class Key, class Value>
  class Recent {
   public:
    const Value* find(const Key& key);
    const Value& put(const Key& key, Value value);

   private:
    static constexpr qsizetype kGeneration = 128;
    QHash<Key, Value> now_, before_;
  };
  // The outlines' extent of each glyph of a face, once worked out.
  struct FaceInk {
    QRawFont face;
    bool synthesizedBold = false;
    QHash<quint32, QRectF> glyphs;
  };

  ShapedLine shaped(const QTextLine& line) const;
  QRectF glyphInk(const QRawFont& face, quint32 glyph) const;

  QFont font_, layoutFont_;
  TextMetrics metrics_;
  mutable Recent<std::pair<QString, std::pair<double, int>>, QStringList> paragraphs_;
  mutable Recent<QString, ShapedLine> lines_;
  mutable std::vector<FaceInk> faces_;
};

// The style of `font`, shared by every text in an equal font.
std::shared_ptr<const TextStyle> textStyle(const QFont& font);

// An item's style, found again only when the item's font changes.
class StyleOf {
 public:
  const TextStyle& operator()(const QFont& font) const {
    if (!style_ || !(font == style_->font())) style_ = textStyle(font);
    return *style_;
  }

 private:
  mutable std::shared_ptr<const TextStyle> style_;
};

}  // namespace report
