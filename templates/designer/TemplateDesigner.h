// TemplateDesigner: the window "模板设计", where a shop makes its own
// template from a blank form (templates/TemplateFile.h is what it saves).
//
// The work goes in four steps, one group of the panel each:
//   1. the form: a scan or phone photo of the blank form and its paper size,
//      or a copy of a built-in template (its boxes, paper and drawn form;
//      a picture of one's own may then replace the drawing);
//   2. the picture's calibration: two marks clicked on the picture, their
//      distance on paper and the first one's place on the form, after which
//      a layout px of the sheet is exactly 25.4 / 96 mm of paper;
//   3. the boxes: one per field, a column of outr (sender) or inr
//      (recipient), moved and sized with the mouse or the arrow keys;
//   4. "测试打印" on plain paper to hold against the form, and "保存".
//
// Every change of the boxes, the branding label and the picture goes through
// an undo stack (Ctrl+Z, Ctrl+Y).  Positions are whole layout px, as the
// template file keeps them.
#pragma once

#include <QDialog>
#include <QImage>
#include <QTransform>
#include <memory>
#include <vector>

#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "templates/WaybillTemplate.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsItem;
class QGraphicsRectItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QUndoStack;

namespace waybill {

class DesignView;
class SlotItem;

class TemplateDesigner : public QDialog {
  Q_OBJECT
 public:
  // A new template, saved into `folder` as a new file.
  TemplateDesigner(const QString& folder, ui::Dialogs& dialogs, QWidget* parent = nullptr);
  ~TemplateDesigner() override;

  // Opens the template file `path` for changing: "保存" replaces it.  A file
  // that cannot be read is named with its reason, and the designer stays
  // as it was.
  bool editExisting(const QString& path);

  // 1. The form.
  // "选择图片…": a JPEG or PNG through the dialog seam.
  bool choosePicture();
  // A copy of built-in template `number` (1..36) as the TDdForm window has
  // it; 0 starts again from a blank form.  Forgets what can be undone.
  void startFrom(int number);

  // 2. The marks of the calibration, in picture pixels, as clicked.
  void applyCalibration();
  // Shows the whole picture on the sheet again, as it was first placed.
  void fitPictureToSheet();

  // 3. The boxes.
  void addBox();
  // Gives the selected box the role, column and character height chosen.
  void applyToSelected();
  void deleteSelected();

  // 4. Printing and saving.
  void testPrint();
  bool save();

  // What is designed now.
  const std::vector<FieldSlot>& fieldSlots() const { return slots_; }
  QPoint labelPosition() const { return label_; }
  int selected() const { return selected_; }  // a slot's index, kNone or kLabel
  static constexpr int kNone = -1, kLabel = -2;
  QSize sheetSize() const;                     // layout px: the template's band
  QTransform pictureTransform() const { return picture_.transform; }  // picture px to layout px
  const QImage& picture() const { return picture_.image; }
  // The template as "保存" writes it (its picture not yet named).
  WaybillTemplate designedTemplate() const;
  // The picture as "保存" writes it: the sheet's size, the form placed on
  // it as calibrated; null without a picture.
  QImage sheetPicture() const;
  // The file "保存" wrote or replaces; empty before the first save of a new
  // template.
  const QString& savedPath() const { return savedPath_; }
  std::unique_ptr<report::Report> testPrintReport() const;
  QUndoStack* undoStack() const { return undo_; }
  QGraphicsView* view() const;

  // Where "测试打印" prints: the desktop's default printer unless a test
  // gives another.
  QString printerName;

  // For the undo commands: the model's changes, each showing at once.
  void insertSlot(int index, const FieldSlot& s);
  void removeSlot(int index);
  void setSlot(int index, const FieldSlot& s);
  void setLabel(QPoint at);
  struct PictureState {
    QImage image;
    QTransform transform;
    QByteArray bytes;  // the file as read, kept when saved unchanged
    bool own = false;  // the shop's picture rather than a built-in's drawing
  };
  void setPicture(const PictureState& p);
  void select(int index);

 signals:
  // A template file was written: the library and the menus should read the
  // folder again.
  void saved(const QString& templatePath);

 public:
  // The view's events, in layout px of the sheet.
  void pressAt(QPointF scenePos);
  void dragTo(QPointF scenePos);
  void releaseAt(QPointF scenePos);
  bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
  Qt::CursorShape cursorAt(QPointF scenePos) const;

 protected:
  void reject() override;

 private:
  void buildPanel();
  void rebuildItems();
  void refreshSheet();
  void refreshPanel();
  void refreshMarks();
  void fillColumns();
  void pushSlotChange(int index, const FieldSlot& after, const QString& text);
  void pushPictureChange(const PictureState& after, const QString& text);
  void paperEdited();
  void setPaper(double widthTenthMm, double lengthTenthMm);
  QByteArray pictureBytes() const;
  struct Hit {
    int index = kNone;
    int edges = 0;  // kLeft | kTop | kRight | kBottom: the edges a drag moves; none moves the box
  };
  Hit hitTest(QPointF scenePos) const;
  QRect clampToSheet(QRect r) const;

  QString folder_;
  ui::Dialogs& dialogs_;
  QUndoStack* undo_;
  QString savedPath_;
  bool dirty_ = false;
  bool syncing_ = false;

  // The design.
  std::vector<FieldSlot> slots_;
  QPoint label_;
  double pageWidth_ = 2300, pageLength_ = 1270;  // 0.1 mm
  bool notBold_ = false;
  PictureState picture_;
  int startedFrom_ = 0;  // the built-in template copied, 0 for a blank form
  int selected_ = kNone;

  // The calibration's marks, picture px; the second only after the first.
  std::optional<QPointF> mark1_, mark2_;
  bool marking_ = false;

  // A drag of the mouse on a box or the label.
  struct Drag {
    int index = kNone;
    int edges = 0;
    QRect start;
    QRect now;
    QPointF from;
  };
  std::optional<Drag> drag_;

  // The scene.
  QGraphicsScene* scene_;
  DesignView* view_;
  QGraphicsRectItem* sheet_;
  QGraphicsRectItem* sheetEdge_;
  QGraphicsPixmapItem* pictureItem_;
  std::vector<SlotItem*> items_;
  SlotItem* labelItem_;
  std::vector<QGraphicsItem*> markItems_;

  // The panel.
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
  QComboBox* zoom_;
};

}  // namespace waybill
