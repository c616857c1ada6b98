// A shop's own template as a file: one template per file, in a plain text
// format a person can read, kept in the user's data folder and passed
// between computers.  It is read into the same WaybillTemplate the 36
// built-in templates are, so the same report code prints both.
//
//   waybill-template 1               the format and its version: the first line
//   caption  顺丰速运(新版)            the window title and the menu entry
//   courier  顺丰                     the courier's name
//   page     2300 x 1270             paper width x length, 0.1 mm
//   band     480 x 869               the form's height x width in layout px
//   picture  form.jpg                the blank form's picture, a file beside
//                                    this one (screen only; may be missing)
//   label    72 64                   the branding label's left top, px
//   slot     S 姓名 120 100 97 22    a field: S (sender, outr) or R (recipient,
//            [48]                    inr), its column, box left top width
//                                    height in px, and the character height
//                                    in px when not 15 (large city)
//   print-not-bold                   the fields print in the regular face
//
// Lines may carry a comment after '#'.  Keys may come in any order; caption,
// page, band and at least one slot are required.  Anything else (an unknown
// key or column, a box outside the band, a picture named with a folder, a
// file over 256 KB or of more than 200 slots) makes the file damaged: it is
// listed with the reason, never half read.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "templates/WaybillTemplate.h"

namespace waybill {

inline constexpr int kTemplateFormatVersion = 1;

// Parses a template file's text.  On failure returns nothing and puts the
// reason into `error`.
std::optional<WaybillTemplate> parseTemplateFile(const QString& text, QString& error);

// The text of `t` in the format above (version kTemplateFormatVersion);
// parseTemplateFile gives `t` back.
QString templateFileText(const WaybillTemplate& t);

// What a folder of templates holds: each file's template, or why it is
// damaged.
struct TemplateFileEntry {
  QString path;
  std::optional<WaybillTemplate> loaded;
  QString problem;  // when not loaded
};
// One template file, its picture made absolute (beside the file).
TemplateFileEntry readTemplateFile(const QString& path);
// Every *.wbt file of `folder`, by name; an absent folder holds none.
std::vector<TemplateFileEntry> readTemplateFolder(const QString& folder);

}  // namespace waybill
