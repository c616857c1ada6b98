// TemplateDraft: the template the designer ("模板设计") is making, apart from
// any window: its boxes (field slots), the branding label's place, the
// picture of the form and where it lies, the paper, and the caption and
// courier it will be saved under.
//
// Every change goes through a method here and is announced by a signal, so
// that the scene and the panel only show the draft and the undo commands
// (DraftCommands.h) only change it.  Positions are whole layout px of the
// sheet, as the template file keeps them; the paper is in 0.1 mm.
//
// The draft keeps its own undo stack: the commands pushed onto it reach
// into this draft and into nothing else.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QTransform>
#include <QUndoStack>
#include <vector>

#include "templates/WaybillTemplate.h"

namespace waybill {

// The picture of the blank form and where it lies on the sheet.
struct DraftPicture {
  QImage image;          // null without a picture: the sheet shows grey
  QTransform transform;  // picture px to layout px of the sheet
  QByteArray bytes;      // the file as read, kept when saved unchanged
  bool own = false;      // the shop's picture rather than a built-in's drawing
};

class TemplateDraft : public QObject {
  Q_OBJECT
 public:
  // A blank form of 230 x 127 mm without boxes or picture, the branding
  // label at its bottom-left, not modified.
  explicit TemplateDraft(QObject* parent = nullptr);

  const std::vector<FieldSlot>& fieldSlots() const { return slots_; }
  QPoint label() const { return label_; }
  QRect labelBox() const { return QRect(label_, kBrandingSize); }
  double pageWidth() const { return pageWidth_; }    // 0.1 mm
  double pageLength() const { return pageLength_; }  // 0.1 mm
  // The sheet in layout px: the paper to the nearest whole px, the band of
  // the template saved.
  QSize sheetSize() const;
  bool notBold() const { return notBold_; }
  const DraftPicture& picture() const { return picture_; }
  // As typed: designedTemplate() trims them.
  const QString& caption() const { return caption_; }
  const QString& courier() const { return courier_; }
  // The built-in template copied (1..36), 0 for a blank form or a template
  // opened from its file.
  int startedFrom() const { return startedFrom_; }
  // The template file the draft was read from or last saved to: saving
  // replaces it.  Empty for a new template not yet saved.
  const QString& filePath() const { return filePath_; }
  // Changed since it was made, opened or saved.
  bool isModified() const { return modified_; }

  // The template as saved (its picture not yet named): the band is the
  // sheet and the picture covers it; the slots numbered in their order.
  WaybillTemplate designedTemplate() const;
  // The picture as saved: the sheet's size, the form drawn where it lies
  // on it (white elsewhere); null without a picture.
  QImage sheetPicture() const;
  // Whether the picture lies as a saved one is read back: stretched over
  // the whole sheet, neither calibrated nor moved since.
  bool pictureCoversSheet() const;
  // `r` moved, not sized, into the sheet as far as it fits.
  QRect clampToSheet(QRect r) const;
  // A new box of `role`, `column` and character height `charHeight`, as
  // wide as the column's values usually are and one line high, placed down
  // the sheet's left side under the boxes there are.
  FieldSlot newSlot(Role role, const QString& column, int charHeight) const;

  // The changes.  REQUIRES: `index` within the slots (for insertSlot, up to
  // their count).
  void insertSlot(int index, const FieldSlot& s);
  void removeSlot(int index);
  void setSlot(int index, const FieldSlot& s);
  void setLabel(QPoint at);
  void setPicture(const DraftPicture& p);
  void setPaper(double widthTenthMm, double lengthTenthMm);
  void setNotBold(bool notBold);
  void setCaption(const QString& caption);
  void setCourier(const QString& courier);

  // Starts again from built-in template `number` (1..36), or from a blank
  // form for 0: its boxes, label and paper; its drawn form from
  // `formsFolder` (platform/ui/Locations.h's shipped files) unless the draft
  // has a picture of the shop's own, which stays; its caption and courier
  // where none is given yet.  Forgets what can be undone.
  void startFrom(int number, const QString& formsFolder);
  // Takes the template `t`, read from `path`, with the bytes of its picture
  // (empty for none), stretched over the sheet as saved.  Forgets what can
  // be undone; the draft is then not modified.
  void load(const WaybillTemplate& t, const QByteArray& pictureBytes, const QString& path);
  // The draft was written to `path`: saving again replaces it.
  void markSaved(const QString& path);

  QUndoStack* undoStack() { return &undo_; }

 signals:
  void slotInserted(int index);
  void slotRemoved(int index);
  void slotChanged(int index);
  void labelChanged(QPoint at);
  void pictureChanged();
  void paperChanged();
  void notBoldChanged(bool notBold);
  void captionChanged(const QString& caption);
  void courierChanged(const QString& courier);
  // startFrom() or load() replaced everything at once.
  void replaced();

 private:
  void touch() { modified_ = true; }

  std::vector<FieldSlot> slots_;
  QPoint label_;
  double pageWidth_ = 2300, pageLength_ = 1270;
  bool notBold_ = false;
  DraftPicture picture_;
  QString caption_, courier_;
  int startedFrom_ = 0;
  QString filePath_;
  bool modified_ = false;
  // Last, so that it and the commands in it go first.
  QUndoStack undo_;
};

}  // namespace waybill
