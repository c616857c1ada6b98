/*
 * Provides screen widgets for a memo and the branding label. Each is drawn with the report's own
 * drawing types, so it shows what the paper shows. MemoView's setters repaint, and lines() decides
 * the breaks that both paintEvent and the print box use. LabelView builds a report Label once to
 * size itself and again on each paint. Both let mouse events through to whatever lies beneath.
 */
#include "sheets/windows/MemoView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "platform/report/Report.h"

namespace waybill {

MemoView::MemoView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void MemoView::setText(const QString& text) {
  // setText and setCrowded skip the repaint when nothing changed. The font and one-line setters
  // always repaint.
  if (text == text_) return;
  text_ = text;
  update();
}

void MemoView::setMemoFont(const QFont& f) {
  font_ = f;
  update();
}

void MemoView::setOneLine(bool oneLine) {
  oneLine_ = oneLine;
  update();
}

void MemoView::setCrowded(bool crowded) {
  if (crowded == crowded_) return;
  crowded_ = crowded;
  update();
}

QStringList MemoView::lines() const {
  // Empty text gives no lines rather than one empty line.
  if (oneLine_) return text_.isEmpty() ? QStringList() : QStringList{text_};
  return report::TextBox::breakLines(text_, font_, QSizeF(size()));
}

void MemoView::paintEvent(QPaintEvent*) {
  // Drawn as the print box draws itself, at the same line breaks.
  report::TextBox box;
  box.box = QRectF(0, 0, width(), height());
  box.font = font_;
  box.background = Qt::transparent;
  box.colour = QColor(0, 0, 160);
  box.lines = lines();
  if (oneLine_) box.fitWidth = width();
  QPainter p(this);
  // A translucent red fill with a 1 px red border. The rectangle is shrunk by one so the right and
  // bottom edges fall inside the widget.
  if (crowded_) {
    p.fillRect(rect(), QColor(255, 0, 0, 40));
    p.setPen(QPen(Qt::red, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  box.draw(p);
}

LabelView::LabelView(const QString& caption, const QFont& font, QWidget* parent)
    : QWidget(parent), caption_(caption), font_(font) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  report::Label label;
  label.font = font_;
  label.setCaption(caption_);
  // The size is rounded up so the caption's fractional size is not clipped.
  resize(int(std::ceil(label.box.width())), int(std::ceil(label.box.height())));
}

void LabelView::paintEvent(QPaintEvent*) {
  report::Label label;
  label.font = font_;
  label.setCaption(caption_);
  QPainter p(this);
  label.draw(p);
}

}  // namespace waybill
