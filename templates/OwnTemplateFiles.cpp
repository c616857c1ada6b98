/*
 * Writes, renames, copies and removes a shop's template files and the pictures beside them.
 * saveOwnTemplate writes every new template: duplicateOwnTemplate passes it the copied template
 * with its picture bytes, and each file it writes goes through replaceFileWhole. templateStem
 * makes a stem from a caption, and uniqueStem keeps it clear of any template or picture already in
 * the folder. A picture is removed only after picturesNamed, a scan of the folder's template
 * files, finds no other template still naming it.
 */
#include "templates/OwnTemplateFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include "templates/TemplateFile.h"

namespace waybill {

namespace {

// A caption is cut to this many characters before it becomes a stem, and uniqueStem may still add
// "-N" after it.
constexpr int kMaxStemLength = 40;
// A scan of an A4 form at 600 dpi is about 10 MB as a JPEG; a picture
// larger than this is no form's.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

const QStringList& pictureSuffixes() {
  static const QStringList suffixes = {QStringLiteral("jpg"), QStringLiteral("png")};
  return suffixes;
}

// Whether `stem` takes no file of the folder: no template and no picture
// of that name, unless it is the stem being replaced.
bool stemFree(const QDir& dir, const QString& stem) {
  // A stem is taken when STEM.wbt, STEM.jpg or STEM.png exists, so a new stem cannot land on
  // another template's picture name.
  if (dir.exists(stem + QStringLiteral(".wbt"))) return false;
  for (const QString& suffix : pictureSuffixes())
    if (dir.exists(stem + '.' + suffix)) return false;
  return true;
}

QString uniqueStem(const QDir& dir, const QString& stem) {
  if (stemFree(dir, stem)) return stem;
  // Tries stem-2, stem-3 and so on until one is free. For example, with a.wbt and a-2.png present,
  // "a" gives "a-3". The loop ends only when a free name is found.
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1-%2").arg(stem).arg(n);
    if (stemFree(dir, candidate)) return candidate;
  }
}

// The picture names the folder's template files give, but `except`'s.
QSet<QString> picturesNamed(const QString& folder, const QString& except) {
  QSet<QString> names;
  // Compared with the entries' paths, which readTemplateFile makes absolute.
  const QString skip = QFileInfo(except).absoluteFilePath();
  for (const TemplateFileEntry& e : readTemplateFolder(folder))
    if (e.path != skip && e.loaded && !e.loaded->pictureFile.isEmpty())
      names.insert(QFileInfo(e.loaded->pictureFile).fileName());
  return names;
}

}  // namespace

bool isValidCaption(const QString& text) {
  return !text.isEmpty() && text.size() <= kMaxCaptionLength && text == text.trimmed() && !text.contains('#') &&
         !text.contains('\n') && !text.contains('\r');
}

QString templateStem(const QString& caption) {
  QString stem;
  for (QChar c : caption.left(kMaxStemLength)) {
    // Spaces become '_' as well, because the template file splits its words at blanks. For
    // example, "My form/v2" becomes "My_form_v2".
    const bool unsafe = c == '/' || c == '\\' || c == '#' || c.isSpace() || c.category() == QChar::Other_Control;
    stem += unsafe ? QChar('_') : c;
  }
  while (stem.startsWith('.')) stem.remove(0, 1);
  return stem.isEmpty() ? QStringLiteral("template") : stem;
}

QString pictureSuffix(const QByteArray& picture) {
  QBuffer buffer;
  buffer.setData(picture);
  buffer.open(QIODevice::ReadOnly);
  // The format is decided from the bytes' content, not from any file name.
  const QByteArray format = QImageReader::imageFormat(&buffer);
  if (format == "jpeg") return QStringLiteral("jpg");
  if (format == "png") return QStringLiteral("png");
  return {};
}

std::optional<SavedTemplate> saveOwnTemplate(const QString& folder, WaybillTemplate t, const QByteArray& picture,
                                             const QString& replacing, QString& error,
                                             const QString& preferredStem) {
  // Checked first so that no folder or file is made for a template that cannot be written. When
  // the caption is valid, the error names the courier.
  if (!isValidCaption(t.caption) || (!t.courier.isEmpty() && !isValidCaption(t.courier))) {
    error = QStringLiteral("a template's caption or courier cannot be \"%1\"")
                .arg(isValidCaption(t.caption) ? t.courier : t.caption);
    return std::nullopt;
  }
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot make the folder %1").arg(folder);
    return std::nullopt;
  }
  const QDir dir(folder);
  QString oldPicture;
  QString stem;
  if (!replacing.isEmpty()) {
    // A replaced template keeps its stem and so its file name. Its old picture's bare name is
    // noted so it can be removed after the write.
    stem = QFileInfo(replacing).completeBaseName();
    const TemplateFileEntry old = readTemplateFile(replacing);
    if (old.loaded && !old.loaded->pictureFile.isEmpty()) oldPicture = QFileInfo(old.loaded->pictureFile).fileName();
  } else {
    // Uniqueness is checked against the made-safe stem. For example, caption "Form" with Form.wbt
    // present is saved as Form-2.wbt.
    stem = uniqueStem(dir, templateStem(preferredStem.isEmpty() ? t.caption : preferredStem));
  }
  QString pictureName;
  if (!picture.isEmpty()) {
    const QString suffix = pictureSuffix(picture);
    if (suffix.isEmpty()) {
      error = QStringLiteral("the picture is neither a JPEG nor a PNG");
      return std::nullopt;
    }
    // The picture shares the template's stem, with the suffix taken from its content.
    pictureName = stem + '.' + suffix;
  }
  // Set before the text is built so the file names the new picture. Saving with an empty picture
  // therefore drops any picture the template named before.
  t.pictureFile = pictureName;
  // What is written must read back: a box outside the band or a caption
  // the format cannot hold is refused before any file changes.
  const QString text = templateFileText(t);
  QString why;
  if (!parseTemplateFile(text, why)) {
    error = QStringLiteral("the template cannot be saved: %1").arg(why);
    return std::nullopt;
  }
  SavedTemplate saved;
  saved.templatePath = dir.absoluteFilePath(stem + QStringLiteral(".wbt"));
  if (!pictureName.isEmpty()) {
    saved.picturePath = dir.absoluteFilePath(pictureName);
    // The picture goes first, so the new template file is written only once its picture is in
    // place.
    error = replaceFileWhole(saved.picturePath, picture);
    if (!error.isEmpty()) return std::nullopt;
  }
  error = replaceFileWhole(saved.templatePath, text.toUtf8());
  if (!error.isEmpty()) return std::nullopt;
  // The scan runs after the new template file is written, so it sees this template's new text. The
  // old picture goes only when no template of the folder, this one included, still names it.
  if (!oldPicture.isEmpty() && oldPicture != pictureName && !picturesNamed(folder, QString()).contains(oldPicture))
    QFile::remove(dir.absoluteFilePath(oldPicture));
  return saved;
}

QByteArray ownPictureBytes(const WaybillTemplate& t) {
  if (t.pictureFile.isEmpty()) return {};
  QFile f(t.pictureFile);
  // The size is checked before opening, so an oversized file reads as no picture, the same as a
  // missing one.
  if (f.size() > kMaxPictureBytes || !f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString renameOwnTemplate(const QString& path, const QString& caption) {
  TemplateFileEntry e = readTemplateFile(path);
  if (!e.loaded) return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.problem);
  if (!isValidCaption(caption)) return QStringLiteral("a caption cannot be \"%1\"").arg(caption);
  e.loaded->caption = caption;
  // Rewrites the entry's absolute path with only the caption changed. The file name, and with it
  // the picture and the number from the folder's name order, stay the same.
  return replaceFileWhole(e.path, templateFileText(*e.loaded).toUtf8());
}

std::optional<QString> duplicateOwnTemplate(const QString& path, const QString& caption, QString& error) {
  const TemplateFileEntry e = readTemplateFile(path);
  if (!e.loaded) {
    error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.problem);
    return std::nullopt;
  }
  WaybillTemplate copy = *e.loaded;
  copy.caption = caption;
  // Saved with no `replacing`, so the copy takes its own stem from the new caption and gets its
  // own copy of the picture bytes. An unreadable picture gives a copy without one.
  auto saved = saveOwnTemplate(QFileInfo(path).absolutePath(), copy, ownPictureBytes(copy), QString(), error);
  if (!saved) return std::nullopt;
  return saved->templatePath;
}

QString deleteOwnTemplate(const QString& path) {
  // A damaged file is still read first for its absolute path, and it is removed even though it
  // names no picture.
  const TemplateFileEntry e = readTemplateFile(path);
  QFile f(e.path);
  if (!f.remove()) return QStringLiteral("cannot remove %1: %2").arg(e.path, f.errorString());
  if (e.loaded && !e.loaded->pictureFile.isEmpty()) {
    const QFileInfo picture(e.loaded->pictureFile);
    // Scans the picture's own folder. For a template read by readTemplateFile, that is the
    // template's folder.
    if (!picturesNamed(picture.absolutePath(), e.path).contains(picture.fileName())) QFile::remove(picture.absoluteFilePath());
  }
  return {};
}

}  // namespace waybill
