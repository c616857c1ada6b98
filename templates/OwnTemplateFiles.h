// The files of the shop's own templates in their folder (templates/
// TemplateLibrary.h): saving a template with its picture beside it,
// renaming, duplicating and deleting one.  The designer and the manager
// window work through these; they word the errors.
//
// A template is kept as STEM.wbt (templates/TemplateFile.h) and its picture
// as STEM.jpg or STEM.png beside it.  The stem comes from the caption, made
// safe as a file name and as a word of the template file (no folder, no
// space, no '#'), and made unique so that it takes no other template's file
// or picture.  Every file is written into a temporary file and renamed over
// its target (platform/fs), so a crash or a full disk leaves the folder's
// files whole: the old template or the new one, never half of either.
//
// A failure is a value: the reason, naming the file, in `error` beside a
// missing result, or as the returned text where nothing else comes back
// (empty on success).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "records/core/WholeFile.h"
#include "templates/WaybillTemplate.h"

namespace waybill {

// Whether `text` can stand as a template's caption or courier: not empty,
// at most kMaxCaptionLength characters, without '#' (which starts a comment
// in the file), a line break, or space at either end.
inline constexpr int kMaxCaptionLength = 60;
bool isValidCaption(const QString& text);

// The file stem a template of `caption` is saved under: the caption with
// folders' separators, spaces, '#' and control characters turned into '_'
// and a leading '.' dropped; "template" when nothing is left.
QString templateStem(const QString& caption);

// "jpg" or "png" for the bytes of a JPEG or PNG picture; empty for anything
// else.
QString pictureSuffix(const QByteArray& picture);

struct SavedTemplate {
  QString templatePath;
  QString picturePath;  // empty without a picture
};

// Saves `t` into `folder` (made when missing) with `picture` (the bytes of
// a JPEG or PNG; empty for none) beside it.  With `replacing` (a template
// file of the folder) the template keeps that file and its place in the
// menus; otherwise a new stem is taken from `preferredStem` (made safe by
// templateStem) or else from the caption.  The picture goes
// first, then the template file; a picture the template no longer names is
// removed afterwards unless another template of the folder names it.  A
// template that would not read back (a box outside the band, a caption
// isValidCaption refuses) is refused before any file changes.
std::optional<SavedTemplate> saveOwnTemplate(const QString& folder, WaybillTemplate t, const QByteArray& picture,
                                             const QString& replacing, QString& error,
                                             const QString& preferredStem = {});

// The bytes of a template's picture; empty when it has none or the file is
// gone (a missing picture is not an error: the form shows grey).
QByteArray ownPictureBytes(const WaybillTemplate& t);

// Gives the template of `path` a new caption; its file and number stay.
QString renameOwnTemplate(const QString& path, const QString& caption);

// Saves a copy of the template of `path` under `caption`, with a copy of
// its picture; returns the new file's path.
std::optional<QString> duplicateOwnTemplate(const QString& path, const QString& caption, QString& error);

// Removes the template file `path` and its picture, unless another template
// file of the folder names that picture.  A damaged file goes alone.
QString deleteOwnTemplate(const QString& path);

}  // namespace waybill
