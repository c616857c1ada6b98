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
// The window only shows and forwards: the template being made is a
// TemplateDraft (with the undo stack of its changes, Ctrl+Z and Ctrl+Y),
// drawn and edited by a DesignScene, set up by a DesignerPanel, read and
// written through DraftFiles.h.  Positions are whole layout px, as the
// template file keeps them.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "templates/designer/DesignScene.h"
#include "templates/designer/TemplateDraft.h"

class QToolBar;

namespace waybill {

class DesignerPanel;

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
  void deleteSelected() { scene_->deleteSelected(); }

  // 4. Printing and saving.
  void testPrint();
  bool save();

  // What is designed now.
  TemplateDraft& draft() const { return *draft_; }
  const std::vector<FieldSlot>& fieldSlots() const { return draft_->fieldSlots(); }
  QPoint labelPosition() const { return draft_->label(); }
  int selected() const { return scene_->selected(); }  // a slot's index, kNone or kLabel
  static constexpr int kNone = DesignScene::kNone, kLabel = DesignScene::kLabel;
  QSize sheetSize() const { return draft_->sheetSize(); }  // layout px: the template's band
  QTransform pictureTransform() const { return draft_->picture().transform; }  // picture px to layout px
  const QImage& picture() const { return draft_->picture().image; }
  // The template as "保存" writes it (its picture not yet named).
  WaybillTemplate designedTemplate() const { return draft_->designedTemplate(); }
  // The picture as "保存" writes it: the sheet's size, the form placed on
  // it as calibrated; null without a picture.
  QImage sheetPicture() const { return draft_->sheetPicture(); }
  // The file "保存" wrote or replaces; empty before the first save of a new
  // template.
  const QString& savedPath() const { return draft_->filePath(); }
  std::unique_ptr<report::Report> testPrintReport() const;
  QUndoStack* undoStack() const { return draft_->undoStack(); }
  QGraphicsView* view() const { return view_; }
  void select(int index) { scene_->select(index); }

  // Where "测试打印" prints: the desktop's default printer unless a test
  // gives another.
  QString printerName;

 signals:
  // A template file was written: the library and the menus should read the
  // folder again.
  void saved(const QString& templatePath);

 public:
  // The view's events, in layout px of the sheet.
  void pressAt(QPointF scenePos) { scene_->pressAt(scenePos); }
  void dragTo(QPointF scenePos) { scene_->dragTo(scenePos); }
  void releaseAt(QPointF scenePos) { scene_->releaseAt(scenePos); }
  bool keyPressed(int key, Qt::KeyboardModifiers modifiers) { return scene_->keyPressed(key, modifiers); }
  Qt::CursorShape cursorAt(QPointF scenePos) const { return scene_->cursorAt(scenePos); }

 protected:
  void reject() override;

 private:
  QToolBar* buildToolbar();
  void builtInChosen(int number, const QString& caption);
  void pushPicture(const DraftPicture& after, const QString& text);

  QString folder_;
  ui::Dialogs& dialogs_;
  TemplateDraft* draft_;
  DesignScene* scene_;
  DesignView* view_;
  DesignerPanel* panel_;
  QWidget* panelScroll_;
};

}  // namespace waybill
