/*
 * Groups chosen journal entries for reprinting and builds each group's report from the values the
 * journal kept. reprintGroups orders and splits the entries. ReprintReport::make then pairs a
 * group's EntrySource with a Sheet whose field lookups read the entry the report is currently on.
 */
#include "printing/journal/Reprint.h"

#include <algorithm>

#include "sheets/SheetWindows.h"

namespace waybill {

std::vector<ReprintGroup> reprintGroups(std::vector<const JournalEntry*> chosen) {
  // The journal lists newest first; sheets go out again in the order they
  // first went, job by job and page by page.
  std::sort(chosen.begin(), chosen.end(), [](const JournalEntry* a, const JournalEntry* b) {
    // Sort by job, then page, then id. The id breaks ties, so entries with equal job and page
    // still get one fixed order.
    if (a->job != b->job) return a->job < b->job;
    if (a->page != b->page) return a->page < b->page;
    return a->id < b->id;
  });
  std::vector<ReprintGroup> groups;
  for (const JournalEntry* e : chosen) {
    const SheetWindow* window = sheetWindow(e->where.window);
    // A window that sheetWindow does not find counts as no label, so its group gets an invalid
    // day; make refuses that group later.
    const bool label = window && !window->waybill();
    const QDate day = label ? e->time.date() : QDate();
    auto same = [&](const ReprintGroup& g) {
      return g.window == e->where.window && g.templateNumber == e->where.templateNumber && g.labelDay == day;
    };
    // The linear search keeps groups in order of first appearance: after sorting, entries of
    // templates 2, 1, 2 give group 2, then group 1.
    auto it = std::find_if(groups.begin(), groups.end(), same);
    if (it == groups.end()) {
      groups.push_back(ReprintGroup{e->where.window, e->where.templateNumber, day, {}});
      it = groups.end() - 1;
    }
    it->entries.push_back(e);
  }
  return groups;
}

QString EntrySource::value(Role role, const QString& column) const {
  const JournalPage& row = current().row;
  for (const auto& [name, value] : role == Role::kSender ? row.sender : row.recipient)
    if (name == column) return value;
  return {};
}

std::unique_ptr<ReprintReport> ReprintReport::make(const ReprintGroup& group, const WaybillLayout& layout,
                                                   QString& error) {
  const SheetWindow* window = sheetWindow(group.window);
  if (!window) {
    error = QStringLiteral("打印记录里的窗口 %1 不是本软件的打印窗口，无法重新打印").arg(group.window);
    return nullptr;
  }
  std::unique_ptr<ReprintReport> r(new ReprintReport(group));
  EntrySource* source = &r->source_;
  SheetContent content;
  // The captured pointer stays valid because source_ lives inside the heap object r, which also
  // owns sheet_.
  content.field = [source](Role role, const QString& column) { return source->value(role, column); };
  // The label's date label prints the day the label was first printed.
  content.labelDate = labelDate(group.labelDay);
  r->sheet_ = Sheet::make(*window, group.templateNumber, layout, std::move(content), source, error);
  if (!r->sheet_) {
    // Sheet::make has already set error; this only adds the reprint's ending.
    error += QStringLiteral("，无法重新打印");
    return nullptr;
  }
  return r;
}

ReprintReport::ReprintReport(const ReprintGroup& group) : source_(group.entries) {}

ReprintReport::~ReprintReport() = default;

report::Report& ReprintReport::report() { return sheet_->report(); }

}  // namespace waybill
