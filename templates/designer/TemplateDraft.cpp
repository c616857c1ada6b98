#include "templates/designer/TemplateDraft.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/report/Units.h"
#include "templates/FormPicture.h"

namespace waybill {

namespace {

// A new box's size: wide enough for what its column usually holds, and
// one line of its characters high (22 px for the usual 15 px, as the
// built-in templates have it).
QSize defaultBoxSize(const QString& column, int charHeight) {
  int width = 160;
  if (column == QStringLiteral("地址")) width = 340;
  else if (column.endsWith(QStringLiteral("单位")) || column == QStringLiteral("内件品名")) width = 300;
  else if (column == QStringLiteral("邮编") || column == QStringLiteral("签名")) width = 110;
  else if (column == QStringLiteral("数量")) width = 60;
  else if (column == QStringLiteral("年")) width = 50;
  else if (column == QStringLiteral("月") || column == QStringLiteral("日")) width = 30;
  const int height = std::max(22, int(std::ceil(charHeight * 22.0 / 15.0)));
  return QSize(width, height);
}

// The mapping that stretches a picture over the whole sheet, as the print
// window draws a shop's form.
QTransform stretchOver(QSize picture, QSize sheet) {
  if (picture.isEmpty()) return {};
  return QTransform::fromScale(double(sheet.width()) / picture.width(), double(sheet.height()) / picture.height());
}

// Where a blank form has the branding label: the sheet's bottom-left.
QPoint blankLabel(QSize sheet) { return QPoint(16, sheet.height() - kBrandingSize.height() - 12); }

// A template's boxes print bold unless its first says otherwise: the file
// keeps one choice for all of them.
bool firstNotBold(const WaybillTemplate& t) { return !t.fieldSlots.empty() && !t.fieldSlots.front().bold; }

}  // namespace

TemplateDraft::TemplateDraft(QObject* parent) : QObject(parent) { label_ = blankLabel(sheetSize()); }

QSize TemplateDraft::sheetSize() const {
  return QSize(report::tenthMmToPx(pageWidth_), report::tenthMmToPx(pageLength_));
}

WaybillTemplate TemplateDraft::designedTemplate() const {
  WaybillTemplate t;
  t.caption = caption_.trimmed();
  t.courier = courier_.trimmed();
  t.pageWidth = pageWidth_;
  t.pageLength = pageLength_;
  const QSize sheet = sheetSize();
  t.bandWidth = sheet.width();
  t.bandHeight = sheet.height();
  t.pictureBox = QRect(QPoint(0, 0), sheet);
  t.label = label_;
  t.fieldSlots = slots_;
  for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
    t.fieldSlots[i].index = int(i) + 1;
    t.fieldSlots[i].templateNumber = 0;
    t.fieldSlots[i].bold = !notBold_;
  }
  return t;
}

QImage TemplateDraft::sheetPicture() const {
  if (picture_.image.isNull()) return {};
  QImage out(sheetSize(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setTransform(picture_.transform);
  p.drawImage(QPointF(0, 0), picture_.image);
  return out;
}

bool TemplateDraft::pictureCoversSheet() const {
  return !picture_.image.isNull() && picture_.transform == stretchOver(picture_.image.size(), sheetSize());
}

QRect TemplateDraft::clampToSheet(QRect r) const {
  const QSize sheet = sheetSize();
  r.moveLeft(std::max(0, std::min(r.left(), sheet.width() - r.width())));
  r.moveTop(std::max(0, std::min(r.top(), sheet.height() - r.height())));
  return r;
}

FieldSlot TemplateDraft::newSlot(Role role, const QString& column, int charHeight) const {
  FieldSlot s;
  s.role = role;
  s.column = column;
  s.fontPixels = charHeight;
  // Down the sheet's left side, one under the other, where the user moves
  // them from; past the bottom they start again at the top.
  const int rows = std::max(1, (sheetSize().height() - 16) / 28);
  s.box = clampToSheet(QRect(QPoint(16, 16 + 28 * (int(slots_.size()) % rows)), defaultBoxSize(column, charHeight)));
  return s;
}

void TemplateDraft::insertSlot(int index, const FieldSlot& s) {
  slots_.insert(slots_.begin() + index, s);
  touch();
  emit slotInserted(index);
}

void TemplateDraft::removeSlot(int index) {
  slots_.erase(slots_.begin() + index);
  touch();
  emit slotRemoved(index);
}

void TemplateDraft::setSlot(int index, const FieldSlot& s) {
  slots_[size_t(index)] = s;
  touch();
  emit slotChanged(index);
}

void TemplateDraft::setLabel(QPoint at) {
  label_ = at;
  touch();
  emit labelChanged(at);
}

void TemplateDraft::setPicture(const DraftPicture& p) {
  picture_ = p;
  touch();
  emit pictureChanged();
}

void TemplateDraft::setPaper(double widthTenthMm, double lengthTenthMm) {
  pageWidth_ = widthTenthMm;
  pageLength_ = lengthTenthMm;
  touch();
  emit paperChanged();
}

void TemplateDraft::setNotBold(bool notBold) {
  if (notBold == notBold_) return;
  notBold_ = notBold;
  touch();
  emit notBoldChanged(notBold);
}

void TemplateDraft::setCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  touch();
  emit captionChanged(caption);
}

void TemplateDraft::setCourier(const QString& courier) {
  if (courier == courier_) return;
  courier_ = courier;
  touch();
  emit courierChanged(courier);
}

void TemplateDraft::startFrom(int number, const QString& formsFolder) {
  slots_.clear();
  if (number == 0) {
    pageWidth_ = 2300;
    pageLength_ = 1270;
    notBold_ = false;
    label_ = blankLabel(sheetSize());
    if (!picture_.own) picture_ = {};
  } else {
    const WaybillTemplate& t = Catalogue::builtIn().get(PrintWindowKind::TDdForm, number);
    slots_ = t.fieldSlots;
    for (FieldSlot& s : slots_) s.templateNumber = 0;
    label_ = t.label;
    notBold_ = firstNotBold(t);
    pageWidth_ = t.pageWidth;
    pageLength_ = t.pageLength;
    if (courier_.isEmpty()) courier_ = t.courier;
    if (caption_.isEmpty()) caption_ = t.caption;
    // Without a picture of the shop's own, the copy shows the built-in's
    // form where the print window shows it.
    if (!picture_.own) {
      DraftPicture p;
      p.image = formPicture(t, formsFolder);
      if (!p.image.isNull()) {
        p.transform = QTransform::fromScale(double(t.pictureBox.width()) / p.image.width(),
                                            double(t.pictureBox.height()) / p.image.height()) *
                      QTransform::fromTranslate(t.pictureBox.left(), t.pictureBox.top());
      }
      picture_ = p;
    }
  }
  startedFrom_ = number;
  undo_.clear();
  modified_ = true;
  emit replaced();
}

void TemplateDraft::load(const WaybillTemplate& t, const QByteArray& pictureBytes, const QString& path) {
  slots_ = t.fieldSlots;
  label_ = t.label;
  notBold_ = firstNotBold(t);
  pageWidth_ = t.pageWidth;
  pageLength_ = t.pageLength;
  caption_ = t.caption;
  courier_ = t.courier;
  // The saved picture covers the sheet; a missing one leaves it grey.
  DraftPicture p;
  p.bytes = pictureBytes;
  p.image = QImage::fromData(p.bytes);
  if (p.image.isNull()) p.bytes.clear();
  else p.transform = stretchOver(p.image.size(), QSize(t.bandWidth, t.bandHeight));
  p.own = true;
  picture_ = p;
  startedFrom_ = 0;
  filePath_ = path;
  undo_.clear();
  modified_ = false;
  emit replaced();
}

void TemplateDraft::markSaved(const QString& path) {
  filePath_ = path;
  modified_ = false;
}

}  // namespace waybill
