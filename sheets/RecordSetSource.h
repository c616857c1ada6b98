// Rows as a batch report walks them: each band makes the next row current,
// so that the slots bound to it show that row.  The rows are a record set
// (the windows) or a spool of a whole table (a print without a window).
#pragma once

#include "platform/report/Report.h"
#include "records/core/RecordSet.h"
#include "records/core/RowSpool.h"

namespace waybill {

template <class Rows>
class RowsSource : public report::RecordSource {
 public:
  explicit RowsSource(Rows* rows) : rows_(rows) {}
  bool isOpen() const override { return rows_->isOpen(); }
  int rowCount() const override { return rows_->rowCount(); }
  void moveTo(int row) override { rows_->setCurrentRow(row); }

 private:
  Rows* rows_;
};

using RecordSetSource = RowsSource<RecordSet>;
using RowSpoolSource = RowsSource<RowSpool>;

}  // namespace waybill
