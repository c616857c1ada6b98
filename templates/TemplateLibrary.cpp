/*
 * Loads the shop's templates into one process-wide library and answers lookups by number: 1 to 36
 * go to the built-in catalogue, the rest to the loaded files. load keeps numbers_ parallel to
 * files_, mapping each file entry to its template number or to 0.
 */
#include "templates/TemplateLibrary.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace waybill {

QString userTemplateFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("waybill/templates"));
}

TemplateLibrary& TemplateLibrary::instance() {
  // Built on the first call and never destroyed, so references it returns last until load runs
  // again.
  static TemplateLibrary* library = [] {
    auto* l = new TemplateLibrary;
    l->load(userTemplateFolder());
    return l;
  }();
  return *library;
}

void TemplateLibrary::load(const QString& folder) {
  folder_ = folder;
  files_ = readTemplateFolder(folder);
  numbers_.assign(files_.size(), 0);
  user_.clear();
  for (size_t k = 0; k < files_.size(); ++k) {
    if (!files_[k].loaded) continue;
    WaybillTemplate t = *files_[k].loaded;
    // Damaged files take no number, so numbers stay consecutive. For example, files a, b (damaged)
    // and c get 101 and 102.
    t.number = kFirstUserTemplate + int(user_.size());
    for (FieldSlot& s : t.fieldSlots) s.templateNumber = t.number;
    // The window's outer height: the toolbar and frame above the form, as
    // the built-in windows are, and never taller than a laptop's screen.
    t.windowHeight = std::clamp(t.bandHeight + 112, 300, 760);
    numbers_[k] = t.number;
    user_.push_back(std::move(t));
  }
}

bool TemplateLibrary::has(int number) const {
  return (number >= 1 && number <= 36) ||
         (number >= kFirstUserTemplate && number < kFirstUserTemplate + int(user_.size()));
}

const WaybillTemplate& TemplateLibrary::get(PrintWindowKind w, int number) const {
  if (number <= 36) return Catalogue::builtIn().get(w, number);
  return user_[size_t(number - kFirstUserTemplate)];
}

}  // namespace waybill
