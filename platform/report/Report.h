// The report engine: one band of printable items on a page of a given size,
// printed once, or once per row of a record source.
//
// Items are placed in pixels of a 96-dpi layout and land on paper at
// px x 254 / 96 tenths of a millimetre, unrounded.  Every output (the
// printer, the preview, a PDF file, and the label window through
// renderScreen) draws through Item::draw, so they cannot drift apart.
//
// A batch prints thousands of bands of the same items, so what does not
// change from band to band is worked out once: each font's drawing font,
// metrics and shaped text (Shaping.h), and which items' white grounds can
// cover anything (planBands).  A band keeps one painter state for all its
// items rather than saving and restoring it for each.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/report/Shaping.h"

class QIODevice;

class QPainter;

namespace report {

// How an item is drawn: on its own (a window's memo), or as one of a
// band's items (Report::renderBand), where the band keeps the painter state
// from item to item rather than saving and restoring it for each.
struct Drawing {
  // Whether the item's white ground (under a data text, a print box or a
  // barcode) is drawn.  Alone it always is; in a band only where it covers
  // an earlier item's ink (Report::planBands), since white on the white of
  // the paper changes nothing.
  bool ground = true;
  // Whether the item has a painter state of its own, saved before it and
  // restored after it.  Otherwise it finds the band's (a black pen, no
  // brush, the band's clip) and leaves it so.
  bool ownState = true;
  // In a band: whether the painter clips already (a clip of the item's own
  // must then be intersected with it, and taken back by restoring).
  bool bandClips = false;
  // Set by an item whose ink went beyond the reach it claims (a glyph
  // larger than any of its font): the rest of the band draws every ground.
  bool strayInk = false;
};

// Fills each of `rects` in `colour`, each a fill of its own, as
// QPainter::fillRect would one by one, but setting the pen and brush once
// for all of them; leaves them as they were.  (A PDF viewer snaps a lone
// rectangle's edges to whole device pixels, and the fills must ink as
// they did; that is also why the rectangles stay in the painter's
// coordinates, the same numbers going through the same matrices.)
void fillEach(QPainter& p, const QRectF* rects, int count, const QColor& colour);

// One printable (or screen-only) thing on the band.
class Item {
 public:
  virtual ~Item() = default;
  // Draws the item alone, ground and all, in a painter state of its own,
  // with the painter in layout pixels.
  void draw(QPainter& p) const;
  // Draws the item as `how` says: the one routine for the screen, the
  // preview, the printer and PDF files.
  void draw(QPainter& p, Drawing& how) const;

  // Where the item's ink can lie, whatever it prints, in layout px (far
  // beyond the page where it grows without bound).  An item that does not
  // say can ink anywhere.
  virtual QRectF inkReach() const;
  // Where the item's white ground can lie; empty for an item without one.
  virtual QRectF groundReach() const { return {}; }

  QRectF box;             // layout px on the band
  bool printable = true;  // false: shown on screen, never printed
  bool visible = true;

 protected:
  virtual void drawItem(QPainter& p, Drawing& how) const = 0;
};

// A box of fixed size whose lines wrap at its width and are cut off at its
// height: what does not fit is not printed.  Text is laid out with the
// Windows metrics of its face (Fonts.h), on screen and on paper alike.
class TextBox : public Item {
 public:
  QFont font;
  QColor background = Qt::white;  // Qt::transparent for none
  QColor colour = Qt::black;
  // The lines to print, as breakLines made them (one routine for screen and
  // paper, so that an address breaks at the same character on both).
  QStringList lines;
  // More than 0: the box holds one line, which is set narrower to fit this
  // width rather than broken or cut: condensed down to kNarrowest of its
  // width, then in a smaller size.  (The width is kept apart from the box so
  // that a box given room to see what its clip cuts still sets its text
  // the same.)
  double fitWidth = 0;
  static constexpr double kNarrowest = 0.75;
  void setText(const QString& text) { lines = breakLines(text, font, box.size()); }
  // Every line of `text` broken at `widthPx`.
  static QStringList breakLines(const QString& text, const QFont& font, double widthPx);
  // The lines a box of `size` shows: those that stand whole in its height
  // (lineFits), and the next, which tells that the text goes on.  However
  // long the text, only these are laid out.
  static QStringList breakLines(const QString& text, const QFont& font, const QSizeF& size);
  // Whether a line of `font` whose top is at `top` fits above `bottom`.
  // Lines stand one under the other at the line height of the Windows
  // face the font stands for (textMetrics in Fonts.h: 15 px for 15 px
  // 宋体), baseline at its ascent; a line that does not fit whole is not
  // printed, nor are those after it.
  static bool lineFits(const QFont& font, double top, double bottom);

  QRectF inkReach() const override { return box; }
  QRectF groundReach() const override;

 protected:
  void drawItem(QPainter& p, Drawing& how) const override;
  StyleOf style_;
};

// A text sized to itself on one line, transparent, never cut.
class Label : public TextBox {
 public:
  Label() { background = Qt::transparent; }
  // Sets the caption and sizes the box to it (the left and top stay).
  void setCaption(const QString& caption);

  QRectF inkReach() const override;
  QRectF groundReach() const override { return {}; }

 protected:
  void drawItem(QPainter& p, Drawing& how) const override;
};

// A text that grows to the right from its left edge, on white.
class DataText : public Item {
 public:
  QFont font;
  std::function<QString()> text;
  // How far the text it prints now reaches to the right of its left edge.
  double advance() const;

  QRectF inkReach() const override;
  QRectF groundReach() const override;

 protected:
  void drawItem(QPainter& p, Drawing& how) const override;
  StyleOf style_;
};

// A thin horizontal rule across the box, at its vertical middle.
class Rule : public Item {
 public:
  double thickness = 1;  // px

  QRectF inkReach() const override;

 protected:
  void drawItem(QPainter& p, Drawing& how) const override;
};

// A picture stretched into its box: for the screen only.
class Picture : public Item {
 public:
  Picture() { printable = false; }
  QImage image;

  QRectF inkReach() const override { return box; }

 protected:
  void drawItem(QPainter& p, Drawing& how) const override;
};

// The rows a report walks, one band each.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual bool isOpen() const = 0;
  virtual int rowCount() const = 0;
  virtual void moveTo(int row) = 0;
};

struct Page {
  double width = 0, length = 0;  // 0.1 mm
  // Printer drivers that take paper sizes in whole tenths of a millimetre
  // get the size rounded so; otherwise the sheet is the exact size.
  bool wholeTenths = false;
};

class Report {
 public:
  Page page;
  std::vector<std::unique_ptr<Item>> items;  // the band's, in drawing order
  RecordSource* source = nullptr;            // not owned; none: one band
  std::function<void()> beforePrint;         // just before each band

  template <class T>
  T* add() {
    auto item = std::make_unique<T>();
    T* raw = item.get();
    items.push_back(std::move(item));
    return raw;
  }

  // How many bands a print makes: one per row, and exactly one with no
  // source, a closed one or an empty one.
  int bandCount() const;

  // Which items a band draws, and which of their grounds: worked out once
  // for a print from the layout alone, whatever the rows hold.  A ground is
  // drawn where it may cover, or touch in a pixel, the ink of an earlier
  // item drawn with it (on the thermal label, the barcode under the
  // waybill number's figures); elsewhere it is white on white.
  struct Plan {
    std::vector<char> drawn, ground;  // per item
  };
  // The plan for printing (the printable items) or for the screen (all).
  Plan planBands(bool onScreen) const;
  // Moves the source to `band`, runs beforePrint, draws the printable items.
  // Leaves the painter with a black pen and no brush.
  // REQUIRES: the painter maps layout pixels.
  void renderBand(QPainter& p, int band) const;
  void renderBand(QPainter& p, int band, const Plan& plan) const;
  // Draws every item, screen-only ones too, as they stand (no row is
  // moved to, nothing runs before): the report in its window.
  void renderScreen(QPainter& p) const;
  // The paper the printer is asked for, in millimetres.
  QSizeF paperMm() const;
};

// Called between bands: `done` of `total` printed; false cancels.
using Progress = std::function<bool(int done, int total)>;

// Writes the report to a PDF file of exactly the page's size, replacing
// `path` whole once the PDF is complete (see platform/fs): a full disk, a
// cancelled print ("cancelled") or a refused target (a read-only file, a
// folder) leaves a file there as it was.  Returns an error text, empty on
// success.
QString writePdf(const Report& r, const QString& path, const Progress& progress = {});
// Sets the page size of the PDF in `pdfFile` (open for reading and
// writing, named `name` in messages) to exactly `mm`, which Qt's writer
// rounds to whole points.  Reads the file `pieceBytes` at a time and writes
// back, once a piece, the stretch of it from the first number it changes to
// the last, so its memory does not grow with the file.  Returns an error
// text, empty on success.
QString exactMediaBox(QIODevice& pdfFile, const QSizeF& mm, const QString& name, qint64 pieceBytes = 1 << 20);

}  // namespace report
