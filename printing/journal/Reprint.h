// Printing journalled sheets again, from the values the journal kept: the
// reports of a reprint, without a window.
//
// A report prints one template (or the label) at one layout, so the chosen
// entries go out in groups: one per window and template, and for the
// label one per day too, since its date label prints the day the label
// was first printed, as the torn one showed it.
#pragma once

#include <QDate>
#include <memory>
#include <optional>
#include <vector>

#include "platform/report/Report.h"
#include "sheets/PrintJournal.h"
#include "sheets/Sheet.h"

namespace waybill {

struct ReprintGroup {
  QString window;          // the window that first printed them
  int templateNumber = 0;  // 0: a label window's label
  QDate labelDay;          // the label's date; invalid for a waybill template
  std::vector<const JournalEntry*> entries;  // oldest first
};

// The chosen entries (not owned; they must outlive the groups) in the
// order they were first printed, in groups by first appearance.
std::vector<ReprintGroup> reprintGroups(std::vector<const JournalEntry*> chosen);

// The entries of a group as a report walks them: band k prints entry k.
class EntrySource : public report::RecordSource {
 public:
  explicit EntrySource(std::vector<const JournalEntry*> entries) : entries_(std::move(entries)) {}
  bool isOpen() const override { return true; }
  int rowCount() const override { return int(entries_.size()); }
  void moveTo(int row) override { current_ = row; }
  const JournalEntry& current() const { return *entries_[size_t(current_)]; }
  // The value the current entry printed in `column` of the sender's or the
  // recipient's row; empty where it kept none.
  QString value(Role role, const QString& column) const;

 private:
  std::vector<const JournalEntry*> entries_;
  int current_ = 0;
};

// A group's report: the template's (or the label's) items at `layout` (the
// shifts and the font of the window that printed them, when the session
// has it; the template's own otherwise), over the group's entries.
class ReprintReport {
 public:
  // Nothing, and `error` says why, when the group's window is not one of
  // the program's or its template is no longer in the library.
  static std::unique_ptr<ReprintReport> make(const ReprintGroup& group, const WaybillLayout& layout,
                                             QString& error);
  ~ReprintReport();
  ReprintReport(const ReprintReport&) = delete;
  ReprintReport& operator=(const ReprintReport&) = delete;

  report::Report& report();
  const EntrySource& source() const { return source_; }

 private:
  explicit ReprintReport(const ReprintGroup& group);
  EntrySource source_;
  std::unique_ptr<Sheet> sheet_;
};

}  // namespace waybill
