// The designer's files, apart from its window: the picture of a blank form
// read from a scan or a photo, a draft opened from a template file, and a
// draft checked and saved into the templates' folder (templates/
// OwnTemplateFiles.h writes the files).
//
// A failure is a value: a message in the user's words naming the file or
// the thing to mend, which the window shows as it is.
#pragma once

#include <QImage>
#include <QString>

#include "templates/designer/TemplateDraft.h"

namespace waybill {

// The most pixels a picture may have: a larger one would take gigabytes
// once decoded.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

struct LoadedPicture {
  QImage image;     // null on failure
  QString problem;  // why, on failure; empty on success
};

// The JPEG or PNG at `path`, turned upright as its EXIF orientation says
// (a phone's photo says how it was held).  Refuses a missing file, another
// format whatever its name, one larger than kMaxPicturePixels and one that
// does not decode.
LoadedPicture loadFormPicture(const QString& path);

// Reads the template file `path` into `draft` (TemplateDraft::load), its
// picture too where that is still there.  On failure returns the message,
// and the draft stays as it was.
QString openDraft(const QString& path, TemplateDraft& draft);

// What keeps a draft from being saved, and where to mend it.
struct DraftProblem {
  enum class Where { kNothing, kCaption, kCourier, kSlots, kSlot, kLabel, kFiles };
  Where where = Where::kNothing;
  int slot = -1;    // for kSlot: the box outside the sheet
  QString message;  // empty when nothing is wrong
  bool ok() const { return where == Where::kNothing; }
};

// A caption that can stand in the menus, a courier that can stand in the
// file, at least one box, and every box and the label on the sheet; the
// first thing wrong.
DraftProblem checkDraft(const TemplateDraft& draft);

// The picture's file as saved: the bytes read, where the picture still
// lies as they were read (no loss from compressing it again); otherwise
// sheetPicture() as a JPEG.  Empty without a picture.
QByteArray savedPictureBytes(const TemplateDraft& draft);

// Checks the draft and writes it into `folder`: a new file the first time,
// replacing draft.filePath() after.  On success the draft is marked saved
// to the file written.
DraftProblem saveDraft(TemplateDraft& draft, const QString& folder);

}  // namespace waybill
