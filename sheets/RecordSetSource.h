// A window's rows as a batch report walks them: each band makes the next row
// current, so that the slots bound to it show that row.  (A print without a
// window walks a spool of the rows it prints itself.)
#pragma once

#include "platform/report/Report.h"
#include "records/core/RecordSet.h"

namespace waybill {

class RecordSetSource : public report::RecordSource {
 public:
  explicit RecordSetSource(RecordSet* rows) : rows_(rows) {}
  bool isOpen() const override { return rows_->isOpen(); }
  int rowCount() const override { return rows_->rowCount(); }
  void moveTo(int row) override { rows_->setCurrentRow(row); }

 private:
  RecordSet* rows_;
};

}  // namespace waybill
