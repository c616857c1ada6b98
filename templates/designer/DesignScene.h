// The designer's sheet on screen: DesignScene draws a TemplateDraft (the
// paper, the picture of the form, a box per field slot, the branding label
// and the calibration's marks) and turns the mouse and the keys into undo
// commands on the draft's stack; DesignView shows it and hands it its
// events in layout px.
//
// The scene keeps only what is not the template's: which box is selected,
// a drag under way, and the marks clicked for the calibration.  It follows
// the draft through its signals, so an undone change shows as a done one.
#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <optional>
#include <vector>

#include "templates/designer/TemplateDraft.h"

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace waybill {

class SlotItem;

class DesignScene : public QGraphicsScene {
  Q_OBJECT
 public:
  // What selected() gives besides a box's index.
  static constexpr int kNone = -1, kLabel = -2;

  // Borrows `draft`, which outlives the scene.
  explicit DesignScene(TemplateDraft& draft, QObject* parent = nullptr);

  int selected() const { return selected_; }
  void select(int index);
  // The selected box or label where it shows, mid-drag too; null with
  // nothing selected.
  QRect shownBox() const;
  // The view's scale: the edges grip within a few screen px at any zoom.
  void setZoom(double zoom) { zoom_ = zoom; }

  // The calibration's marks, in picture px; the second only after the
  // first.  While marking, a press places the next mark instead of
  // selecting, and marking ends with the second.  Starting it forgets the
  // marks placed.
  void setMarking(bool on);
  bool marking() const { return marking_; }
  const std::optional<QPointF>& firstMark() const { return mark1_; }
  const std::optional<QPointF>& secondMark() const { return mark2_; }
  void clearMarks();

  // Removes the selected box, undoably; nothing without one.
  void deleteSelected();

  // The view's events, in layout px of the sheet.  keyPressed returns
  // whether it used the key.
  void pressAt(QPointF scenePos);
  void dragTo(QPointF scenePos);
  void releaseAt(QPointF scenePos);
  bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
  Qt::CursorShape cursorAt(QPointF scenePos) const;

 signals:
  // The selection changed, or its box moved on screen while dragged.
  void selectionShown();
  // A mark placed or forgotten, or marking started or ended.
  void marksChanged();

 private:
  struct Hit {
    int index = kNone;
    int edges = 0;  // kLeft | kTop | kRight | kBottom: the edges a drag moves; none moves the box
  };
  Hit hitTest(QPointF scenePos) const;
  void rebuildItems();
  void showSlot(int index);
  void showPicture();
  void refreshSheet();
  void refreshMarks();

  TemplateDraft& draft_;
  int selected_ = kNone;
  double zoom_ = 1;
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

  QGraphicsRectItem* sheet_;
  QGraphicsRectItem* sheetEdge_;
  QGraphicsPixmapItem* pictureItem_;
  std::vector<SlotItem*> items_;
  SlotItem* labelItem_;
  std::vector<QGraphicsItem*> markItems_;
};

// The sheet's view: its mouse and keys go to the scene in layout px.
class DesignView : public QGraphicsView {
 public:
  explicit DesignView(DesignScene* scene, QWidget* parent = nullptr);
  // Scales the view by `zoom` (1 for 100 %).
  void setZoom(double zoom);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPointF toScene(const QMouseEvent* e) const;
  DesignScene* scene_;
  bool pressed_ = false;
};

}  // namespace waybill
