/*
 * Builds the designer's side panel from four group boxes, each made by its own method in the
 * constructor, and keeps their widgets as members for the show methods to update. The paper boxes,
 * the regular-weight box, the caption and the courier write straight into the borrowed draft. The
 * draft's change signals bring its values back through showDraft, which blocks the writing boxes
 * or sets text only when it differs, so no edit echoes back. Buttons only emit signals; the window
 * calls showSelection, showMarks and showStartedFrom.
 */
#include "templates/designer/DesignerPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "platform/report/Units.h"
#include "records/core/Schema.h"
#include "templates/OwnTemplateFiles.h"
#include "templates/designer/DesignScene.h"
#include "templates/designer/TestSheet.h"

namespace waybill {

namespace {

// Column names for a role as QStrings; any role other than kSender gets the recipient's list.
QStringList columnsOf(Role role) {
  QStringList out;
  for (const std::string& c : role == Role::kSender ? senderColumns() : recipientColumns())
    out << QString::fromStdString(c);
  return out;
}

QString mm(double px) { return QString::number(report::pxToMm(px), 'f', 1); }

// Auto-default off: in a dialog, Enter would otherwise press a button while the user is confirming
// a spin box or a line edit.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// Keyboard tracking off: valueChanged comes once, on Enter or when focus leaves, not at each key,
// so the draft never gets the half-typed numbers on the way to the one meant.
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

// Buttons side by side across a group.
void addButtonRow(QFormLayout* layout, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* b : buttons) row->addWidget(b);
  layout->addRow(row);
}

QGroupBox* group(const QString& title, const char* name, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

}  // namespace

// The groups are built before showDraft and showSelection, which write into their widgets, and the
// draft's signals are connected only after, so the first showing is the panel's own call.
DesignerPanel::DesignerPanel(TemplateDraft& draft, QWidget* parent) : QWidget(parent), draft_(draft) {
  setObjectName(QStringLiteral("DesignerPanel"));
  setFixedWidth(330);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(formGroup());
  column->addWidget(calibrationGroup());
  column->addWidget(fieldGroup());
  column->addStretch(1);
  // Built and parented here but not put into the column: the window takes it into its own layout.
  saving_ = saveGroup();
  showDraft();
  showSelection(DesignScene::kNone, {});

  // What the draft changes, the panel shows; with the boxes' signals held,
  // so that showing is not taken for the user's edit.
  connect(&draft_, &TemplateDraft::paperChanged, this, &DesignerPanel::showDraft);
  connect(&draft_, &TemplateDraft::notBoldChanged, this, &DesignerPanel::showDraft);
  connect(&draft_, &TemplateDraft::captionChanged, this, &DesignerPanel::showDraft);
  connect(&draft_, &TemplateDraft::courierChanged, this, &DesignerPanel::showDraft);
  connect(&draft_, &TemplateDraft::replaced, this, &DesignerPanel::showDraft);
}

QWidget* DesignerPanel::formGroup() {
  QGroupBox* form = group(QStringLiteral("1 表单"), "FormGroup", this);
  auto* layout = new QFormLayout(form);
  QPushButton* choose = button(QStringLiteral("选择图片…"), "ChoosePicture", form);
  layout->addRow(QStringLiteral("扫描件或照片"), choose);
  builtIn_ = new QComboBox(form);
  builtIn_->setObjectName(QStringLiteral("BuiltInBox"));
  // Data 0 is the blank form; items 1 to size() carry their catalogue number, which builtInChosen
  // emits and showStartedFrom finds with findData.
  builtIn_->addItem(QStringLiteral("（空白表单）"), 0);
  for (int n = 1; n <= Catalogue::builtIn().size(); ++n)
    builtIn_->addItem(Catalogue::builtIn().get(PrintWindowKind::TDdForm, n).caption, n);
  layout->addRow(QStringLiteral("复制内置模板"), builtIn_);
  // The draft's page sizes are in tenths of a millimetre, so 2100 shows as 210.0 mm; widths run
  // from 90 to 1000 mm, heights from 30.
  paperWidth_ = mmBox("PaperWidth", 90, 1000, draft_.pageWidth() / 10, form);
  paperHeight_ = mmBox("PaperHeight", 30, 1000, draft_.pageLength() / 10, form);
  layout->addRow(QStringLiteral("纸宽"), paperWidth_);
  layout->addRow(QStringLiteral("纸高"), paperHeight_);
  connect(choose, &QPushButton::clicked, this, &DesignerPanel::choosePicture);
  // activated comes only from the user's pick, even of the item already shown, so
  // showStartedFrom's setCurrentIndex emits nothing.
  connect(builtIn_, &QComboBox::activated, this,
          [this](int index) { emit builtInChosen(builtIn_->itemData(index).toInt(), builtIn_->itemText(index)); });
  connect(paperWidth_, &QDoubleSpinBox::valueChanged, this, &DesignerPanel::paperEdited);
  connect(paperHeight_, &QDoubleSpinBox::valueChanged, this, &DesignerPanel::paperEdited);
  return form;
}

QWidget* DesignerPanel::calibrationGroup() {
  QGroupBox* calibration = group(QStringLiteral("2 校准图片"), "CalibrationGroup", this);
  auto* layout = new QFormLayout(calibration);
  marks_ = button(QStringLiteral("在图片上点两个标记"), "MarkButton", calibration);
  // Checked means marking; showMarks sets it back from the scene's state with its signals blocked.
  marks_->setCheckable(true);
  layout->addRow(marks_);
  markStatus_ = new QLabel(calibration);
  markStatus_->setObjectName(QStringLiteral("MarkStatus"));
  markStatus_->setWordWrap(true);
  layout->addRow(markStatus_);
  // The lowest distance, 0.1 mm, keeps it above zero; the first mark may lie up to 1000 mm either
  // side of the paper's corner.
  distance_ = mmBox("CalibrationDistance", 0.1, 2000, 100, calibration);
  firstX_ = mmBox("CalibrationX", -1000, 1000, 0, calibration);
  firstY_ = mmBox("CalibrationY", -1000, 1000, 0, calibration);
  layout->addRow(QStringLiteral("两点距离"), distance_);
  layout->addRow(QStringLiteral("第一点离纸左边"), firstX_);
  layout->addRow(QStringLiteral("第一点离纸上边"), firstY_);
  apply_ = button(QStringLiteral("应用校准"), "ApplyCalibration", calibration);
  QPushButton* fit = button(QStringLiteral("整张放回纸上"), "FitPicture", calibration);
  addButtonRow(layout, {apply_, fit});
  connect(marks_, &QPushButton::toggled, this, &DesignerPanel::markingToggled);
  connect(apply_, &QPushButton::clicked, this, &DesignerPanel::applyCalibration);
  connect(fit, &QPushButton::clicked, this, &DesignerPanel::fitPicture);
  return calibration;
}

QWidget* DesignerPanel::fieldGroup() {
  QGroupBox* fields = group(QStringLiteral("3 字段"), "FieldGroup", this);
  auto* layout = new QFormLayout(fields);
  role_ = new QComboBox(fields);
  role_->setObjectName(QStringLiteral("RoleBox"));
  // Index 0 is the sender and 1 the recipient: role() maps the index, not the text.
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
  layout->addRow(QStringLiteral("角色"), role_);
  layout->addRow(QStringLiteral("列"), column_);
  layout->addRow(QStringLiteral("字高（大号城市 48）"), charHeight_);
  // The role, column and character height are those of the next box
  // added; "用于选中字段" gives them to the box selected instead.
  QPushButton* add = button(QStringLiteral("添加字段"), "AddBox", fields);
  applyTo_ = button(QStringLiteral("用于选中字段"), "ApplyToSelected", fields);
  delete_ = button(QStringLiteral("删除字段"), "DeleteBox", fields);
  addButtonRow(layout, {add, applyTo_, delete_});
  geometry_ = new QLabel(fields);
  geometry_->setObjectName(QStringLiteral("BoxGeometry"));
  geometry_->setWordWrap(true);
  layout->addRow(geometry_);
  notBoldBox_ = new QCheckBox(QStringLiteral("打印用常规字体（不加粗）"), fields);
  notBoldBox_->setObjectName(QStringLiteral("NotBold"));
  layout->addRow(notBoldBox_);
  // Fills the columns for the first role before the role box is connected; later role changes
  // refill them.
  fillColumns();
  connect(role_, &QComboBox::currentIndexChanged, this, &DesignerPanel::fillColumns);
  connect(add, &QPushButton::clicked, this, &DesignerPanel::addBox);
  connect(applyTo_, &QPushButton::clicked, this, &DesignerPanel::applyToSelected);
  connect(delete_, &QPushButton::clicked, this, &DesignerPanel::deleteBox);
  // Goes straight into the draft; showDraft blocks this box's signals, so the draft's own change
  // does not come back as a setNotBold.
  connect(notBoldBox_, &QCheckBox::toggled, &draft_, &TemplateDraft::setNotBold);
  return fields;
}

QWidget* DesignerPanel::saveGroup() {
  QGroupBox* saving = group(QStringLiteral("4 保存"), "SaveGroup", this);
  auto* layout = new QFormLayout(saving);
  caption_ = new QLineEdit(saving);
  caption_->setObjectName(QStringLiteral("CaptionEdit"));
  // The same limit checkDraft's message names; the edit stops longer typing, and '#' or line
  // breaks are still refused at saving.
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
  // No courier at first: an editable box would otherwise show the first catalogue name.
  courier_->setCurrentIndex(-1);
  courier_->setEditText(QString());
  layout->addRow(QStringLiteral("模板名称"), caption_);
  layout->addRow(QStringLiteral("快递公司"), courier_);
  QPushButton* test = button(QStringLiteral("测试打印"), "TestPrintButton", saving);
  QPushButton* save = button(QStringLiteral("保存"), "SaveButton", saving);
  QPushButton* close = button(QStringLiteral("关闭"), "CloseButton", saving);
  addButtonRow(layout, {test, save, close});
  // Not blocked in showDraft: there the text is set only when it differs, so the echo carries the
  // draft's own value and ends.
  connect(caption_, &QLineEdit::textChanged, &draft_, &TemplateDraft::setCaption);
  // editTextChanged covers both typing and picking a listed name, since picking sets the edit
  // text.
  connect(courier_, &QComboBox::editTextChanged, &draft_, &TemplateDraft::setCourier);
  connect(test, &QPushButton::clicked, this, &DesignerPanel::testPrint);
  connect(save, &QPushButton::clicked, this, &DesignerPanel::save);
  connect(close, &QPushButton::clicked, this, &DesignerPanel::closeWindow);
  return saving;
}

Role DesignerPanel::role() const { return role_->currentIndex() == 0 ? Role::kSender : Role::kRecipient; }
QString DesignerPanel::column() const { return column_->currentText(); }
int DesignerPanel::charHeight() const { return charHeight_->value(); }
double DesignerPanel::markDistance() const { return distance_->value(); }
QPointF DesignerPanel::firstMarkAt() const { return QPointF(firstX_->value(), firstY_->value()); }

// A column of the same name in the new role's list stays chosen; otherwise the first. On the first
// call the box is empty, so the first is taken.
void DesignerPanel::fillColumns() {
  const QString keep = column_->currentText();
  column_->clear();
  column_->addItems(columnsOf(role()));
  const int at = column_->findText(keep);
  column_->setCurrentIndex(at >= 0 ? at : 0);
}

void DesignerPanel::paperEdited() {
  // Only what the user changed: a copied template's exact size (2299.2 for
  // 869 px) stays as it is when the other box is edited.
  double width = draft_.pageWidth(), length = draft_.pageLength();
  // Example: a copied width of 2299.2 shows as 229.9; the box still reads 229.9, within 0.05 of
  // 229.92, so the width stays 2299.2 while a height typed as 150.0 becomes 1500.
  if (std::abs(paperWidth_->value() - width / 10) >= 0.05) width = paperWidth_->value() * 10;
  if (std::abs(paperHeight_->value() - length / 10) >= 0.05) length = paperHeight_->value() * 10;
  draft_.setPaper(width, length);
}

void DesignerPanel::showDraft() {
  // Only the boxes whose signals write into the draft are blocked; caption and courier skip equal
  // text below instead.
  const QSignalBlocker b1(paperWidth_), b2(paperHeight_), b3(notBoldBox_);
  paperWidth_->setValue(draft_.pageWidth() / 10);
  paperHeight_->setValue(draft_.pageLength() / 10);
  notBoldBox_->setChecked(draft_.notBold());
  // Set only when it differs: setting the same text again would move the
  // cursor of a caption being typed.
  if (caption_->text() != draft_.caption()) caption_->setText(draft_.caption());
  if (courier_->currentText() != draft_.courier()) courier_->setEditText(draft_.courier());
  // The combo follows the draft too, so a draft replaced by another shows where it started.
  showStartedFrom();
}

void DesignerPanel::showStartedFrom() {
  const int at = builtIn_->findData(draft_.startedFrom());
  builtIn_->setCurrentIndex(at >= 0 ? at : 0);
}

// An index at or above zero is read from the draft's boxes without a check, so it must be valid.
// An empty description or a null rectangle, as from {}, shows the hint.
void DesignerPanel::showSelection(int selected, QRect r) {
  delete_->setEnabled(selected >= 0);
  applyTo_->setEnabled(selected >= 0);
  QString what;
  if (selected >= 0) {
    const FieldSlot& s = draft_.fieldSlots()[size_t(selected)];
    what = QStringLiteral("选中“%1”，字高 %2 px").arg(sampleText(s)).arg(s.fontPixels);
  } else if (selected == DesignScene::kLabel) {
    what = QStringLiteral("选中软件标签");
  }
  if (what.isEmpty() || r.isNull()) {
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
}

// The blocker's scope ends at once, so only setChecked is silent. The status texts are tried in
// order: no picture, first mark awaited, second awaited, both placed, idle.
void DesignerPanel::showMarks(bool marking, bool first, bool second) {
  {
    const QSignalBlocker blocker(marks_);
    marks_->setChecked(marking);
  }
  const bool hasPicture = !draft_.picture().image.isNull();
  marks_->setEnabled(hasPicture);
  apply_->setEnabled(first && second);
  if (!hasPicture)
    markStatus_->setText(QStringLiteral("先选择表单的图片。"));
  else if (marking && !first)
    markStatus_->setText(QStringLiteral("在图片上点第一个标记。"));
  else if (marking)
    markStatus_->setText(QStringLiteral("再点第二个标记。"));
  else if (first && second)
    markStatus_->setText(QStringLiteral("已点两个标记：填好它们在纸上的距离和第一点的位置，再按“应用校准”。"));
  else
    markStatus_->setText(QStringLiteral("按上面的按钮，再在图片上点两个已知距离的标记（比如尺子上的两个刻度）。"));
}

void DesignerPanel::focusCaption() { caption_->setFocus(); }
void DesignerPanel::focusCourier() { courier_->setFocus(); }

}  // namespace waybill
