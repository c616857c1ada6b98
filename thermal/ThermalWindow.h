// ThermalWindow: the one design of the four thermal label windows
// (TRddForm, TPrdForm, TErdForm, TPerdForm; sheets/SheetWindows.h says what
// each prints).  It shows the 100 x 180 mm
// label over a picture of the blank stock, prints it without a dialog or
// previews it, once for the current recipient or once per row of a whole
// table, and moves every item by the user's offsets for the rest of the run.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPoint>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "platform/report/Output.h"
#include "sheets/windows/MemoView.h"
#include "sheets/windows/SheetDialog.h"

class QFrame;
class QLineEdit;
class QScrollArea;

namespace waybill {

class LabelSurface;

class ThermalWindow : public SheetDialog {
  Q_OBJECT
 public:
  ThermalWindow(ThermalWindowKind kind, RecordStore& store, ui::Dialogs& dialogs, QWidget* parent = nullptr);
  ~ThermalWindow() override;

  ThermalWindowKind kind() const { return kind_; }

  // The opening steps of the thermal menus: caption and centred; then the
  // window is shown modally through `runModal`.
  void prepare(const QString& caption);
  void open(const QString& caption);

  // Where one of the 38 movable items stands now, layout px on the band.
  QRect itemRect(const QString& name) const;
  QPoint shift() const { return shift_; }
  // The date label's text: "日期" until the first print or preview.
  QString dateText() const { return dateText_; }
  MemoView* memo(int index) const { return memos_[size_t(index - 1)]; }

  // The report as "直接打印" and the preview make it, with the date label
  // as it stands.
  std::unique_ptr<Sheet> makeReport();

  void printBands(std::optional<std::vector<int>> bands) override;
  void previewCurrent();
  void shiftVertical();
  void shiftHorizontal();
  void zeroShift() override;

  // The preview window, whose "打印" prints as "直接打印" does but with
  // the date the preview showed; tests look at the report instead.
  std::function<void(const report::Report&, QWidget*)> showPreview = [this](const report::Report& r, QWidget* parent) {
    report::previewReport(r, parent, [this] { printSheet(*makeReport(), 0, std::nullopt); });
  };
  // Today, for the date label.
  std::function<QDate()> today = [] { return QDate::currentDate(); };

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void buildToolbar();
  void layOut();
  void place();
  void refreshMemos();
  void stampDate();
  void shiftBy(QLineEdit* box, QPoint axis);

  ThermalWindowKind kind_;
  QPoint shift_;
  QString dateText_;
  QLineEdit* vertical_ = nullptr;
  QLineEdit* horizontal_ = nullptr;
  QFrame* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  LabelSurface* surface_ = nullptr;
  std::array<MemoView*, 4> memos_{};
};

}  // namespace waybill
