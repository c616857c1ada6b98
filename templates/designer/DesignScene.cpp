/*
 * Draws a TemplateDraft as graphics items and turns presses, drags and keys into undo commands on
 * the draft's stack. The items change only in answer to the draft's signals, apart from the first
 * build in the constructor and the live drag. So a command shows the same whether it was done,
 * undone or redone. A press goes through hitTest to pick a box, an edge or the label and starts a
 * Drag. dragTo moves only the item, in whole px kept on the sheet, and releaseAt pushes one
 * command. Calibration marks are kept in picture px and drawn through the picture's transform, and
 * DesignView feeds all of this in scene coordinates.
 */
#include "templates/designer/DesignScene.h"

#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "templates/LayoutFont.h"
#include "templates/designer/DraftCommands.h"
#include "templates/designer/TestSheet.h"

namespace waybill {

namespace {

// Bits, so a corner grip is two of them: kLeft | kTop = 3.
enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
constexpr int kMinBox = 4;        // px: the smallest box a drag leaves
// Divided by the zoom in hitTest: at zoom 2 an edge grips within 2 layout px.
constexpr double kGrip = 4;       // screen px around an edge that grip it
constexpr int kSheetMargin = 24;  // px of the scene around the sheet
// Shown while the draft has no picture; refreshSheet switches the sheet to white under one.
const QColor kGreySheet(0xC8, 0xC8, 0xC8);

}  // namespace

// A box on the sheet, or the branding label: its outline, its sample text,
// and grips at the corners while it is the one selected.
class SlotItem : public QGraphicsItem {
 public:
  // Boxes at 10 draw over the label at 9, above the sheet's outline at 5 and below the marks at
  // 30.
  explicit SlotItem(bool label) : label_(label) { setZValue(label ? 9 : 10); }
  void setBox(QRect r) {
    prepareGeometryChange();
    box_ = r;
    update();
  }
  void setText(const QString& t, const QFont& f) {
    text_ = t;
    font_ = f;
    update();
  }
  void setChosen(bool chosen) {
    chosen_ = chosen;
    update();
  }
  QRectF boundingRect() const override { return QRectF(box_).adjusted(-8, -8, 8, 8); }
  void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
    // The label is grey and dashed, the chosen box red and the other boxes blue; the fill reuses
    // that colour, faint.
    const QColor line = label_ ? QColor(0x60, 0x60, 0x60) : chosen_ ? QColor(0xD0, 0x20, 0x20) : QColor(0x10, 0x50, 0xC0);
    QColor fill = line;
    fill.setAlpha(chosen_ ? 60 : 28);
    p->fillRect(QRectF(box_), fill);
    QPen pen(line, chosen_ ? 2 : 1);
    pen.setCosmetic(true);
    if (label_) pen.setStyle(Qt::DashLine);
    p->setPen(pen);
    p->drawRect(QRectF(box_));
    p->save();
    // Clipped so that a long sample text never spills out of its box.
    p->setClipRect(QRectF(box_));
    p->setFont(font_);
    p->setPen(label_ ? QColor(0x60, 0x60, 0x60) : QColor(0x10, 0x10, 0x10));
    p->drawText(QRectF(box_), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text_);
    p->restore();
    if (chosen_ && !label_) {
      // Grips of 6 screen px, whatever the zoom.
      const double g = 6 / std::max(p->worldTransform().m11(), 0.01);
      const QRectF r(box_);
      for (QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        p->fillRect(QRectF(c.x() - g / 2, c.y() - g / 2, g, g), line);
    }
  }

 private:
  bool label_;
  bool chosen_ = false;
  QRect box_;
  QString text_;
  QFont font_;
};

DesignScene::DesignScene(TemplateDraft& draft, QObject* parent) : QGraphicsScene(parent), draft_(draft) {
  // The sheet's rect stays empty until refreshSheet sizes it from the draft.
  sheet_ = addRect(QRectF(), Qt::NoPen, QBrush(kGreySheet));
  // The picture shows only where it lies on the sheet, as it is saved.
  sheet_->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
  // A child of the sheet, so the sheet's clipping applies to it.
  pictureItem_ = new QGraphicsPixmapItem(sheet_);
  pictureItem_->setTransformationMode(Qt::SmoothTransformation);
  QPen edge(QColor(0x30, 0x30, 0x30), 1);
  edge.setCosmetic(true);
  // A separate item at z 5, so the outline shows above the picture, which sits with the sheet at z
  // 0.
  sheetEdge_ = addRect(QRectF(), edge, Qt::NoBrush);
  sheetEdge_->setZValue(5);
  labelItem_ = new SlotItem(true);
  labelItem_->setText(brandingCaption(), brandingFont());
  addItem(labelItem_);

  // What the draft did shows at once, selected, whether done or undone.
  connect(&draft_, &TemplateDraft::slotInserted, this, [this](int index) {
    rebuildItems();
    select(index);
  });
  connect(&draft_, &TemplateDraft::slotRemoved, this, [this] {
    rebuildItems();
    select(kNone);
  });
  // Only this slot changed: its item is updated in place, not rebuilt.
  connect(&draft_, &TemplateDraft::slotChanged, this, [this](int index) {
    showSlot(index);
    select(index);
  });
  connect(&draft_, &TemplateDraft::labelChanged, this, [this](QPoint at) {
    labelItem_->setBox(QRect(at, kBrandingSize));
    select(kLabel);
  });
  connect(&draft_, &TemplateDraft::pictureChanged, this, &DesignScene::showPicture);
  connect(&draft_, &TemplateDraft::paperChanged, this, &DesignScene::refreshSheet);
  connect(&draft_, &TemplateDraft::notBoldChanged, this, &DesignScene::rebuildItems);
  // The whole draft was swapped, so a drag in progress may point at a slot that no longer exists
  // and is dropped.
  connect(&draft_, &TemplateDraft::replaced, this, [this] {
    drag_.reset();
    labelItem_->setBox(draft_.labelBox());
    showPicture();
    rebuildItems();
    select(kNone);
  });
  // The signals only report later changes, so the draft's current state is shown once here.
  labelItem_->setBox(draft_.labelBox());
  showPicture();
  rebuildItems();
}

void DesignScene::refreshSheet() {
  // The sheet starts at the scene's origin, so scene coordinates are the template's layout px.
  const QRectF sheet(QPointF(0, 0), QSizeF(draft_.sheetSize()));
  sheet_->setRect(sheet);
  sheet_->setBrush(draft_.picture().image.isNull() ? QBrush(kGreySheet) : QBrush(Qt::white));
  sheetEdge_->setRect(sheet);
  // The margin leaves room around the sheet to grab boxes at its edges.
  setSceneRect(sheet.adjusted(-kSheetMargin, -kSheetMargin, kSheetMargin, kSheetMargin));
}

void DesignScene::showPicture() {
  pictureItem_->setPixmap(QPixmap::fromImage(draft_.picture().image));
  // The pixmap stays in picture pixels; the draft's transform places it in layout px.
  pictureItem_->setTransform(draft_.picture().transform);
  refreshSheet();
  // The marks are drawn through the picture's transform, so they move with a new one.
  refreshMarks();
}

void DesignScene::showSlot(int index) {
  // The index must be valid in both the draft's slots and items_, which rebuildItems keeps the
  // same length.
  const FieldSlot& s = draft_.fieldSlots()[size_t(index)];
  SlotItem* item = items_[size_t(index)];
  item->setBox(s.box);
  // On screen in the weight it prints in.
  FieldSlot shown = s;
  // The draft's notBold overrides each slot's own bold on screen.
  shown.bold = !draft_.notBold();
  item->setText(sampleText(s), slotFont(shown, {}));
}

void DesignScene::rebuildItems() {
  // Every item is deleted and made again; the selection survives by index through selected_.
  for (SlotItem* item : items_) {
    removeItem(item);
    delete item;
  }
  items_.clear();
  for (size_t i = 0; i < draft_.fieldSlots().size(); ++i) {
    items_.push_back(new SlotItem(false));
    addItem(items_.back());
    showSlot(int(i));
    items_.back()->setChosen(int(i) == selected_);
  }
}

void DesignScene::select(int index) {
  selected_ = index;
  // kNone leaves nothing chosen; kLabel chooses only the label item.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setChosen(int(i) == index);
  labelItem_->setChosen(index == kLabel);
  emit selectionShown();
}

QRect DesignScene::shownBox() const {
  // Mid-drag the draft still holds the old box, so the drag's own box is given.
  if (drag_ && drag_->index == selected_) return drag_->now;
  if (selected_ == kLabel) return draft_.labelBox();
  if (selected_ >= 0) return draft_.fieldSlots()[size_t(selected_)].box;
  return {};
}

void DesignScene::setMarking(bool on) {
  // Ignoring a repeated "on" keeps a repeated start from forgetting marks already placed.
  if (on == marking_) return;
  marking_ = on;
  if (on) {
    mark1_.reset();
    mark2_.reset();
  }
  refreshMarks();
}

void DesignScene::clearMarks() {
  mark1_.reset();
  mark2_.reset();
  refreshMarks();
}

void DesignScene::refreshMarks() {
  for (QGraphicsItem* item : markItems_) {
    removeItem(item);
    delete item;
  }
  markItems_.clear();
  int n = 0;
  // n counts both slots, even an empty one, so the crosses are numbered 1 and 2 by slot.
  for (const auto& mark : {mark1_, mark2_}) {
    ++n;
    if (!mark) continue;
    QPainterPath cross;
    cross.moveTo(-10, 0);
    cross.lineTo(10, 0);
    cross.moveTo(0, -10);
    cross.lineTo(0, 10);
    QPen pen(QColor(0xE0, 0x10, 0x10), 2);
    pen.setCosmetic(true);
    auto* item = addPath(cross, pen);
    // The same size on screen at every zoom.
    item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    // Marks are stored in picture px and placed through the current transform, so after a
    // calibration they sit on the same spot of the picture.
    item->setPos(draft_.picture().transform.map(*mark));
    item->setZValue(30);
    auto* number = new QGraphicsSimpleTextItem(QString::number(n), item);
    number->setBrush(QColor(0xE0, 0x10, 0x10));
    number->setPos(4, 2);
    markItems_.push_back(item);
  }
  emit marksChanged();
}

void DesignScene::deleteSelected() {
  // Negative covers both kNone and kLabel, so the label is never removed.
  if (selected_ < 0) return;
  draft_.undoStack()->push(new RemoveSlotCommand(draft_, selected_));
}

DesignScene::Hit DesignScene::hitTest(QPointF p) const {
  // kGrip screen px as layout px at the current zoom.
  const double grip = kGrip / std::max(zoom_, 0.01);
  const std::vector<FieldSlot>& boxes = draft_.fieldSlots();
  // From the last box back, so where boxes overlap the one drawn on top is hit.
  for (int i = int(boxes.size()) - 1; i >= 0; --i) {
    const QRectF r(boxes[size_t(i)].box);
    // Grown by the grip, so a press just outside an edge still takes it.
    if (!r.adjusted(-grip, -grip, grip, grip).contains(p)) continue;
    int edges = 0;
    // A box too small for grips on both sides is moved, not sized, by them.
    const double dl = std::abs(p.x() - r.left()), dr = std::abs(p.x() - r.right());
    const double dt = std::abs(p.y() - r.top()), db = std::abs(p.y() - r.bottom());
    // With grip 4 a box must be wider than 12 px to have side grips; a 10 px box is moved from
    // anywhere on it.
    if (r.width() > 3 * grip && std::min(dl, dr) <= grip) edges |= dl < dr ? kLeft : kRight;
    if (r.height() > 3 * grip && std::min(dt, db) <= grip) edges |= dt < db ? kTop : kBottom;
    // In the grip band but outside the box and off any usable edge: not this box, so the search
    // goes on to the boxes under it.
    if (edges == 0 && !r.contains(p)) continue;
    return {i, edges};
  }
  // The label is tried after every box, without grips, so a box over it wins.
  if (QRectF(draft_.labelBox()).contains(p)) return {kLabel, 0};
  return {};
}

Qt::CursorShape DesignScene::cursorAt(QPointF p) const {
  if (marking_) return Qt::CrossCursor;
  const Hit h = hitTest(p);
  if (h.index == kNone) return Qt::ArrowCursor;
  switch (h.edges) {
    case kLeft | kTop:
    case kRight | kBottom: return Qt::SizeFDiagCursor;
    case kRight | kTop:
    case kLeft | kBottom: return Qt::SizeBDiagCursor;
    case kLeft:
    case kRight: return Qt::SizeHorCursor;
    case kTop:
    case kBottom: return Qt::SizeVerCursor;
    default: return Qt::SizeAllCursor;
  }
}

void DesignScene::pressAt(QPointF p) {
  if (marking_) {
    // The press is mapped back into picture px, the space the marks are kept in.
    const QPointF at = draft_.picture().transform.inverted().map(p);
    if (!mark1_) {
      mark1_ = at;
    } else {
      mark2_ = at;
      // The second mark ends marking without forgetting the marks.
      setMarking(false);
    }
    refreshMarks();
    return;
  }
  const Hit h = hitTest(p);
  // A press on empty sheet clears the selection too.
  select(h.index);
  if (h.index == kNone) return;
  const QRect start = h.index == kLabel ? draft_.labelBox() : draft_.fieldSlots()[size_t(h.index)].box;
  // start and now begin equal; from is the press point the moves are measured from.
  drag_ = Drag{h.index, h.edges, start, start, p};
}

void DesignScene::dragTo(QPointF p) {
  if (!drag_) return;
  // Whole layout px: the file keeps no fractions.
  const int dx = int(std::lround(p.x() - drag_->from.x()));
  const int dy = int(std::lround(p.y() - drag_->from.y()));
  const QRect s = drag_->start;
  QRect now;
  if (drag_->edges == 0) {
    now = draft_.clampToSheet(s.translated(dx, dy));
  } else {
    const QSize sheet = draft_.sheetSize();
    // Right and bottom as left + width, one past the box, so that width = r − l below.
    int l = s.left(), t = s.top(), r = s.left() + s.width(), b = s.top() + s.height();
    // Left stays on the sheet and at least kMinBox short of right: for a box from 10 to 50, dx =
    // 45 leaves l = min(55, 46) = 46, a width of 4.
    if (drag_->edges & kLeft) l = std::max(0, std::min(l + dx, r - kMinBox));
    if (drag_->edges & kRight) r = std::min(sheet.width(), std::max(r + dx, l + kMinBox));
    if (drag_->edges & kTop) t = std::max(0, std::min(t + dy, b - kMinBox));
    if (drag_->edges & kBottom) b = std::min(sheet.height(), std::max(b + dy, t + kMinBox));
    now = QRect(l, t, r - l, b - t);
  }
  drag_->now = now;
  // The draft changes once, at the release: one step to undo.
  if (drag_->index == kLabel) labelItem_->setBox(now);
  else items_[size_t(drag_->index)]->setBox(now);
  emit selectionShown();
}

void DesignScene::releaseAt(QPointF p) {
  if (!drag_) return;
  // The release point is the drag's last position.
  dragTo(p);
  // Copied before the reset, as the command is built after it.
  const Drag d = *drag_;
  drag_.reset();
  // A click with no movement pushes nothing onto the stack.
  if (d.now == d.start) return;
  if (d.index == kLabel) {
    draft_.undoStack()->push(new MoveLabelCommand(draft_, d.now.topLeft()));
  } else {
    // A copy of the whole slot with only its box changed; the command's text tells a resize from a
    // move.
    FieldSlot s = draft_.fieldSlots()[size_t(d.index)];
    s.box = d.now;
    draft_.undoStack()->push(
        new ChangeSlotCommand(draft_, d.index, s, d.edges ? QStringLiteral("调整字段大小") : QStringLiteral("移动字段")));
  }
}

bool DesignScene::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
  // Escape only leaves marking; otherwise it falls through to the other keys.
  if (key == Qt::Key_Escape && marking_) {
    setMarking(false);
    return true;
  }
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    // Not used without a box selected, the label included, so the view still gets the key.
    if (selected_ < 0) return false;
    deleteSelected();
    return true;
  }
  QPoint step;
  // Shift moves 10 px at a step, otherwise 1.
  const int by = (modifiers & Qt::ShiftModifier) ? 10 : 1;
  switch (key) {
    case Qt::Key_Left: step = QPoint(-by, 0); break;
    case Qt::Key_Right: step = QPoint(by, 0); break;
    case Qt::Key_Up: step = QPoint(0, -by); break;
    case Qt::Key_Down: step = QPoint(0, by); break;
    default: return false;
  }
  // With nothing selected the arrows scroll the view, as they do anywhere.
  if (selected_ == kNone) return false;
  // Swallowed mid-drag: a command now would be overwritten by the drag's release, which starts
  // from the box it started with.
  if (drag_) return true;
  if (selected_ == kLabel) {
    // Pushed only if the position changed, so an arrow against the sheet's edge leaves no empty
    // undo step.
    const QPoint at = draft_.clampToSheet(draft_.labelBox().translated(step)).topLeft();
    if (at != draft_.label()) draft_.undoStack()->push(new MoveLabelCommand(draft_, at));
  } else {
    FieldSlot s = draft_.fieldSlots()[size_t(selected_)];
    s.box = draft_.clampToSheet(s.box.translated(step));
    // Likewise for a box: nothing is pushed when clamping undid the step.
    if (s.box != draft_.fieldSlots()[size_t(selected_)].box)
      draft_.undoStack()->push(new ChangeSlotCommand(draft_, selected_, s, QStringLiteral("移动字段")));
  }
  return true;
}

DesignView::DesignView(DesignScene* scene, QWidget* parent) : QGraphicsView(scene, parent), scene_(scene) {
  setObjectName(QStringLiteral("DesignView"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The sheet starts at the view's top-left rather than centred.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundBrush(QColor(0xEE, 0xF4, 0xFB));
}

void DesignView::setZoom(double zoom) {
  // The scene gets the zoom too, so the edges still grip within kGrip screen px.
  setTransform(QTransform::fromScale(zoom, zoom));
  scene_->setZoom(zoom);
}

// The inverse of the viewport transform takes in both the scroll and the zoom.
QPointF DesignView::toScene(const QMouseEvent* e) const { return viewportTransform().inverted().map(e->position()); }

void DesignView::mousePressEvent(QMouseEvent* e) {
  // Other buttons keep the view's default handling.
  if (e->button() != Qt::LeftButton) return QGraphicsView::mousePressEvent(e);
  // Focus lets the arrow and Delete keys reach keyPressEvent after a click.
  setFocus(Qt::MouseFocusReason);
  pressed_ = true;
  scene_->pressAt(toScene(e));
}

void DesignView::mouseMoveEvent(QMouseEvent* e) {
  // Mouse tracking brings moves without a button too; those only set the cursor.
  if (pressed_) scene_->dragTo(toScene(e));
  else viewport()->setCursor(scene_->cursorAt(toScene(e)));
}

void DesignView::mouseReleaseEvent(QMouseEvent* e) {
  // A release whose press never reached the scene is handed to the view.
  if (e->button() != Qt::LeftButton || !pressed_) return QGraphicsView::mouseReleaseEvent(e);
  pressed_ = false;
  scene_->releaseAt(toScene(e));
}

void DesignView::keyPressEvent(QKeyEvent* e) {
  // Keys the scene does not use go on to the view, which scrolls on arrows.
  if (!scene_->keyPressed(e->key(), e->modifiers())) QGraphicsView::keyPressEvent(e);
}

}  // namespace waybill
