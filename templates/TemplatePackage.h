// A shop's own template and its picture as one file, to take to another
// computer: "管理模板…" exports and imports these.  Plain UTF-8 text, so that
// a person can read what is inside before importing it:
//
//   waybill-template-package 1       the format and its version: the first line
//   template 顺丰速运.wbt            the template file's name, then its text,
//   | waybill-template 1             each line after "| "
//   | caption  顺丰速运
//   | ...
//   picture 顺丰速运.jpg             optional: the picture's name, then its
//   = /9j/4AAQSkZJRgABAQAAAQABAAD... bytes in base64, 76 characters a line
//   end                              the last line: a cut file is seen as cut
//
// Reading refuses, with the reason, anything that is not exactly this: a
// newer or unknown version, a name with a folder in it (or starting with a
// dot, or with a control character), a file over kMaxPackageBytes, a
// template the template reader refuses, a picture that is not a JPEG or PNG
// that decodes (or one of more than kMaxPicturePixels), a template that
// names another picture than the one it comes with, and anything after
// "end".  Nothing is written before the whole file has been read and
// checked.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

#include "templates/WaybillTemplate.h"

namespace waybill {

inline constexpr int kTemplatePackageVersion = 1;
inline constexpr qint64 kMaxPackageBytes = 48 * 1024 * 1024;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

struct TemplatePackage {
  QString templateName;  // as the exporting computer called the file
  WaybillTemplate t;     // its pictureFile: the package's picture name, or empty
  QString pictureName;
  QByteArray picture;    // the picture file's bytes; empty for none
};

// Why a package was refused: the kind, for the window to word, and the
// detail (a name, a size, the template reader's reason).
struct PackageProblem {
  enum Kind {
    kUnreadable,    // the file could not be read: detail is the system's reason
    kNotAPackage,   // not a template package at all
    kBadVersion,    // detail: the version it gives
    kPathInName,    // detail: the name
    kOversize,      // detail: what is too large
    kBadTemplate,   // detail: the template reader's reason
    kBadPicture,    // detail: why
    kDamaged,       // detail: what is wrong
    kCannotSave,    // read well, but could not be saved: the system's reason
  };
  Kind kind = kDamaged;
  QString detail;
};

// The text of a package of `t` (its picture named `pictureName`, empty for
// none) kept as `templateName`.
QByteArray templatePackageText(const WaybillTemplate& t, const QString& templateName, const QString& pictureName,
                               const QByteArray& picture);

std::variant<TemplatePackage, PackageProblem> parseTemplatePackage(const QByteArray& bytes);
std::variant<TemplatePackage, PackageProblem> readTemplatePackage(const QString& path);

// Writes the template file `templatePath` and its picture (when it has one
// and it is there) as a package to `packagePath`, replacing that whole.
// Returns the error, empty on success.
QString exportOwnTemplate(const QString& templatePath, const QString& packagePath);

// Reads the package at `packagePath` and saves its template and picture
// into `folder` as a new template (templates/OwnTemplateFiles.h), named
// after the file it was.  Returns the new template file's path.
std::optional<QString> importTemplatePackage(const QString& packagePath, const QString& folder,
                                             PackageProblem& problem);

}  // namespace waybill
