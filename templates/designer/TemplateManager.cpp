/*
 * Lists the template files of one folder and lets the user rename, duplicate, delete or export the
 * selected one, import a package, or ask for it to be edited. Each list row carries its file path,
 * whether it loaded and its caption in item data roles. refresh() rebuilds the rows from
 * readTemplateFolder(), keeps the selection by path, and then selectionChanged() sets which
 * buttons work. After a successful rename, duplicate or import, and after any confirmed delete,
 * the list is read again and changed() is emitted. Editing is only asked for through
 * editRequested().
 */
#include "templates/designer/TemplateManager.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateFile.h"
#include "platform/ui/Look.h"

namespace waybill {

namespace {

// Item data roles: the file path, whether the file loaded, and the caption, which is set only for
// rows that loaded.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;
constexpr int kCaptionRole = Qt::UserRole + 2;

// autoDefault is off, so a button that has focus does not become the dialog's default and catch
// Return pressed in the name field.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Turns a package problem into one sentence after "导入失败：", with the problem's detail filling %1
// where the sentence has one; a kind not listed leaves only the prefix.
QString importRefusal(const PackageProblem& p) {
  QString why;
  switch (p.kind) {
    case PackageProblem::kUnreadable: why = QStringLiteral("无法读取这个文件（%1）。").arg(p.detail); break;
    case PackageProblem::kNotAPackage: why = QStringLiteral("这不是本软件导出的模板文件。"); break;
    case PackageProblem::kBadVersion:
      why = QStringLiteral("模板文件的格式版本是“%1”，本软件只认得第 %2 版。").arg(p.detail).arg(kTemplatePackageVersion);
      break;
    case PackageProblem::kPathInName:
      why = QStringLiteral("模板文件里的文件名“%1”带有文件夹或不允许的字符。").arg(p.detail);
      break;
    case PackageProblem::kOversize: why = QStringLiteral("模板文件太大（%1）。").arg(p.detail); break;
    case PackageProblem::kBadTemplate: why = QStringLiteral("模板文件里的模板已损坏（%1）。").arg(p.detail); break;
    case PackageProblem::kBadPicture: why = QStringLiteral("模板文件里的图片不能用（%1）。").arg(p.detail); break;
    case PackageProblem::kDamaged: why = QStringLiteral("模板文件已损坏（%1）。").arg(p.detail); break;
    case PackageProblem::kCannotSave: why = QStringLiteral("模板无法保存（%1）。").arg(p.detail); break;
  }
  return QStringLiteral("导入失败：") + why;
}

TemplateManager::TemplateManager(const QString& folder, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), folder_(folder), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TemplateManager"));
  setWindowTitle(QStringLiteral("管理模板"));
  setModal(true);
  setFont(ui::programFace());
  resize(620, 420);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("TemplateList"));
  // The text can be selected so the folder's path can be copied.
  auto* where = new QLabel(QStringLiteral("模板文件夹：%1").arg(QDir::toNativeSeparators(folder)), this);
  where->setObjectName(QStringLiteral("FolderLabel"));
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  where->setWordWrap(true);

  caption_ = new QLineEdit(this);
  caption_->setObjectName(QStringLiteral("CaptionEdit"));
  // The same length limit that renameSelected() checks through isValidCaption().
  caption_->setMaxLength(kMaxCaptionLength);
  rename_ = button(QStringLiteral("重命名"), "RenameButton", this);
  edit_ = button(QStringLiteral("编辑…"), "EditButton", this);
  duplicate_ = button(QStringLiteral("复制"), "DuplicateButton", this);
  delete_ = button(QStringLiteral("删除"), "DeleteButton", this);
  export_ = button(QStringLiteral("导出…"), "ExportButton", this);
  QPushButton* import = button(QStringLiteral("导入…"), "ImportButton", this);
  QPushButton* close = button(QStringLiteral("关闭"), "CloseButton", this);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("名称"), this));
  side->addWidget(caption_);
  side->addWidget(rename_);
  side->addSpacing(12);
  for (QPushButton* b : {edit_, duplicate_, delete_}) side->addWidget(b);
  side->addSpacing(12);
  side->addWidget(export_);
  side->addWidget(import);
  side->addStretch(1);
  side->addWidget(close);
  auto* body = new QHBoxLayout;
  body->addWidget(list_, 1);
  body->addLayout(side);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body, 1);
  outer->addWidget(where);

  connect(list_, &QListWidget::currentRowChanged, this, &TemplateManager::selectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, &TemplateManager::editSelected);
  connect(rename_, &QPushButton::clicked, this, &TemplateManager::renameSelected);
  connect(caption_, &QLineEdit::returnPressed, this, &TemplateManager::renameSelected);
  connect(edit_, &QPushButton::clicked, this, &TemplateManager::editSelected);
  connect(duplicate_, &QPushButton::clicked, this, &TemplateManager::duplicateSelected);
  connect(delete_, &QPushButton::clicked, this, &TemplateManager::deleteSelected);
  connect(export_, &QPushButton::clicked, this, &TemplateManager::exportSelected);
  connect(import, &QPushButton::clicked, this, &TemplateManager::importPackage);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Fills the list and sets the side panel before the dialog is first shown.
  refresh();
}

void TemplateManager::refresh() {
  // The selection is remembered by path, because clearing the list drops it.
  const QString keep = selectedPath();
  list_->clear();
  for (const TemplateFileEntry& e : readTemplateFolder(folder_)) {
    auto* item = new QListWidgetItem(list_);
    item->setData(kPathRole, e.path);
    item->setData(kLoadedRole, bool(e.loaded));
    const QString file = QFileInfo(e.path).fileName();
    if (e.loaded) {
      // The caption, followed by the courier in full-width parentheses after an ideographic space
      // when there is one.
      item->setText(e.loaded->courier.isEmpty() ? e.loaded->caption
                                                : QStringLiteral("%1　（%2）").arg(e.loaded->caption, e.loaded->courier));
      item->setData(kCaptionRole, e.loaded->caption);
      item->setToolTip(file);
    } else {
      // As the menus name it: it can still be deleted here.
      item->setText(QStringLiteral("%1（已损坏：%2）").arg(QFileInfo(e.path).completeBaseName(), e.problem));
      item->setForeground(QColor(0x80, 0x80, 0x80));
      item->setToolTip(file);
    }
  }
  // If the remembered file is gone, the first row is selected instead. selectionChanged() is
  // called in every case so the side panel also matches an empty folder, where no row change
  // fires.
  selectPath(keep);
  if (list_->currentRow() < 0 && list_->count() > 0) list_->setCurrentRow(0);
  selectionChanged();
}

QString TemplateManager::selectedPath() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(kPathRole).toString() : QString();
}

bool TemplateManager::selectedLoaded() const {
  const QListWidgetItem* item = list_->currentItem();
  return item && item->data(kLoadedRole).toBool();
}

void TemplateManager::selectPath(const QString& path) {
  // If nothing matches, the current row is left as it is; if several rows match, the last one
  // wins.
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(kPathRole).toString() == path) list_->setCurrentRow(i);
}

QStringList TemplateManager::captions() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->data(kCaptionRole).toString();
  return out;
}

void TemplateManager::selectionChanged() {
  const bool any = list_->currentItem() != nullptr;
  const bool loaded = selectedLoaded();
  caption_->setText(loaded ? list_->currentItem()->data(kCaptionRole).toString() : QString());
  caption_->setEnabled(loaded);
  // Renaming, editing, duplicating and exporting need a template that loaded; deleting only needs
  // a row, so damaged files can still be removed.
  for (QPushButton* b : {rename_, edit_, duplicate_, export_}) b->setEnabled(loaded);
  delete_->setEnabled(any);
}

void TemplateManager::renameSelected() {
  if (!selectedLoaded()) return;
  const QString caption = caption_->text().trimmed();
  // The caption is trimmed first, so a name of spaces counts as empty.
  if (!isValidCaption(caption)) {
    ui::tell(dialogs_, QStringLiteral("模板名称不能为空，最多 %1 个字，不能含有“#”。").arg(kMaxCaptionLength),
             ui::Icon::kWarning);
    return;
  }
  // An empty string means the rename succeeded; anything else is the reason it failed.
  const QString error = renameOwnTemplate(selectedPath(), caption);
  if (!error.isEmpty()) {
    ui::tell(dialogs_, QStringLiteral("重命名失败：%1").arg(error), ui::Icon::kStop);
    return;
  }
  refresh();
  emit changed();
}

void TemplateManager::duplicateSelected() {
  if (!selectedLoaded()) return;
  const QString base = list_->currentItem()->data(kCaptionRole).toString();
  const QStringList taken = captions();
  QString caption;
  // The first free name wins. For example, base "顺丰" gives "顺丰（副本）"; if that is taken, it gives
  // "顺丰（副本2）", and so on. The base is cut so that base plus suffix stays within kMaxCaptionLength.
  for (int n = 1;; ++n) {
    const QString suffix = n == 1 ? QStringLiteral("（副本）") : QStringLiteral("（副本%1）").arg(n);
    caption = base.left(kMaxCaptionLength - suffix.size()).trimmed() + suffix;
    if (!taken.contains(caption)) break;
  }
  QString error;
  // Gives the new file's path, which is selected after the refresh, or nothing with `error`
  // filled.
  auto made = duplicateOwnTemplate(selectedPath(), caption, error);
  if (!made) {
    ui::tell(dialogs_, QStringLiteral("复制失败：%1").arg(error), ui::Icon::kStop);
    return;
  }
  refresh();
  selectPath(*made);
  emit changed();
}

void TemplateManager::deleteSelected() {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  // The confirmation names a loaded template by its caption and a damaged one by its file name.
  const QString name = selectedLoaded() ? item->data(kCaptionRole).toString() : QFileInfo(selectedPath()).fileName();
  if (ui::tell(dialogs_, QStringLiteral("确定要删除模板“%1”吗？它的图片也会一起删除，删除后不能恢复。").arg(name),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) != ui::Answer::kOk)
    return;
  const QString error = deleteOwnTemplate(selectedPath());
  if (!error.isEmpty()) ui::tell(dialogs_, QStringLiteral("删除失败：%1").arg(error), ui::Icon::kStop);
  // The list is read again and changed() is emitted even when deleting failed, since some files
  // may already be gone.
  refresh();
  emit changed();
}

void TemplateManager::exportSelected() {
  if (!selectedLoaded()) return;
  QString path = dialogs_.saveFileName(QStringLiteral("导出模板"), QStringLiteral("模板文件 (*.wbtx)"));
  if (path.isEmpty()) return;
  // The package suffix is added only when the chosen name has no suffix at all.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".wbtx");
  const QString error = exportOwnTemplate(selectedPath(), path);
  if (!error.isEmpty()) {
    ui::tell(dialogs_, QStringLiteral("导出失败：%1").arg(error), ui::Icon::kStop);
    return;
  }
  ui::tell(dialogs_, QStringLiteral("模板已导出到“%1”。").arg(QDir::toNativeSeparators(path)));
}

void TemplateManager::importPackage() {
  const QString path = dialogs_.openFileName(QStringLiteral("导入模板"), QStringLiteral("模板文件 (*.wbtx)"));
  if (path.isEmpty()) return;
  PackageProblem problem;
  // On failure, `problem` tells why, and importRefusal() words it.
  auto made = importTemplatePackage(path, folder_, problem);
  if (!made) {
    ui::tell(dialogs_, importRefusal(problem), ui::Icon::kStop);
    return;
  }
  refresh();
  selectPath(*made);
  emit changed();
  // The caption comes from the current row, which selectPath() set to the imported file.
  ui::tell(dialogs_, QStringLiteral("模板“%1”已导入。").arg(list_->currentItem()->data(kCaptionRole).toString()));
}

void TemplateManager::editSelected() {
  // Reached from the button or a double-click; a damaged row asks for nothing.
  if (selectedLoaded()) emit editRequested(selectedPath());
}

}  // namespace waybill
