#include "templates/designer/TemplateDesigner.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/report/Output.h"
#include "platform/report/Units.h"
#include "platform/ui/Locations.h"
#include "templates/LayoutFont.h"
#include "records/core/waybill_schema.h"
#include "templates/FormPicture.h"
#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"
#include "templates/designer/Calibration.h"
#include "templates/designer/TestSheet.h"

namespace waybill {

namespace {

enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
constexpr int kMinBox = 4;           // px: the smallest box a drag leaves
constexpr double kGrip = 4;          // screen px around an edge that grip it
constexpr int kSheetMargin = 24;     // px of the scene around the sheet
constexpr qint64 kMaxPicturePixels = 100'000'000;
const QColor kGreySheet(0xC8, 0xC8, 0xC8);

// A new box's size: wide enough for what its column usually holds, and
// one line of its characters high (22 px for the usual 15 px, as the
// built-in templates have it).
QSize defaultBoxSize(const QString& column, int charHeight) {
  int width = 160;
  if (column == QStringLiteral("地址")) width = 340;
  else if (column.endsWith(QStringLiteral("单位")) || column == QStringLiteral("内件品名")) width = 300;
  else if (column == QStringLiteral("邮编") || column == QStringLiteral("签名")) width = 110;
  else if (column == QStringLiteral("数量")) width = 60;
  else if (column == QStringLiteral("年")) width = 50;
  else if (column == QStringLiteral("月") || column == QStringLiteral("日")) width = 30;
  const int height = std::max(22, int(std::ceil(charHeight * 22.0 / 15.0)));
  return QSize(width, height);
}

QString boxText(const FieldSlot& s) { return sampleText(s); }

QStringList columnsOf(Role role) {
  QStringList out;
  for (const std::string& c : role == Role::kSender ? senderColumns() : recipientColumns())
    out << QString::fromStdString(c);
  return out;
}

// The mapping that stretches a picture over the whole sheet, as the print
// window draws a shop's form.
QTransform stretchOver(QSize picture, QSize sheet) {
  if (picture.isEmpty()) return {};
  return QTransform::fromScale(double(sheet.width()) / picture.width(), double(sheet.height()) / picture.height());
}

QString mm(double px) { return QString::number(report::pxToMm(px), 'f', 1); }

}  // namespace

// A box on the sheet, or the branding label: its outline, its sample text,
// and grips at the corners while it is the one selected.
class SlotItem : public QGraphicsItem {
 public:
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

// The sheet's view: its mouse and keys go to the designer in layout px.
class DesignView : public QGraphicsView {
 public:
  DesignView(QGraphicsScene* scene, TemplateDesigner* designer) : QGraphicsView(scene), designer_(designer) {
    setObjectName(QStringLiteral("DesignView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(QColor(0xEE, 0xF4, 0xFB));
  }

 protected:
  QPointF toScene(const QMouseEvent* e) const { return viewportTransform().inverted().map(e->position()); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QGraphicsView::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    designer_->pressAt(toScene(e));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (pressed_) designer_->dragTo(toScene(e));
    else viewport()->setCursor(designer_->cursorAt(toScene(e)));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !pressed_) return QGraphicsView::mouseReleaseEvent(e);
    pressed_ = false;
    designer_->releaseAt(toScene(e));
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!designer_->keyPressed(e->key(), e->modifiers())) QGraphicsView::keyPressEvent(e);
  }

 private:
  TemplateDesigner* designer_;
  bool pressed_ = false;
};

namespace {

// The undo stack's commands: each holds the state before and after, and
// has the designer show one or the other.
class SlotCommand : public QUndoCommand {
 public:
  enum Kind { kAdd, kRemove, kChange };
  SlotCommand(TemplateDesigner* d, Kind kind, int index, FieldSlot before, FieldSlot after, const QString& text)
      : QUndoCommand(text), d_(d), kind_(kind), index_(index), before_(std::move(before)), after_(std::move(after)) {}
  void redo() override {
    if (kind_ == kAdd) d_->insertSlot(index_, after_);
    else if (kind_ == kRemove) d_->removeSlot(index_);
    else d_->setSlot(index_, after_);
  }
  void undo() override {
    if (kind_ == kAdd) d_->removeSlot(index_);
    else if (kind_ == kRemove) d_->insertSlot(index_, before_);
    else d_->setSlot(index_, before_);
  }

 private:
  TemplateDesigner* d_;
  Kind kind_;
  int index_;
  FieldSlot before_, after_;
};

class LabelCommand : public QUndoCommand {
 public:
  LabelCommand(TemplateDesigner* d, QPoint before, QPoint after)
      : QUndoCommand(QStringLiteral("移动软件标签")), d_(d), before_(before), after_(after) {}
  void redo() override { d_->setLabel(after_); }
  void undo() override { d_->setLabel(before_); }

 private:
  TemplateDesigner* d_;
  QPoint before_, after_;
};

class PictureCommand : public QUndoCommand {
 public:
  PictureCommand(TemplateDesigner* d, TemplateDesigner::PictureState before, TemplateDesigner::PictureState after,
                 const QString& text)
      : QUndoCommand(text), d_(d), before_(std::move(before)), after_(std::move(after)) {}
  void redo() override { d_->setPicture(after_); }
  void undo() override { d_->setPicture(before_); }

 private:
  TemplateDesigner* d_;
  TemplateDesigner::PictureState before_, after_;
};

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

QDoubleSpinBox* mmBox(const char* name, double min, double max, double value, QWidget* parent) {
  auto* b = new QDoubleSpinBox(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setDecimals(1);
  b->setRange(min, max);
  b->setValue(value);
  b->setSuffix(QStringLiteral(" mm"));
  b->setKeyboardTracking(false);
  return b;
}

}  // namespace

TemplateDesigner::TemplateDesigner(const QString& folder, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), folder_(folder), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TemplateDesigner"));
  setWindowTitle(QStringLiteral("模板设计"));
  setModal(true);
  resize(1290, 800);
  undo_ = new QUndoStack(this);

  scene_ = new QGraphicsScene(this);
  sheet_ = scene_->addRect(QRectF(), Qt::NoPen, QBrush(kGreySheet));
  // The picture shows only where it lies on the sheet, as it is saved.
  sheet_->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
  pictureItem_ = new QGraphicsPixmapItem(sheet_);
  pictureItem_->setTransformationMode(Qt::SmoothTransformation);
  QPen edge(QColor(0x30, 0x30, 0x30), 1);
  edge.setCosmetic(true);
  sheetEdge_ = scene_->addRect(QRectF(), edge, Qt::NoBrush);
  sheetEdge_->setZValue(5);
  labelItem_ = new SlotItem(true);
  scene_->addItem(labelItem_);
  view_ = new DesignView(scene_, this);

  buildPanel();
  setPaper(pageWidth_, pageLength_);
  const QSize sheet = sheetSize();
  label_ = QPoint(16, sheet.height() - kBrandingSize.height() - 12);
  labelItem_->setBox(QRect(label_, kBrandingSize));
  labelItem_->setText(brandingCaption(), brandingFont());
  refreshSheet();
  refreshMarks();
  refreshPanel();
  connect(undo_, &QUndoStack::indexChanged, this, [this] { dirty_ = true; });
  dirty_ = false;
}

TemplateDesigner::~TemplateDesigner() {
  // The commands reach into the designer: they go before its items.
  undo_->clear();
}

QGraphicsView* TemplateDesigner::view() const { return view_; }

void TemplateDesigner::buildPanel() {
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
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(undo, &QAction::triggered, undo_, &QUndoStack::undo);
  connect(redo, &QAction::triggered, undo_, &QUndoStack::redo);
  connect(undo_, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
  connect(undo_, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
  connect(undo_, &QUndoStack::undoTextChanged, undo,
          [undo](const QString& t) { undo->setToolTip(t.isEmpty() ? QStringLiteral("撤销") : QStringLiteral("撤销：") + t); });
  connect(undo_, &QUndoStack::redoTextChanged, redo,
          [redo](const QString& t) { redo->setToolTip(t.isEmpty() ? QStringLiteral("重做") : QStringLiteral("重做：") + t); });
  bar->addAction(undo);
  bar->addAction(redo);
  bar->widgetForAction(undo)->setObjectName(QStringLiteral("UndoButton"));
  bar->widgetForAction(redo)->setObjectName(QStringLiteral("RedoButton"));
  bar->addSeparator();
  bar->addWidget(new QLabel(QStringLiteral(" 缩放 "), bar));
  zoom_ = new QComboBox(bar);
  zoom_->setObjectName(QStringLiteral("ZoomBox"));
  for (int percent : {50, 75, 100, 150, 200, 300}) zoom_->addItem(QStringLiteral("%1%").arg(percent), percent);
  zoom_->setCurrentIndex(2);
  bar->addWidget(zoom_);
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this] {
    const double z = zoom_->currentData().toInt() / 100.0;
    view_->setTransform(QTransform::fromScale(z, z));
  });

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("DesignerPanel"));
  panel->setFixedWidth(330);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  // 1. The form.
  auto* form = new QGroupBox(QStringLiteral("1 表单"), panel);
  form->setObjectName(QStringLiteral("FormGroup"));
  auto* formLayout = new QFormLayout(form);
  QPushButton* choose = button(QStringLiteral("选择图片…"), "ChoosePicture", form);
  formLayout->addRow(QStringLiteral("扫描件或照片"), choose);
  builtIn_ = new QComboBox(form);
  builtIn_->setObjectName(QStringLiteral("BuiltInBox"));
  builtIn_->addItem(QStringLiteral("（空白表单）"), 0);
  for (int n = 1; n <= Catalogue::builtIn().size(); ++n)
    builtIn_->addItem(Catalogue::builtIn().get(PrintWindowKind::TDdForm, n).caption, n);
  formLayout->addRow(QStringLiteral("复制内置模板"), builtIn_);
  paperWidth_ = mmBox("PaperWidth", 90, 1000, pageWidth_ / 10, form);
  paperHeight_ = mmBox("PaperHeight", 30, 1000, pageLength_ / 10, form);
  formLayout->addRow(QStringLiteral("纸宽"), paperWidth_);
  formLayout->addRow(QStringLiteral("纸高"), paperHeight_);
  column->addWidget(form);
  connect(choose, &QPushButton::clicked, this, &TemplateDesigner::choosePicture);
  connect(builtIn_, &QComboBox::activated, this, [this](int index) {
    const int number = builtIn_->itemData(index).toInt();
    if (!slots_.empty() &&
        ui::tell(dialogs_,
                 QStringLiteral("换成“%1”的字段吗？现在的字段和可撤销的操作都会放弃。").arg(builtIn_->itemText(index)),
                 ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk) {
      builtIn_->setCurrentIndex(std::max(0, builtIn_->findData(startedFrom_)));
      return;
    }
    startFrom(number);
  });
  connect(paperWidth_, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::paperEdited);
  connect(paperHeight_, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::paperEdited);

  // 2. The calibration.
  auto* calibration = new QGroupBox(QStringLiteral("2 校准图片"), panel);
  calibration->setObjectName(QStringLiteral("CalibrationGroup"));
  auto* calLayout = new QFormLayout(calibration);
  marks_ = button(QStringLiteral("在图片上点两个标记"), "MarkButton", calibration);
  marks_->setCheckable(true);
  calLayout->addRow(marks_);
  markStatus_ = new QLabel(calibration);
  markStatus_->setObjectName(QStringLiteral("MarkStatus"));
  markStatus_->setWordWrap(true);
  calLayout->addRow(markStatus_);
  distance_ = mmBox("CalibrationDistance", 0.1, 2000, 100, calibration);
  firstX_ = mmBox("CalibrationX", -1000, 1000, 0, calibration);
  firstY_ = mmBox("CalibrationY", -1000, 1000, 0, calibration);
  calLayout->addRow(QStringLiteral("两点距离"), distance_);
  calLayout->addRow(QStringLiteral("第一点离纸左边"), firstX_);
  calLayout->addRow(QStringLiteral("第一点离纸上边"), firstY_);
  apply_ = button(QStringLiteral("应用校准"), "ApplyCalibration", calibration);
  QPushButton* fit = button(QStringLiteral("整张放回纸上"), "FitPicture", calibration);
  auto* calButtons = new QHBoxLayout;
  calButtons->addWidget(apply_);
  calButtons->addWidget(fit);
  calLayout->addRow(calButtons);
  column->addWidget(calibration);
  connect(marks_, &QPushButton::toggled, this, [this](bool on) {
    marking_ = on;
    if (on) {
      mark1_.reset();
      mark2_.reset();
      view_->setFocus();
    }
    refreshMarks();
  });
  connect(apply_, &QPushButton::clicked, this, &TemplateDesigner::applyCalibration);
  connect(fit, &QPushButton::clicked, this, &TemplateDesigner::fitPictureToSheet);

  // 3. The boxes.
  auto* fields = new QGroupBox(QStringLiteral("3 字段"), panel);
  fields->setObjectName(QStringLiteral("FieldGroup"));
  auto* fieldLayout = new QFormLayout(fields);
  role_ = new QComboBox(fields);
  role_->setObjectName(QStringLiteral("RoleBox"));
  role_->addItem(QStringLiteral("寄件人（outr）"));
  role_->addItem(QStringLiteral("收件人（inr）"));
  column_ = new QComboBox(fields);
  column_->setObjectName(QStringLiteral("ColumnBox"));
  charHeight_ = new QSpinBox(fields);
  charHeight_->setObjectName(QStringLiteral("CharHeight"));
  charHeight_->setRange(8, 200);
  charHeight_->setValue(15);
  charHeight_->setSuffix(QStringLiteral(" px"));
  charHeight_->setKeyboardTracking(false);
  charHeight_->setToolTip(QStringLiteral("平常 15，大号城市 48"));
  fieldLayout->addRow(QStringLiteral("角色"), role_);
  fieldLayout->addRow(QStringLiteral("列"), column_);
  fieldLayout->addRow(QStringLiteral("字高（大号城市 48）"), charHeight_);
  // The role, column and character height are those of the next box
  // added; "用于选中字段" gives them to the box selected instead.
  QPushButton* add = button(QStringLiteral("添加字段"), "AddBox", fields);
  applyTo_ = button(QStringLiteral("用于选中字段"), "ApplyToSelected", fields);
  delete_ = button(QStringLiteral("删除字段"), "DeleteBox", fields);
  auto* fieldButtons = new QHBoxLayout;
  fieldButtons->addWidget(add);
  fieldButtons->addWidget(applyTo_);
  fieldButtons->addWidget(delete_);
  fieldLayout->addRow(fieldButtons);
  geometry_ = new QLabel(fields);
  geometry_->setObjectName(QStringLiteral("BoxGeometry"));
  geometry_->setWordWrap(true);
  fieldLayout->addRow(geometry_);
  notBoldBox_ = new QCheckBox(QStringLiteral("打印用常规字体（不加粗）"), fields);
  notBoldBox_->setObjectName(QStringLiteral("NotBold"));
  fieldLayout->addRow(notBoldBox_);
  column->addWidget(fields);
  fillColumns();
  connect(role_, &QComboBox::currentIndexChanged, this, &TemplateDesigner::fillColumns);
  connect(add, &QPushButton::clicked, this, &TemplateDesigner::addBox);
  connect(applyTo_, &QPushButton::clicked, this, &TemplateDesigner::applyToSelected);
  connect(delete_, &QPushButton::clicked, this, &TemplateDesigner::deleteSelected);
  connect(notBoldBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (syncing_) return;
    notBold_ = on;
    dirty_ = true;
    rebuildItems();
  });

  // 4. Printing and saving.
  auto* saving = new QGroupBox(QStringLiteral("4 保存"), panel);
  saving->setObjectName(QStringLiteral("SaveGroup"));
  auto* saveLayout = new QFormLayout(saving);
  caption_ = new QLineEdit(saving);
  caption_->setObjectName(QStringLiteral("CaptionEdit"));
  caption_->setMaxLength(kMaxCaptionLength);
  caption_->setPlaceholderText(QStringLiteral("菜单和窗口标题上的名字"));
  courier_ = new QComboBox(saving);
  courier_->setObjectName(QStringLiteral("CourierBox"));
  courier_->setEditable(true);
  QStringList couriers;
  for (int n = 1; n <= Catalogue::builtIn().size(); ++n) {
    const QString c = Catalogue::builtIn().get(PrintWindowKind::TDdForm, n).courier;
    if (!couriers.contains(c)) couriers << c;
  }
  courier_->addItems(couriers);
  courier_->setCurrentIndex(-1);
  courier_->setEditText(QString());
  saveLayout->addRow(QStringLiteral("模板名称"), caption_);
  saveLayout->addRow(QStringLiteral("快递公司"), courier_);
  QPushButton* test = button(QStringLiteral("测试打印"), "TestPrintButton", saving);
  QPushButton* save = button(QStringLiteral("保存"), "SaveButton", saving);
  QPushButton* close = button(QStringLiteral("关闭"), "CloseButton", saving);
  auto* saveButtons = new QHBoxLayout;
  saveButtons->addWidget(test);
  saveButtons->addWidget(save);
  saveButtons->addWidget(close);
  saveLayout->addRow(saveButtons);
  column->addWidget(saving);
  column->addStretch(1);
  connect(caption_, &QLineEdit::textEdited, this, [this] { dirty_ = true; });
  connect(courier_, &QComboBox::editTextChanged, this, [this] { dirty_ = true; });
  connect(test, &QPushButton::clicked, this, &TemplateDesigner::testPrint);
  connect(save, &QPushButton::clicked, this, &TemplateDesigner::save);
  connect(close, &QPushButton::clicked, this, &TemplateDesigner::reject);

  // On a small screen the panel scrolls rather than squeezing its texts.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("PanelScroll"));
  scroll->setWidget(panel);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedWidth(panel->width() + scroll->verticalScrollBar()->sizeHint().width());
  auto* body = new QHBoxLayout;
  body->addWidget(scroll);
  body->addWidget(view_, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 0, 6, 6);
  outer->addWidget(bar);
  outer->addLayout(body, 1);
}

QSize TemplateDesigner::sheetSize() const {
  return QSize(report::tenthMmToPx(pageWidth_), report::tenthMmToPx(pageLength_));
}

void TemplateDesigner::setPaper(double widthTenthMm, double lengthTenthMm) {
  pageWidth_ = widthTenthMm;
  pageLength_ = lengthTenthMm;
  syncing_ = true;
  paperWidth_->setValue(widthTenthMm / 10);
  paperHeight_->setValue(lengthTenthMm / 10);
  syncing_ = false;
  refreshSheet();
}

void TemplateDesigner::paperEdited() {
  if (syncing_) return;
  // Only what the user changed: a copied template's exact size (2299.2 for
  // 869 px) stays as it is when the other box is edited.
  if (std::abs(paperWidth_->value() - pageWidth_ / 10) >= 0.05) pageWidth_ = paperWidth_->value() * 10;
  if (std::abs(paperHeight_->value() - pageLength_ / 10) >= 0.05) pageLength_ = paperHeight_->value() * 10;
  dirty_ = true;
  refreshSheet();
  refreshPanel();
}

void TemplateDesigner::refreshSheet() {
  const QRectF sheet(QPointF(0, 0), QSizeF(sheetSize()));
  sheet_->setRect(sheet);
  sheet_->setBrush(picture_.image.isNull() ? QBrush(kGreySheet) : QBrush(Qt::white));
  sheetEdge_->setRect(sheet);
  scene_->setSceneRect(sheet.adjusted(-kSheetMargin, -kSheetMargin, kSheetMargin, kSheetMargin));
}

void TemplateDesigner::fillColumns() {
  const QString keep = column_->currentText();
  column_->clear();
  column_->addItems(columnsOf(role_->currentIndex() == 0 ? Role::kSender : Role::kRecipient));
  const int at = column_->findText(keep);
  column_->setCurrentIndex(at >= 0 ? at : 0);
}

void TemplateDesigner::rebuildItems() {
  for (SlotItem* item : items_) {
    scene_->removeItem(item);
    delete item;
  }
  items_.clear();
  for (const FieldSlot& s : slots_) {
    auto* item = new SlotItem(false);
    item->setBox(s.box);
    FieldSlot shown = s;
    shown.bold = !notBold_;
    item->setText(boxText(s), slotFont(shown, {}));
    scene_->addItem(item);
    items_.push_back(item);
  }
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setChosen(int(i) == selected_);
  labelItem_->setChosen(selected_ == kLabel);
}

void TemplateDesigner::select(int index) {
  selected_ = index;
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setChosen(int(i) == index);
  labelItem_->setChosen(index == kLabel);
  refreshPanel();
}

void TemplateDesigner::refreshPanel() {
  syncing_ = true;
  delete_->setEnabled(selected_ >= 0);
  notBoldBox_->setChecked(notBold_);
  QRect r;
  applyTo_->setEnabled(selected_ >= 0);
  QString what;
  if (selected_ >= 0) {
    const FieldSlot& s = slots_[size_t(selected_)];
    what = QStringLiteral("选中“%1”，字高 %2 px").arg(boxText(s)).arg(s.fontPixels);
    r = drag_ && drag_->index == selected_ ? drag_->now : s.box;
  } else if (selected_ == kLabel) {
    what = QStringLiteral("选中软件标签");
    r = drag_ && drag_->index == kLabel ? drag_->now : QRect(label_, kBrandingSize);
  }
  if (r.isNull()) {
    geometry_->setText(QStringLiteral("点一个字段选中它；拖动它移动，拖动边角改大小；方向键每次移 1 px，按住 Shift 移 10 px。"));
  } else {
    geometry_->setText(QStringLiteral("%1\n左 %2  上 %3  宽 %4  高 %5 px\n（离纸左边 %6 mm，上边 %7 mm；%8 × %9 mm）")
                           .arg(what)
                           .arg(r.left())
                           .arg(r.top())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height())));
  }
  syncing_ = false;
}

void TemplateDesigner::refreshMarks() {
  for (QGraphicsItem* item : markItems_) {
    scene_->removeItem(item);
    delete item;
  }
  markItems_.clear();
  int n = 0;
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
    auto* item = scene_->addPath(cross, pen);
    // The same size on screen at every zoom.
    item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    item->setPos(picture_.transform.map(*mark));
    item->setZValue(30);
    auto* number = new QGraphicsSimpleTextItem(QString::number(n), item);
    number->setBrush(QColor(0xE0, 0x10, 0x10));
    number->setPos(4, 2);
    markItems_.push_back(item);
  }
  const bool hasPicture = !picture_.image.isNull();
  marks_->setEnabled(hasPicture);
  apply_->setEnabled(mark1_ && mark2_);
  if (!hasPicture)
    markStatus_->setText(QStringLiteral("先选择表单的图片。"));
  else if (marking_ && !mark1_)
    markStatus_->setText(QStringLiteral("在图片上点第一个标记。"));
  else if (marking_)
    markStatus_->setText(QStringLiteral("再点第二个标记。"));
  else if (mark1_ && mark2_)
    markStatus_->setText(QStringLiteral("已点两个标记：填好它们在纸上的距离和第一点的位置，再按“应用校准”。"));
  else
    markStatus_->setText(QStringLiteral("按上面的按钮，再在图片上点两个已知距离的标记（比如尺子上的两个刻度）。"));
}

void TemplateDesigner::insertSlot(int index, const FieldSlot& s) {
  slots_.insert(slots_.begin() + index, s);
  selected_ = index;
  rebuildItems();
  refreshPanel();
}

void TemplateDesigner::removeSlot(int index) {
  slots_.erase(slots_.begin() + index);
  selected_ = kNone;
  rebuildItems();
  refreshPanel();
}

void TemplateDesigner::setSlot(int index, const FieldSlot& s) {
  const bool looks = slots_[size_t(index)].column != s.column || slots_[size_t(index)].role != s.role ||
                     slots_[size_t(index)].fontPixels != s.fontPixels;
  slots_[size_t(index)] = s;
  if (looks) {
    selected_ = index;
    rebuildItems();
  } else {
    items_[size_t(index)]->setBox(s.box);
  }
  select(index);
}

void TemplateDesigner::setLabel(QPoint at) {
  label_ = at;
  labelItem_->setBox(QRect(at, kBrandingSize));
  select(kLabel);
}

void TemplateDesigner::setPicture(const PictureState& p) {
  picture_ = p;
  pictureItem_->setPixmap(QPixmap::fromImage(p.image));
  pictureItem_->setTransform(p.transform);
  refreshSheet();
  refreshMarks();
}

void TemplateDesigner::pushSlotChange(int index, const FieldSlot& after, const QString& text) {
  undo_->push(new SlotCommand(this, SlotCommand::kChange, index, slots_[size_t(index)], after, text));
}

void TemplateDesigner::pushPictureChange(const PictureState& after, const QString& text) {
  undo_->push(new PictureCommand(this, picture_, after, text));
}

void TemplateDesigner::applyToSelected() {
  if (selected_ < 0) return;
  FieldSlot s = slots_[size_t(selected_)];
  s.role = role_->currentIndex() == 0 ? Role::kSender : Role::kRecipient;
  s.column = column_->currentText();
  s.fontPixels = charHeight_->value();
  const FieldSlot& was = slots_[size_t(selected_)];
  if (s.role != was.role || s.column != was.column || s.fontPixels != was.fontPixels)
    pushSlotChange(selected_, s, QStringLiteral("修改字段"));
}

bool TemplateDesigner::choosePicture() {
  const QString path = dialogs_.openFileName(QStringLiteral("选择表单的图片"), QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
  if (path.isEmpty()) return false;
  QImageReader reader(path);
  // A phone's photo says how it was held; the form is seen upright.
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (!QFileInfo(path).isFile()) {
    ui::tell(dialogs_, QStringLiteral("找不到图片“%1”。").arg(QFileInfo(path).fileName()), ui::Icon::kWarning);
    return false;
  }
  if (format != "jpeg" && format != "png") {
    ui::tell(dialogs_, QStringLiteral("“%1”不是 JPEG 或 PNG 图片。").arg(QFileInfo(path).fileName()), ui::Icon::kWarning);
    return false;
  }
  const QSize size = reader.size();
  if (qint64(size.width()) * size.height() > kMaxPicturePixels) {
    ui::tell(dialogs_, QStringLiteral("图片“%1”太大（%2 × %3 像素），请先把它缩小。")
                           .arg(QFileInfo(path).fileName())
                           .arg(size.width())
                           .arg(size.height()),
             ui::Icon::kWarning);
    return false;
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    ui::tell(dialogs_, QStringLiteral("无法读取图片“%1”：%2").arg(QFileInfo(path).fileName(), reader.errorString()),
             ui::Icon::kWarning);
    return false;
  }
  mark1_.reset();
  mark2_.reset();
  PictureState p;
  p.image = image;
  p.transform = fitPicture(image.size(), sheetSize());
  p.own = true;
  pushPictureChange(p, QStringLiteral("选择图片"));
  return true;
}

void TemplateDesigner::startFrom(int number) {
  slots_.clear();
  selected_ = kNone;
  if (number == 0) {
    setPaper(2300, 1270);
    notBold_ = false;
    label_ = QPoint(16, sheetSize().height() - kBrandingSize.height() - 12);
    if (!picture_.own) setPicture({});
  } else {
    const WaybillTemplate& t = Catalogue::builtIn().get(PrintWindowKind::TDdForm, number);
    slots_ = t.fieldSlots;
    for (FieldSlot& s : slots_) s.templateNumber = 0;
    label_ = t.label;
    notBold_ = !t.fieldSlots.empty() && !t.fieldSlots.front().bold;
    setPaper(t.pageWidth, t.pageLength);
    if (courier_->currentText().isEmpty()) courier_->setEditText(t.courier);
    if (caption_->text().isEmpty()) caption_->setText(t.caption);
    // Without a picture of the shop's own, the copy shows the built-in's
    // form where the print window shows it.
    if (!picture_.own) {
      PictureState p;
      p.image = formPicture(t, ui::locations::shippedFilesFolder());
      if (!p.image.isNull()) {
        p.transform = QTransform::fromScale(double(t.pictureBox.width()) / p.image.width(),
                                            double(t.pictureBox.height()) / p.image.height()) *
                      QTransform::fromTranslate(t.pictureBox.left(), t.pictureBox.top());
      }
      setPicture(p);
    }
  }
  startedFrom_ = number;
  const int at = builtIn_->findData(number);
  builtIn_->setCurrentIndex(at >= 0 ? at : 0);
  labelItem_->setBox(QRect(label_, kBrandingSize));
  rebuildItems();
  undo_->clear();
  dirty_ = true;
  refreshPanel();
  refreshMarks();
}

bool TemplateDesigner::editExisting(const QString& path) {
  const TemplateFileEntry e = readTemplateFile(path);
  if (!e.loaded) {
    ui::tell(dialogs_, QStringLiteral("无法打开模板“%1”：%2").arg(QFileInfo(path).fileName(), e.problem), ui::Icon::kStop);
    return false;
  }
  const WaybillTemplate& t = *e.loaded;
  slots_ = t.fieldSlots;
  label_ = t.label;
  notBold_ = !t.fieldSlots.empty() && !t.fieldSlots.front().bold;
  selected_ = kNone;
  setPaper(t.pageWidth, t.pageLength);
  caption_->setText(t.caption);
  courier_->setEditText(t.courier);
  // The saved picture covers the sheet; a missing one leaves it grey.
  PictureState p;
  p.bytes = ownPictureBytes(t);
  p.image = QImage::fromData(p.bytes);
  if (p.image.isNull()) p.bytes.clear();
  else p.transform = stretchOver(p.image.size(), QSize(t.bandWidth, t.bandHeight));
  p.own = true;
  mark1_.reset();
  mark2_.reset();
  setPicture(p);
  labelItem_->setBox(QRect(label_, kBrandingSize));
  rebuildItems();
  undo_->clear();
  savedPath_ = e.path;
  startedFrom_ = 0;
  builtIn_->setCurrentIndex(0);
  dirty_ = false;
  refreshPanel();
  return true;
}

void TemplateDesigner::applyCalibration() {
  if (!mark1_ || !mark2_) {
    ui::tell(dialogs_, QStringLiteral("请先在图片上点两个标记。"), ui::Icon::kWarning);
    return;
  }
  auto t = calibrate(*mark1_, *mark2_, distance_->value(), QPointF(firstX_->value(), firstY_->value()));
  if (!t) {
    ui::tell(dialogs_, QStringLiteral("两个标记离得太近，请重新点。"), ui::Icon::kWarning);
    return;
  }
  PictureState p = picture_;
  p.transform = *t;
  pushPictureChange(p, QStringLiteral("校准图片"));
}

void TemplateDesigner::fitPictureToSheet() {
  if (picture_.image.isNull()) return;
  PictureState p = picture_;
  p.transform = fitPicture(p.image.size(), sheetSize());
  pushPictureChange(p, QStringLiteral("图片放回纸上"));
}

QRect TemplateDesigner::clampToSheet(QRect r) const {
  const QSize sheet = sheetSize();
  r.moveLeft(std::max(0, std::min(r.left(), sheet.width() - r.width())));
  r.moveTop(std::max(0, std::min(r.top(), sheet.height() - r.height())));
  return r;
}

void TemplateDesigner::addBox() {
  FieldSlot s;
  s.role = role_->currentIndex() == 0 ? Role::kSender : Role::kRecipient;
  s.column = column_->currentText();
  s.fontPixels = charHeight_->value();
  // Down the sheet's left side, one under the other, where the user moves
  // them from.
  const QSize size = defaultBoxSize(s.column, s.fontPixels);
  const int rows = std::max(1, (sheetSize().height() - 16) / 28);
  s.box = clampToSheet(QRect(QPoint(16, 16 + 28 * (int(slots_.size()) % rows)), size));
  undo_->push(new SlotCommand(this, SlotCommand::kAdd, int(slots_.size()), {}, s, QStringLiteral("添加字段")));
  view_->setFocus();
}

void TemplateDesigner::deleteSelected() {
  if (selected_ < 0) return;
  undo_->push(new SlotCommand(this, SlotCommand::kRemove, selected_, slots_[size_t(selected_)], {},
                              QStringLiteral("删除字段")));
}

TemplateDesigner::Hit TemplateDesigner::hitTest(QPointF p) const {
  const double grip = kGrip / std::max(view_->transform().m11(), 0.01);
  for (int i = int(slots_.size()) - 1; i >= 0; --i) {
    const QRectF r(slots_[size_t(i)].box);
    if (!r.adjusted(-grip, -grip, grip, grip).contains(p)) continue;
    int edges = 0;
    // A box too small for grips on both sides is moved, not sized, by them.
    const double dl = std::abs(p.x() - r.left()), dr = std::abs(p.x() - r.right());
    const double dt = std::abs(p.y() - r.top()), db = std::abs(p.y() - r.bottom());
    if (r.width() > 3 * grip && std::min(dl, dr) <= grip) edges |= dl < dr ? kLeft : kRight;
    if (r.height() > 3 * grip && std::min(dt, db) <= grip) edges |= dt < db ? kTop : kBottom;
    if (edges == 0 && !r.contains(p)) continue;
    return {i, edges};
  }
  if (QRectF(QRect(label_, kBrandingSize)).contains(p)) return {kLabel, 0};
  return {};
}

Qt::CursorShape TemplateDesigner::cursorAt(QPointF p) const {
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

void TemplateDesigner::pressAt(QPointF p) {
  if (marking_) {
    const QPointF at = picture_.transform.inverted().map(p);
    if (!mark1_) {
      mark1_ = at;
    } else {
      mark2_ = at;
      marks_->setChecked(false);  // ends marking
    }
    refreshMarks();
    return;
  }
  const Hit h = hitTest(p);
  select(h.index);
  if (h.index == kNone) return;
  const QRect start = h.index == kLabel ? QRect(label_, kBrandingSize) : slots_[size_t(h.index)].box;
  drag_ = Drag{h.index, h.edges, start, start, p};
}

void TemplateDesigner::dragTo(QPointF p) {
  if (!drag_) return;
  // Whole layout px: the file keeps no fractions.
  const int dx = int(std::lround(p.x() - drag_->from.x()));
  const int dy = int(std::lround(p.y() - drag_->from.y()));
  const QRect s = drag_->start;
  QRect now;
  if (drag_->edges == 0) {
    now = clampToSheet(s.translated(dx, dy));
  } else {
    const QSize sheet = sheetSize();
    int l = s.left(), t = s.top(), r = s.left() + s.width(), b = s.top() + s.height();
    if (drag_->edges & kLeft) l = std::max(0, std::min(l + dx, r - kMinBox));
    if (drag_->edges & kRight) r = std::min(sheet.width(), std::max(r + dx, l + kMinBox));
    if (drag_->edges & kTop) t = std::max(0, std::min(t + dy, b - kMinBox));
    if (drag_->edges & kBottom) b = std::min(sheet.height(), std::max(b + dy, t + kMinBox));
    now = QRect(l, t, r - l, b - t);
  }
  drag_->now = now;
  if (drag_->index == kLabel) labelItem_->setBox(now);
  else items_[size_t(drag_->index)]->setBox(now);
  refreshPanel();
}

void TemplateDesigner::releaseAt(QPointF p) {
  if (!drag_) return;
  dragTo(p);
  const Drag d = *drag_;
  drag_.reset();
  if (d.now == d.start) return;
  if (d.index == kLabel) {
    undo_->push(new LabelCommand(this, d.start.topLeft(), d.now.topLeft()));
  } else {
    FieldSlot s = slots_[size_t(d.index)];
    s.box = d.now;
    pushSlotChange(d.index, s, d.edges ? QStringLiteral("调整字段大小") : QStringLiteral("移动字段"));
  }
}

bool TemplateDesigner::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Escape && marking_) {
    marks_->setChecked(false);
    return true;
  }
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    if (selected_ < 0) return false;
    deleteSelected();
    return true;
  }
  QPoint step;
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
  if (drag_) return true;
  if (selected_ == kLabel) {
    const QPoint at = clampToSheet(QRect(label_ + step, kBrandingSize)).topLeft();
    if (at != label_) undo_->push(new LabelCommand(this, label_, at));
  } else {
    FieldSlot s = slots_[size_t(selected_)];
    s.box = clampToSheet(s.box.translated(step));
    if (s.box != slots_[size_t(selected_)].box) pushSlotChange(selected_, s, QStringLiteral("移动字段"));
  }
  return true;
}

WaybillTemplate TemplateDesigner::designedTemplate() const {
  WaybillTemplate t;
  t.caption = caption_->text().trimmed();
  t.courier = courier_->currentText().trimmed();
  t.pageWidth = pageWidth_;
  t.pageLength = pageLength_;
  const QSize sheet = sheetSize();
  t.bandWidth = sheet.width();
  t.bandHeight = sheet.height();
  t.pictureBox = QRect(QPoint(0, 0), sheet);
  t.label = label_;
  t.fieldSlots = slots_;
  for (size_t i = 0; i < t.fieldSlots.size(); ++i) {
    t.fieldSlots[i].index = int(i) + 1;
    t.fieldSlots[i].templateNumber = 0;
    t.fieldSlots[i].bold = !notBold_;
  }
  return t;
}

QImage TemplateDesigner::sheetPicture() const {
  if (picture_.image.isNull()) return {};
  QImage out(sheetSize(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setTransform(picture_.transform);
  p.drawImage(QPointF(0, 0), picture_.image);
  return out;
}

QByteArray TemplateDesigner::pictureBytes() const {
  if (picture_.image.isNull()) return {};
  // A picture saved before and not moved since is kept as it is, not
  // compressed once more.
  if (!picture_.bytes.isEmpty() && picture_.transform == stretchOver(picture_.image.size(), sheetSize()) &&
      !pictureSuffix(picture_.bytes).isEmpty())
    return picture_.bytes;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(sheetPicture());
  return bytes;
}

std::unique_ptr<report::Report> TemplateDesigner::testPrintReport() const {
  return testSheetReport(designedTemplate());
}

void TemplateDesigner::testPrint() {
  if (slots_.empty()) {
    ui::tell(dialogs_, QStringLiteral("请先添加字段。"), ui::Icon::kWarning);
    return;
  }
  auto r = testPrintReport();
  const QString error = report::printReport(*r, printerName);
  if (!error.isEmpty()) ui::tell(dialogs_, QStringLiteral("测试打印没有成功：%1").arg(error), ui::Icon::kStop);
}

bool TemplateDesigner::save() {
  const WaybillTemplate t = designedTemplate();
  auto refuse = [this](const QString& text, QWidget* focus = nullptr) {
    ui::tell(dialogs_, text, ui::Icon::kWarning);
    if (focus) focus->setFocus();
    return false;
  };
  if (t.caption.isEmpty()) return refuse(QStringLiteral("请填写模板名称。"), caption_);
  if (!isValidCaption(t.caption))
    return refuse(QStringLiteral("模板名称最多 %1 个字，不能含有“#”或换行。").arg(kMaxCaptionLength), caption_);
  if (!t.courier.isEmpty() && !isValidCaption(t.courier))
    return refuse(QStringLiteral("快递公司的名称最多 %1 个字，不能含有“#”或换行。").arg(kMaxCaptionLength), courier_);
  if (t.fieldSlots.empty()) return refuse(QStringLiteral("请先添加字段。"));
  const QRect sheet(QPoint(0, 0), sheetSize());
  for (size_t i = 0; i < t.fieldSlots.size(); ++i)
    if (!sheet.contains(t.fieldSlots[i].box)) {
      select(int(i));
      return refuse(QStringLiteral("字段“%1”超出了纸张，请把它移回纸内或加大纸张。").arg(boxText(t.fieldSlots[i])));
    }
  if (!sheet.contains(QRect(t.label, kBrandingSize))) {
    select(kLabel);
    return refuse(QStringLiteral("软件标签超出了纸张，请把它移回纸内或加大纸张。"));
  }
  QString error;
  auto written = saveOwnTemplate(folder_, t, pictureBytes(), savedPath_, error);
  if (!written) {
    ui::tell(dialogs_, QStringLiteral("模板没有保存：%1").arg(error), ui::Icon::kStop);
    return false;
  }
  savedPath_ = written->templatePath;
  dirty_ = false;
  emit saved(savedPath_);
  ui::tell(dialogs_, QStringLiteral("模板“%1”已保存。四个打印窗口的“自定义模板”菜单里都能打开它。").arg(t.caption));
  return true;
}

void TemplateDesigner::reject() {
  if (dirty_ && ui::tell(dialogs_, QStringLiteral("模板还没有保存，确定要关闭吗？"), ui::Icon::kWarning,
                         ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  QDialog::reject();
}

}  // namespace waybill
