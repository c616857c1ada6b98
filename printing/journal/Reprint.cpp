#include "printing/journal/Reprint.h"

#include <algorithm>

#include "templates/TemplateLibrary.h"
#include "thermal/ThermalLabel.h"

namespace waybill {

std::vector<ReprintGroup> reprintGroups(std::vector<const JournalEntry*> chosen) {
  // The journal lists newest first; sheets go out again in the order they
  // first went, job by job and page by page.
  std::sort(chosen.begin(), chosen.end(), [](const JournalEntry* a, const JournalEntry* b) {
    if (a->job != b->job) return a->job < b->job;
    if (a->page != b->page) return a->page < b->page;
    return a->id < b->id;
  });
  std::vector<ReprintGroup> groups;
  for (const JournalEntry* e : chosen) {
    const bool label = thermalWindowByName(e->where.window).has_value();
    const QDate day = label ? e->time.date() : QDate();
    auto same = [&](const ReprintGroup& g) {
      return g.window == e->where.window && g.templateNumber == e->where.templateNumber && g.labelDay == day;
    };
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
  std::unique_ptr<ReprintReport> r(new ReprintReport(group));
  EntrySource* source = &r->source_;
  if (thermalWindowByName(group.window)) {
    LabelContent content;
    content.field = [source](Role role, const QString& column) { return source->value(role, column); };
    content.addressLines = [source](int index) {
      const LabelItem* slot = findLabelItem(QStringLiteral("DBMemo%1").arg(index));
      return ThermalReport::addressLines(source->value(slot->role, QString::fromUtf8(slot->content)));
    };
    content.date = labelDate(group.labelDay);
    r->label_ = std::make_unique<ThermalReport>(layout.shift, std::move(content));
  } else {
    auto kind = windowByName(group.window);
    if (!kind) {
      error = QStringLiteral("打印记录里的窗口 %1 不是本软件的打印窗口，无法重新打印").arg(group.window);
      return nullptr;
    }
    if (!TemplateLibrary::instance().has(group.templateNumber)) {
      error = QStringLiteral("模板 %1 已不在模板库中，无法重新打印").arg(group.templateNumber);
      return nullptr;
    }
    // Each slot takes the lines its memo would have shown for the value:
    // the same breaking, at the same font, as the window's print.
    r->waybill_ = std::make_unique<WaybillReport>(
        TemplateLibrary::instance().get(*kind, group.templateNumber), layout, [source, layout](const FieldSlot& s) {
          return WaybillReport::memoLines(s, layout, source->value(s.role, s.column));
        });
  }
  r->report().source = source;
  return r;
}

ReprintReport::ReprintReport(const ReprintGroup& group) : source_(group.entries) {}

ReprintReport::~ReprintReport() = default;

report::Report& ReprintReport::report() { return waybill_ ? waybill_->report() : label_->report(); }

}  // namespace waybill
