/*
 * A modal dialog holding one TemplateDraft with the scene, view and panel that borrow it. The
 * constructor puts the panel in a scroll area with its saving group fixed below, the view to the
 * right and a toolbar of undo, redo and zoom above. It then forwards the scene's selection and
 * marks to the panel, and the panel's signals to its own slots. The slots here change the draft's
 * boxes and picture only by pushing commands onto its undo stack. Questions and failures go
 * through ui::Dialogs, and a successful save emits saved with the file's path.
 */
#include "templates/designer/TemplateDesigner.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/report/Output.h"
#include "platform/ui/Locations.h"
#include "platform/ui/Look.h"
#include "templates/designer/Calibration.h"
#include "templates/designer/DesignerPanel.h"
#include "templates/designer/DraftCommands.h"
#include "templates/designer/DraftFiles.h"
#include "templates/designer/TestSheet.h"

namespace waybill {

TemplateDesigner::TemplateDesigner(const QString& folder, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), folder_(folder), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TemplateDesigner"));
  setWindowTitle(QStringLiteral("模板设计"));
  setModal(true);
  setFont(ui::programFace());
  ui::resizeWithinScreen(this, QSize(1290, 800));
  // Parented to the dialog, the draft is deleted among its children after the destructor's body
  // has removed what borrows it.
  draft_ = new TemplateDraft(this);
  scene_ = new DesignScene(*draft_, this);
  view_ = new DesignView(scene_, this);
  panel_ = new DesignerPanel(*draft_, this);

  // On a small screen the panel scrolls rather than squeezing its texts.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("PanelScroll"));
  scroll->setWidget(panel_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Panel width plus a vertical scroll bar, so the bar never covers the panel; the horizontal one
  // stays off.
  scroll->setFixedWidth(panel_->width() + scroll->verticalScrollBar()->sizeHint().width());
  panelScroll_ = scroll;
  auto* left = new QVBoxLayout;
  left->addWidget(scroll, 1);
  // Same width as the scroll area so the two line up; the layout makes the dialog its parent,
  // outside the scroll area.
  panel_->savingGroup()->setFixedWidth(scroll->width());
  left->addWidget(panel_->savingGroup());
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(view_, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 0, 6, 6);
  outer->addWidget(buildToolbar());
  outer->addLayout(body, 1);

  // The scene drew the draft before the panel listened: the panel shows
  // its state once now and at every change after.
  auto showSelection = [this] { panel_->showSelection(scene_->selected(), scene_->shownBox()); };
  auto showMarks = [this] {
    panel_->showMarks(scene_->marking(), scene_->firstMark().has_value(), scene_->secondMark().has_value());
  };
  showSelection();
  showMarks();
  // panel_ is the context: these connections end when the panel is deleted.
  connect(scene_, &DesignScene::selectionShown, panel_, showSelection);
  connect(scene_, &DesignScene::marksChanged, panel_, showMarks);
  connect(panel_, &DesignerPanel::choosePicture, this, &TemplateDesigner::choosePicture);
  connect(panel_, &DesignerPanel::builtInChosen, this, &TemplateDesigner::builtInChosen);
  connect(panel_, &DesignerPanel::markingToggled, this, [this](bool on) {
    scene_->setMarking(on);
    if (on) view_->setFocus();
  });
  connect(panel_, &DesignerPanel::applyCalibration, this, &TemplateDesigner::applyCalibration);
  connect(panel_, &DesignerPanel::fitPicture, this, &TemplateDesigner::fitPictureToSheet);
  connect(panel_, &DesignerPanel::addBox, this, &TemplateDesigner::addBox);
  connect(panel_, &DesignerPanel::applyToSelected, this, &TemplateDesigner::applyToSelected);
  connect(panel_, &DesignerPanel::deleteBox, this, &TemplateDesigner::deleteSelected);
  connect(panel_, &DesignerPanel::testPrint, this, &TemplateDesigner::testPrint);
  connect(panel_, &DesignerPanel::save, this, &TemplateDesigner::save);
  connect(panel_, &DesignerPanel::closeWindow, this, &TemplateDesigner::reject);
}

TemplateDesigner::~TemplateDesigner() {
  // The panel and the scene borrow the draft: they go before it, and the
  // view before its scene.
  delete panel_->savingGroup();
  // The saving group, deleted just above, sits in the dialog's layout rather than the scroll area;
  // deleting the scroll area takes the panel it holds.
  delete panelScroll_;
  delete view_;
  delete scene_;
}

QToolBar* TemplateDesigner::buildToolbar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("DesignerToolbar"));
  auto* undo = new QAction(QStringLiteral("撤销"), this);
  undo->setObjectName(QStringLiteral("UndoAction"));
  undo->setShortcut(QKeySequence::Undo);
  auto* redo = new QAction(QStringLiteral("重做"), this);
  redo->setObjectName(QStringLiteral("RedoAction"));
  // Ctrl+Y as on Windows, and the desktop's own redo key where that is another.
  QList<QKeySequence> redoKeys = {QKeySequence(QStringLiteral("Ctrl+Y"))};
  for (const QKeySequence& k : QKeySequence::keyBindings(QKeySequence::Redo))
    if (!redoKeys.contains(k)) redoKeys << k;
  redo->setShortcuts(redoKeys);
  // Disabled until the stack's canUndoChanged and canRedoChanged say otherwise.
  undo->setEnabled(false);
  redo->setEnabled(false);
  QUndoStack* stack = draft_->undoStack();
  connect(undo, &QAction::triggered, stack, &QUndoStack::undo);
  connect(redo, &QAction::triggered, stack, &QUndoStack::redo);
  connect(stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
  connect(stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
  // The tooltip names the step, as 撤销：添加字段 after a box is added.
  connect(stack, &QUndoStack::undoTextChanged, undo,
          [undo](const QString& t) { undo->setToolTip(t.isEmpty() ? QStringLiteral("撤销") : QStringLiteral("撤销：") + t); });
  connect(stack, &QUndoStack::redoTextChanged, redo,
          [redo](const QString& t) { redo->setToolTip(t.isEmpty() ? QStringLiteral("重做") : QStringLiteral("重做：") + t); });
  bar->addAction(undo);
  bar->addAction(redo);
  bar->widgetForAction(undo)->setObjectName(QStringLiteral("UndoButton"));
  bar->widgetForAction(redo)->setObjectName(QStringLiteral("RedoButton"));
  bar->addSeparator();
  bar->addWidget(new QLabel(QStringLiteral(" 缩放 "), bar));
  auto* zoom = new QComboBox(bar);
  zoom->setObjectName(QStringLiteral("ZoomBox"));
  for (int percent : {50, 75, 100, 150, 200, 300}) zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
  // Index 2 is 100%, set before the connection so building does not call setZoom.
  zoom->setCurrentIndex(2);
  bar->addWidget(zoom);
  connect(zoom, &QComboBox::currentIndexChanged, this, [this, zoom] { view_->setZoom(zoom->currentData().toInt() / 100.0); });
  return bar;
}

void TemplateDesigner::builtInChosen(int number, const QString& caption) {
  // An empty draft switches without asking; a refusal puts the combo back on the template the
  // draft started from.
  if (!draft_->fieldSlots().empty() &&
      ui::tell(dialogs_, QStringLiteral("换成“%1”的字段吗？现在的字段和可撤销的操作都会放弃。").arg(caption),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk) {
    panel_->showStartedFrom();
    return;
  }
  startFrom(number);
}

void TemplateDesigner::pushPicture(const DraftPicture& after, const QString& text) {
  draft_->undoStack()->push(new PictureCommand(*draft_, after, text));
}

bool TemplateDesigner::choosePicture() {
  const QString path = dialogs_.openFileName(QStringLiteral("选择表单的图片"), QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
  // false on a cancelled dialog or a refused picture; true once the picture command is pushed.
  if (path.isEmpty()) return false;
  const LoadedPicture loaded = loadFormPicture(path);
  if (loaded.image.isNull()) {
    ui::tell(dialogs_, loaded.problem, ui::Icon::kWarning);
    return false;
  }
  // Marks on the old picture mean nothing on the new one.
  scene_->clearMarks();
  DraftPicture p;
  p.image = loaded.image;
  // The new picture is laid over the whole sheet by fitPicture, ready to be calibrated.
  p.transform = fitPicture(p.image.size(), draft_->sheetSize());
  p.own = true;
  pushPicture(p, QStringLiteral("选择图片"));
  return true;
}

void TemplateDesigner::startFrom(int number) { draft_->startFrom(number, ui::locations::shippedFilesFolder()); }

bool TemplateDesigner::editExisting(const QString& path) {
  const QString problem = openDraft(path, *draft_);
  if (!problem.isEmpty()) {
    ui::tell(dialogs_, problem, ui::Icon::kStop);
    return false;
  }
  // Marks placed on the previous picture are dropped.
  scene_->clearMarks();
  return true;
}

void TemplateDesigner::applyCalibration() {
  if (!scene_->firstMark() || !scene_->secondMark()) {
    ui::tell(dialogs_, QStringLiteral("请先在图片上点两个标记。"), ui::Icon::kWarning);
    return;
  }
  // calibrate gives nothing when the marks are too close; otherwise only the transform changes and
  // the image is kept.
  auto t = calibrate(*scene_->firstMark(), *scene_->secondMark(), panel_->markDistance(), panel_->firstMarkAt());
  if (!t) {
    ui::tell(dialogs_, QStringLiteral("两个标记离得太近，请重新点。"), ui::Icon::kWarning);
    return;
  }
  DraftPicture p = draft_->picture();
  p.transform = *t;
  pushPicture(p, QStringLiteral("校准图片"));
}

void TemplateDesigner::fitPictureToSheet() {
  // Without a picture nothing is pushed, so no empty step reaches the undo stack.
  if (draft_->picture().image.isNull()) return;
  DraftPicture p = draft_->picture();
  p.transform = fitPicture(p.image.size(), draft_->sheetSize());
  pushPicture(p, QStringLiteral("图片放回纸上"));
}

void TemplateDesigner::addBox() {
  draft_->undoStack()->push(new AddSlotCommand(*draft_, draft_->newSlot(panel_->role(), panel_->column(), panel_->charHeight())));
  // Focus goes to the view, so the arrow keys move boxes there rather than step the panel's boxes.
  view_->setFocus();
}

void TemplateDesigner::applyToSelected() {
  const int index = scene_->selected();
  if (index < 0) return;
  // was refers into the draft's list; ChangeSlotCommand reads its own before value, and nothing is
  // pushed when role, column and height are all unchanged.
  const FieldSlot& was = draft_->fieldSlots()[size_t(index)];
  FieldSlot s = was;
  s.role = panel_->role();
  s.column = panel_->column();
  s.fontPixels = panel_->charHeight();
  if (s.role != was.role || s.column != was.column || s.fontPixels != was.fontPixels)
    draft_->undoStack()->push(new ChangeSlotCommand(*draft_, index, s, QStringLiteral("修改字段")));
}

std::unique_ptr<report::Report> TemplateDesigner::testPrintReport() const {
  return testSheetReport(draft_->designedTemplate());
}

void TemplateDesigner::testPrint() {
  // Checked here as well as at saving: a sheet with no boxes has nothing to test.
  if (draft_->fieldSlots().empty()) {
    ui::tell(dialogs_, QStringLiteral("请先添加字段。"), ui::Icon::kWarning);
    return;
  }
  auto r = testPrintReport();
  const QString error = report::printReport(*r, printerName);
  if (!error.isEmpty()) ui::tell(dialogs_, QStringLiteral("测试打印没有成功：%1").arg(error), ui::Icon::kStop);
}

bool TemplateDesigner::save() {
  using Where = DraftProblem::Where;
  const DraftProblem problem = saveDraft(*draft_, folder_);
  if (problem.ok()) {
    emit saved(draft_->filePath());
    ui::tell(dialogs_, QStringLiteral("模板“%1”已保存。四个打印窗口的“自定义模板”菜单里都能打开它。")
                           .arg(draft_->designedTemplate().caption));
    return true;
  }
  // The box or the label at fault is shown selected behind the message,
  // and the box to mend takes the keys after it.
  if (problem.where == Where::kSlot) scene_->select(problem.slot);
  if (problem.where == Where::kLabel) scene_->select(kLabel);
  // Only a file failure gets the stop icon; the others are things to mend.
  ui::tell(dialogs_, problem.message, problem.where == Where::kFiles ? ui::Icon::kStop : ui::Icon::kWarning);
  if (problem.where == Where::kCaption) panel_->focusCaption();
  if (problem.where == Where::kCourier) panel_->focusCourier();
  return false;
}

// QDialog routes Esc and the window's close button through reject(), so every way out asks here
// while the draft is modified.
void TemplateDesigner::reject() {
  if (draft_->isModified() && ui::tell(dialogs_, QStringLiteral("模板还没有保存，确定要关闭吗？"), ui::Icon::kWarning,
                                       ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  QDialog::reject();
}

}  // namespace waybill
