// The designer's panel: its four groups of controls, one for each step of
// the work (the form, the calibration, the boxes, saving).
//
// What is the template's and not undone (the paper, the weight of the
// boxes' characters, the caption and the courier) the panel writes into
// the draft as it is edited, and shows again when the draft changes it.
// Everything else it only offers: its buttons are signals the window
// acts on, and the window tells it what to show of the selection and the
// marks.
#pragma once

#include <QRect>
#include <QWidget>

#include "templates/designer/TemplateDraft.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace waybill {

class DesignerPanel : public QWidget {
  Q_OBJECT
 public:
  // Borrows `draft`, which outlives the panel.
  explicit DesignerPanel(TemplateDraft& draft, QWidget* parent = nullptr);

  // The role, column and character height chosen for the next box, or for
  // the selected one by "用于选中字段".
  Role role() const;
  QString column() const;
  int charHeight() const;
  // The calibration's distance between the marks, and the first mark's
  // place on the form, in mm.
  double markDistance() const;
  QPointF firstMarkAt() const;

  // The selection: a box's index (its box as it shows, `box`), the label
  // (DesignScene::kLabel) or nothing (DesignScene::kNone).
  void showSelection(int selected, QRect box);
  // The calibration's state: marking or not, and the marks placed.
  void showMarks(bool marking, bool first, bool second);
  // The built-in template the draft started from, after another was
  // chosen and not taken.
  void showStartedFrom();
  void focusCaption();
  void focusCourier();
  // The group "4 保存" (name, courier, 测试打印, 保存, 关闭), which the window
  // places apart from the panel, below it, so that it stays in sight when
  // the panel scrolls on a low screen.  The panel's own until the window
  // takes it into its layout; the window deletes it before the draft.
  QWidget* savingGroup() const { return saving_; }

 signals:
  void choosePicture();
  void builtInChosen(int number, const QString& caption);
  void markingToggled(bool on);
  void applyCalibration();
  void fitPicture();
  void addBox();
  void applyToSelected();
  void deleteBox();
  void testPrint();
  void save();
  void closeWindow();

 private:
  QWidget* formGroup();
  QWidget* calibrationGroup();
  QWidget* fieldGroup();
  QWidget* saveGroup();
  QWidget* saving_ = nullptr;
  void fillColumns();
  void paperEdited();
  void showDraft();

  TemplateDraft& draft_;
  QComboBox* builtIn_;
  QDoubleSpinBox* paperWidth_;
  QDoubleSpinBox* paperHeight_;
  QPushButton* marks_;
  QLabel* markStatus_;
  QDoubleSpinBox* distance_;
  QDoubleSpinBox* firstX_;
  QDoubleSpinBox* firstY_;
  QPushButton* apply_;
  QComboBox* role_;
  QComboBox* column_;
  QSpinBox* charHeight_;
  QLabel* geometry_;
  QPushButton* applyTo_;
  QPushButton* delete_;
  QCheckBox* notBoldBox_;
  QLineEdit* caption_;
  QComboBox* courier_;
};

}  // namespace waybill
