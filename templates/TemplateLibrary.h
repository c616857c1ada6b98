// The templates a print window can open: the 36 built in (numbers 1 to 36,
// as each window holds them) and the shop's own, read from the files of
// userTemplateFolder() (templates/TemplateFile.h) when first asked for and
// numbered from kFirstUserTemplate on, in the order of their file names.  A
// shop's own template is the same in all four windows.
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "templates/TemplateFile.h"
#include "templates/WaybillTemplate.h"

namespace waybill {

inline constexpr int kFirstUserTemplate = 101;

// $XDG_DATA_HOME/waybill/templates (~/.local/share/waybill/templates).
QString userTemplateFolder();

class TemplateLibrary {
 public:
  // The program's library, its shop's templates read from
  // userTemplateFolder() on first use.
  static TemplateLibrary& instance();

  // Reads the shop's templates from `folder` again.  REQUIRES: no window
  // holds one of them (references to them end here).
  void load(const QString& folder);
  // The folder last read: where the designer saves and the manager works.
  const QString& folder() const { return folder_; }

  bool has(int number) const;
  // REQUIRES: has(number).
  const WaybillTemplate& get(PrintWindowKind w, int number) const;

  // Every file of the folder, in number order for those that loaded:
  // entry k that loaded is template userNumber(k).
  const std::vector<TemplateFileEntry>& userFiles() const { return files_; }
  int userNumber(size_t entry) const { return numbers_[entry]; }

 private:
  QString folder_;
  std::vector<TemplateFileEntry> files_;
  std::vector<int> numbers_;           // per entry; 0 when it did not load
  std::deque<WaybillTemplate> user_;  // the loaded ones, by number from kFirstUserTemplate
};

}  // namespace waybill
