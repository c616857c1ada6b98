#include "platform/report/Report.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/fs/replacement_file.h"
#include "platform/report/Fonts.h"
#include "platform/report/Units.h"

namespace report {

namespace {

// Far beyond any page: the reach of what grows without bound.
constexpr double kFar = 1e7;

// A text's ink may stand out of its line by a quarter of the em before it
// is stray (Drawing::strayInk): the glyphs of the faces the layout names
// stand well inside that.
double inkMargin(const TextMetrics& m) { return m.em / 4; }

// Sets a clip to `box` for the lines that follow, in the band's state or
// the item's own, and takes it back at the end of the item.
class BoxClip {
 public:
  BoxClip(QPainter& p, const Drawing& how) : p_(p), how_(how) {}
  ~BoxClip() {
    if (!on_ || how_.ownState) return;
    if (how_.bandClips) p_.restore();
    else p_.setClipping(false);
  }
  void to(const QRectF& box) {
    if (on_) return;
    on_ = true;
    if (how_.ownState) {
      p_.setClipRect(box, Qt::IntersectClip);
    } else if (how_.bandClips) {
      p_.save();
      p_.setClipRect(box, Qt::IntersectClip);
    } else {
      p_.setClipRect(box);
    }
  }

 private:
  QPainter& p_;
  const Drawing& how_;
  bool on_ = false;
};

// Draws in `colour` where the pen is another, and puts the pen back.
class PenColour {
 public:
  PenColour(QPainter& p, const QColor& colour) : p_(p) {
    if (p.pen().color() == colour && p.pen().style() == Qt::SolidLine) return;
    old_ = p.pen();
    p.setPen(colour);
    changed_ = true;
  }
  ~PenColour() {
    if (changed_) p_.setPen(old_);
  }

 private:
  QPainter& p_;
  QPen old_;
  bool changed_ = false;
};

}  // namespace

void fillEach(QPainter& p, const QRectF* rects, int count, const QColor& colour) {
  if (count <= 0) return;
  const QPen pen = p.pen();
  const QBrush brush = p.brush();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < count; ++i) p.drawRect(rects[i]);
  p.setBrush(brush);
  p.setPen(pen);
}

void Item::draw(QPainter& p) const {
  Drawing alone;
  draw(p, alone);
}

void Item::draw(QPainter& p, Drawing& how) const {
  if (!visible) return;
  if (!how.ownState) return drawItem(p, how);
  p.save();
  drawItem(p, how);
  p.restore();
}

QRectF Item::inkReach() const { return QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar); }

QStringList TextBox::breakLines(const QString& text, const QFont& font, double widthPx) {
  return textStyle(font)->breakLines(text, widthPx);
}

QStringList TextBox::breakLines(const QString& text, const QFont& font, const QSizeF& size) {
  const std::shared_ptr<const TextStyle> style = textStyle(font);
  const double step = style->metrics().height;
  if (step <= 0) return style->breakLines(text, size.width());
  int fit = 0;
  for (double top = 0; lineFits(font, top, size.height()); top += step) ++fit;
  return style->breakLines(text, size.width(), fit + 1);
}

QRectF TextBox::groundReach() const { return background.alpha() > 0 ? box : QRectF(); }

namespace {

// The one line of a box with a fitWidth, set narrower as it says.
void drawFitted(const TextBox& b, QPainter& p, BoxClip& clip, const QString& text) {
  const QFont& font = b.font;
  const double fitWidth = b.fitWidth;
  const QRectF& box = b.box;
  constexpr double kNarrowest = TextBox::kNarrowest;
  std::shared_ptr<const TextStyle> style = textStyle(font);
  ShapedLine line = style->line(text);
  double narrow = line.advance > fitWidth ? fitWidth / line.advance : 1;
  if (narrow < kNarrowest) {
    // Condensed as far as it reads well, and still too wide: a smaller size.
    QFont smaller = font;
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    const double wanted = size * narrow / kNarrowest;
    if (font.pixelSize() > 0) smaller.setPixelSize(std::max(1, int(std::floor(wanted))));
    else smaller.setPointSizeF(wanted * 72 / 96);
    style = textStyle(smaller);
    line = style->line(text);
    narrow = line.advance > fitWidth ? fitWidth / line.advance : 1;
  }
  const QPointF origin(box.left(), box.top() + style->metrics().ascent);
  QTransform condensed;
  condensed.scale(narrow, 1);
  if (!line.ink.isEmpty() && !box.contains(condensed.mapRect(line.ink).translated(origin))) clip.to(box);
  p.save();
  p.translate(origin);
  p.scale(narrow, 1);
  line.draw(p, QPointF(0, 0));
  p.restore();
}

}  // namespace

void TextBox::drawItem(QPainter& p, Drawing& how) const {
  if (how.ground && background.alpha() > 0) {
    fillEach(p, &box, 1, background);
  }
  const TextStyle& style = style_(font);
  const TextMetrics& m = style.metrics();
  PenColour pen(p, colour);
  // The box cuts what does not fit in it; a line whose glyphs lie inside
  // the box needs no clip, and most do.
  BoxClip clip(p, how);
  if (fitWidth > 0) {
    if (!lines.isEmpty() && lineFits(font, box.top(), box.bottom())) drawFitted(*this, p, clip, lines.front());
    return;
  }
  double top = box.top();
  for (const QString& text : lines) {
    if (top + m.height > box.bottom() + 1e-6) break;  // lineFits
    const ShapedLine line = style.line(text);
    const QPointF origin(box.left(), top + m.ascent);
    if (!line.ink.isEmpty() && !box.contains(line.ink.translated(origin))) clip.to(box);
    line.draw(p, origin);
    top += m.height;
  }
}

bool TextBox::lineFits(const QFont& font, double top, double bottom) {
  // Judged by the Windows face's line, as the form's boxes were drawn for
  // it; a hair's tolerance for the sums of fractional pixels.
  return top + textMetrics(font).height <= bottom + 1e-6;
}

void Label::setCaption(const QString& caption) {
  lines = QStringList{caption};
  const TextStyle& style = style_(font);
  box.setSize(QSizeF(style.line(caption).advance, style.metrics().height));
}

QRectF Label::inkReach() const {
  const double margin = inkMargin(style_(font).metrics());
  return box.adjusted(-margin, -margin, margin, margin);
}

void Label::drawItem(QPainter& p, Drawing& how) const {
  if (lines.isEmpty()) return;
  const TextStyle& style = style_(font);
  PenColour pen(p, colour);
  const ShapedLine line = style.line(lines.front());
  const QPointF origin(box.left(), box.top() + style.metrics().ascent);
  if (!line.ink.isEmpty() && !inkReach().contains(line.ink.translated(origin))) how.strayInk = true;
  line.draw(p, origin);
}

QRectF DataText::inkReach() const {
  // Its line, and what grows to the right of it.
  const TextMetrics& m = style_(font).metrics();
  const double margin = inkMargin(m);
  return QRectF(box.left() - margin, box.top() - margin, kFar, m.height + 2 * margin);
}

double DataText::advance() const { return style_(font).line(text ? text() : QString()).advance; }

QRectF DataText::groundReach() const { return QRectF(box.left(), box.top(), kFar, box.height()); }

void DataText::drawItem(QPainter& p, Drawing& how) const {
  const TextStyle& style = style_(font);
  const ShapedLine line = style.line(text ? text() : QString());
  const QPointF origin(box.left(), box.top() + style.metrics().ascent);
  if (!line.ink.isEmpty() && !inkReach().contains(line.ink.translated(origin))) how.strayInk = true;
  if (how.ground) {
    const QRectF ground(box.left(), box.top(), std::max(box.width(), line.advance), box.height());
    fillEach(p, &ground, 1, Qt::white);
  }
  PenColour pen(p, Qt::black);
  line.draw(p, origin);
}

QRectF Rule::inkReach() const {
  return QRectF(box.left(), box.center().y() - thickness / 2, box.width(), thickness);
}

void Rule::drawItem(QPainter& p, Drawing&) const {
  // A thin solid line across the box, at its vertical middle.
  const QRectF line = inkReach();
  fillEach(p, &line, 1, Qt::black);
}

void Picture::drawItem(QPainter& p, Drawing&) const {
  if (!image.isNull()) p.drawImage(box, image);
}

int Report::bandCount() const {
  if (!source || !source->isOpen()) return 1;
  return std::max(1, source->rowCount());
}

Report::Plan Report::planBands(bool onScreen) const {
  Plan plan;
  plan.drawn.resize(items.size());
  plan.ground.resize(items.size());
  std::vector<QRectF> ink(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = *items[i];
    plan.drawn[i] = onScreen || item.printable;
    if (!plan.drawn[i]) continue;
    ink[i] = item.inkReach();
    // A ground one pixel (of the layout, so of any device of 96 dpi or
    // more) short of the ink shares no device pixel with it.
    const QRectF ground = item.groundReach().adjusted(-1, -1, 1, 1);
    if (item.groundReach().isEmpty()) continue;
    for (size_t j = 0; j < i && !plan.ground[i]; ++j)
      plan.ground[i] = plan.drawn[j] && !ink[j].isEmpty() && ink[j].intersects(ground);
  }
  return plan;
}

void Report::renderBand(QPainter& p, int band) const { renderBand(p, band, planBands(false)); }

namespace {

void drawItems(QPainter& p, const std::vector<std::unique_ptr<Item>>& items, const Report::Plan& plan) {
  // The band's state: items that change it put it back.
  p.setPen(QPen(Qt::black));
  p.setBrush(Qt::NoBrush);
  Drawing how;
  how.ownState = false;
  how.bandClips = p.hasClipping();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!plan.drawn[i]) continue;
    how.ground = plan.ground[i] || how.strayInk;
    items[i]->draw(p, how);
  }
}

}  // namespace

void Report::renderBand(QPainter& p, int band, const Plan& plan) const {
  if (source && source->isOpen() && source->rowCount() > 0) source->moveTo(band);
  if (beforePrint) beforePrint();
  drawItems(p, items, plan);
}

void Report::renderScreen(QPainter& p) const { drawItems(p, items, planBands(true)); }

QSizeF Report::paperMm() const {
  if (!page.wholeTenths) return QSizeF(page.width / 10.0, page.length / 10.0);
  return QSizeF(std::round(page.width) / 10.0, std::round(page.length) / 10.0);
}

namespace {

// The replacement file as the device Qt's PDF writer writes to.  Qt goes on
// past a failed write and says nothing, so the first failure is kept, with
// its errno and the file layer's message ("the disk is full: …").
//
// Qt writes a PDF in pieces of a few bytes (every number of every page
// object), so what it writes is held back and handed to the file a
// buffer at a time: one system call per 64 KiB rather than two per piece.
class ReplacementDevice : public QIODevice {
 public:
  explicit ReplacementDevice(atomicfile::ReplacementFile& file) : file_(file) {
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    held_.reserve(kHeld);
  }
  const atomicfile::Error& failure() const { return failure_; }
  bool isSequential() const override { return false; }
  qint64 size() const override {
    struct stat st;
    const qint64 written = ::fstat(file_.fd(), &st) == 0 ? st.st_size : 0;
    return held_.empty() ? written : std::max(written, heldAt_ + qint64(held_.size()));
  }
  // Writes out what is held back; false once a write has failed.
  bool flushHeld() {
    if (held_.empty() || !failure_.ok()) return failure_.ok();
    if (::lseek(file_.fd(), off_t(heldAt_), SEEK_SET) < 0)
      failure_ = {errno, "cannot write \"" + file_.target() + "\": " + std::strerror(errno)};
    else
      failure_ = file_.write(held_.data(), held_.size());
    held_.clear();
    return failure_.ok();
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (!flushHeld()) return -1;
    ssize_t n;
    while ((n = ::pread(file_.fd(), data, size_t(max), off_t(pos()))) < 0 && errno == EINTR) {
    }
    return n;
  }
  qint64 writeData(const char* data, qint64 length) override {
    if (!failure_.ok()) return -1;
    // exactMediaBox writes over what was written; pos() is where.
    const qint64 at = pos();
    if (!held_.empty() && (at != heldAt_ + qint64(held_.size()) || held_.size() + size_t(length) > kHeld) && !flushHeld())
      return -1;
    if (held_.empty()) heldAt_ = at;
    held_.insert(held_.end(), data, data + length);
    if (held_.size() >= kHeld && !flushHeld()) return -1;
    return length;
  }

 private:
  static constexpr size_t kHeld = 64 * 1024;
  atomicfile::ReplacementFile& file_;
  atomicfile::Error failure_;
  std::vector<char> held_;  // written from heldAt_ on, not yet in the file
  qint64 heldAt_ = 0;
};

// Qt's PDF writer compresses every page's content with a fresh zlib
// stream and buffers of ten megabytes that it frees again at once.  Left
// to glibc's defaults, the top of the heap goes back to the system after
// each page and is asked for and faulted in again for the next: some four
// system calls and dozens of page faults a page.  Keeping freed memory at
// the top of the heap (up to 64 MiB, and blocks up to 32 MiB in the heap
// rather than mapped each time) costs no resident memory that was not
// already in use, since untouched pages are never faulted in.
void keepFreedHeapForPages() {
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
  }();
  (void)done;
}

}  // namespace

QString writePdf(const Report& r, const QString& path, const Progress& progress) {
  // Into a temporary file beside the target, which replaces it only once
  // the PDF is whole: a full disk or a cancelled print leaves an existing
  // PDF as it was.
  auto made = atomicfile::ReplacementFile::create(QFile::encodeName(path).toStdString());
  if (auto* e = std::get_if<atomicfile::Error>(&made)) return QString::fromStdString(e->message);
  auto& file = std::get<atomicfile::ReplacementFile>(made);
  ReplacementDevice out(file);
  keepFreedHeapForPages();
  bool cancelled = false;
  {
    QPdfWriter pdf(&out);
    const int dpi = 1200;
    pdf.setResolution(dpi);
    pdf.setPageSize(QPageSize(r.paperMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("waybill"));
    // Qt's writer keeps the page in whole points and measures the content
    // from that page's top; exactMediaBox below gives the page its exact
    // height, so the content moves by the difference to stay where it
    // belongs from the top edge.
    const double exactHeightPt = r.paperMm().height() * 72 / 25.4;
    const double lift = exactHeightPt - pdf.pageLayout().fullRectPoints().height();
    QPainter p;
    if (!p.begin(&pdf)) return QStringLiteral("cannot write %1").arg(path);
    const Report::Plan plan = r.planBands(false);
    const int total = r.bandCount();
    for (int band = 0; band < total && !cancelled; ++band) {
      if (band > 0) pdf.newPage();
      p.save();
      p.translate(0, -lift * dpi / 72.0);
      p.scale(dpi / 96.0, dpi / 96.0);
      r.renderBand(p, band, plan);
      p.restore();
      cancelled = progress && !progress(band + 1, total);
    }
    p.end();
  }
  if (cancelled) return QStringLiteral("cancelled");
  QString fixed = out.flushHeld() ? exactMediaBox(out, r.paperMm(), path) : QString();
  if (!out.flushHeld()) return QString::fromStdString(out.failure().message);
  if (!fixed.isEmpty()) return fixed;
  if (auto e = file.commit(); !e.ok()) return QString::fromStdString(e.message);
  return {};
}

namespace {

// `value` in as many characters as `width`, so that it can stand in the
// place of a number of that width.
QByteArray numberOfWidth(double value, qsizetype width) {
  for (int decimals = 9; decimals >= 0; --decimals) {
    QByteArray n = QByteArray::number(value, 'f', decimals);
    if (n.size() == width) return n;
    if (n.size() < width) return n + QByteArray(width - n.size(), ' ');
  }
  return {};
}

// numberOfWidth for one value, remembered for the width last asked: every
// page of a PDF has the same size written the same way.
class NumberText {
 public:
  const QByteArray& of(double value, qsizetype width) {
    if (width != width_) {
      text_ = numberOfWidth(value, width);
      width_ = width;
    }
    return text_;
  }

 private:
  qsizetype width_ = -1;
  QByteArray text_;
};

// Reads `n` bytes from where `device` stands, through short reads.
bool readFully(QIODevice& device, char* data, qint64 n) {
  while (n > 0) {
    const qint64 got = device.read(data, n);
    if (got <= 0) return false;
    data += got;
    n -= got;
  }
  return true;
}

// Where the run of digits and points from `from` ends.
size_t numberEnd(std::string_view text, size_t from) {
  while (from < text.size() && ((text[from] >= '0' && text[from] <= '9') || text[from] == '.')) ++from;
  return from;
}

}  // namespace

QString exactMediaBox(QIODevice& pdfFile, const QSizeF& mm, const QString& name, qint64 pieceBytes) {
  // Qt's PDF writer keeps page sizes in whole points.  The exact size goes
  // in place of every page's, in as many characters, so that every offset
  // of the file stays right.  The file is read a piece at a time and only
  // the stretch that holds the numbers is written back: a batch of thirty
  // thousand waybills must not need its PDF in memory, nor memory that
  // grows with its pages.
  static constexpr std::string_view kBox = "/MediaBox [0 0 ";
  // Pieces overlap by more than any box Qt writes ("/MediaBox [0 0
  // 651.749953 360.141732]"), so a box that the end of one piece cuts is
  // whole in the next, and is left to it.
  constexpr qint64 kOverlap = 128;
  pieceBytes = std::max(pieceBytes, 2 * kOverlap);
  const double widthPt = mm.width() * 72 / 25.4, heightPt = mm.height() * 72 / 25.4;
  const qint64 size = pdfFile.size();
  QByteArray piece(pieceBytes, Qt::Uninitialized);
  NumberText widths, heights;
  for (qint64 at = 0; at < size; at += pieceBytes - kOverlap) {
    const qint64 n = std::min(pieceBytes, size - at);
    if (!pdfFile.seek(at) || !readFully(pdfFile, piece.data(), n))
      return QStringLiteral("cannot read %1 back: %2").arg(name, pdfFile.errorString());
    const bool last = at + n == size;
    const std::string_view text(piece.constData(), size_t(n));
    const size_t mine = last ? text.size() : text.size() - kOverlap;  // where boxes of the next piece begin
    // The numbers of every box of the piece are put in place, then the
    // piece goes back in one write, from the first number changed to the
    // end of the last: one write a piece rather than one a page.
    size_t changedFrom = std::string_view::npos, changedTo = 0;
    for (size_t from = text.find(kBox); from != std::string_view::npos && from < mine; from = text.find(kBox, from + 1)) {
      const size_t w = from + kBox.size(), wEnd = numberEnd(text, w);
      if (wEnd == w || wEnd >= text.size() || text[wEnd] != ' ') continue;
      const size_t h = wEnd + 1, hEnd = numberEnd(text, h);
      if (hEnd == h || hEnd >= text.size() || text[hEnd] != ']') continue;
      const QByteArray& width = widths.of(widthPt, qsizetype(wEnd - w));
      const QByteArray& height = heights.of(heightPt, qsizetype(hEnd - h));
      if (width.isEmpty() || height.isEmpty()) return QStringLiteral("cannot give %1 its page size").arg(name);
      std::memcpy(piece.data() + w, width.constData(), size_t(width.size()));
      std::memcpy(piece.data() + h, height.constData(), size_t(height.size()));
      changedFrom = std::min(changedFrom, w);
      changedTo = hEnd;
      from = hEnd;
    }
    if (changedFrom != std::string_view::npos) {
      const qint64 length = qint64(changedTo - changedFrom);
      if (!pdfFile.seek(at + qint64(changedFrom)) || pdfFile.write(piece.constData() + changedFrom, length) != length)
        return QStringLiteral("cannot write %1: %2").arg(name, pdfFile.errorString());
    }
    if (last) break;
  }
  return {};
}

}  // namespace report
