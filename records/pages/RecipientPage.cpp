/*
 * Builds the recipient page: a paste box for recognizing recipient text at the top, then entry
 * boxes, search boxes, buttons, a grid and its context menu. Everything below the paste box is
 * placed kTop lower to make room for it. recognizePaste splits the pasted text into blocks. A
 * single block fills the entry boxes and marks unsure fields, while several blocks go through a
 * RecognizePreview into the imported list. add appends the entry boxes as a record and then clears
 * them.
 */
#include "records/pages/RecipientPage.h"

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>

#include "records/pages/RecognizeMarks.h"
#include "records/pages/RecognizePreview.h"
#include "records/recognize/Recognizer.h"

namespace waybill {
namespace {

// The paste box takes the top of the page; everything below it moves down by as much.
constexpr int kTop = 58;

}  // namespace

RecipientPage::RecipientPage(ui::Dialogs& dialogs, RecordSet* set, RecordSetModel* model, QWidget* parent)
    : RecordPage(dialogs, set, model, parent) {
  setObjectName(QStringLiteral("recipientPage"));
  addPasteBox();
  const Box boxes[] = {
      {"姓名", {53, 18 + kTop}, "Edit10", {88, 16 + kTop}, 137, "姓名"},
      {"城市", {261, 18 + kTop}, "Edit11", {296, 16 + kTop}, 137, "城市"},
      {"收件单位", {443, 18 + kTop}, "Edit12", {506, 16 + kTop}, 335, "收件单位"},
      {"邮编", {53, 45 + kTop}, "Edit13", {88, 43 + kTop}, 137, "邮编"},
      {"地址", {261, 45 + kTop}, "Edit14", {296, 43 + kTop}, 545, "地址"},
      {"手机", {53, 72 + kTop}, "Edit15", {88, 70 + kTop}, 137, "手机"},
      {"电话", {261, 72 + kTop}, "Edit16", {296, 70 + kTop}, 137, "电话"},
      {"内件品名", {443, 72 + kTop}, "Edit17", {506, 70 + kTop}, 335, "内件品名"},
      {"数量", {53, 99 + kTop}, "Edit18", {88, 97 + kTop}, 137, "数量"},
      {"运单号", {249, 99 + kTop}, "Edit19", {296, 97 + kTop}, 137, "运单号"},
      {"备注", {470, 99 + kTop}, "Edit31", {506, 97 + kTop}, 335, "备注"},
  };
  for (const Box& b : boxes) {
    QLineEdit* box = addBox(b, 20);
    // Typing in a box removes its unsure mark.
    connect(box, &QLineEdit::textEdited, box, [box] { setUnsure(*box, false); });
  }

  addSearchTitle(136 + kTop);
  const Box searchBoxes[] = {
      {"姓名", {53, 154 + kTop}, "Edit20", {88, 152 + kTop}, 137, nullptr},
      {"手机", {261, 154 + kTop}, "Edit21", {296, 152 + kTop}, 137, nullptr},
      {"收件单位", {443, 154 + kTop}, "Edit29", {506, 152 + kTop}, 335, nullptr},
      {"运单号", {40, 181 + kTop}, "Edit32", {88, 179 + kTop}, 137, nullptr},
  };
  const char* searched[] = {"姓名", "手机", "收件单位", "运单号"};
  for (int i = 0; i < 4; ++i) {
    bool small = i < 2;
    QLineEdit* e = addBox(searchBoxes[i], small ? 19 : 20, small ? 13 : 14);
    searchBoxes_.emplace_back(e, QString::fromUtf8(searched[i]));
  }
  addVerticalTitle(QStringLiteral("收件信息"), kTop);

  addButton_ = addButton("SpeedButton15", QStringLiteral("添加"), QRect(880, 15 + kTop, 65, 21));
  changeButton_ = addButton("SpeedButton16", QStringLiteral("修改"), QRect(880, 42 + kTop, 65, 21));
  changeButton_->setEnabled(false);
  QPushButton* del = addButton("SpeedButton17", QStringLiteral("删除"), QRect(880, 69 + kTop, 65, 21));
  QPushButton* sw = addButton("SpeedButton18", QStringLiteral("切换"), QRect(880, 96 + kTop, 65, 21));
  QPushButton* find = addButton("SpeedButton19", QStringLiteral("查询"), QRect(880, 151 + kTop, 65, 22));
  QPushButton* all = addButton("SpeedButton20", QStringLiteral("刷新"), QRect(880, 178 + kTop, 65, 22));
  QPushButton* duplicates = addButton("findDuplicatesButton", QStringLiteral("查找重复"), QRect(880, 205 + kTop, 65, 22));

  QStringList columns = {"姓名", "城市", "收件单位", "邮编", "地址", "手机", "电话", "内件品名", "数量", "运单号", "备注"};
  // The height shrinks by kTop as the top grows by kTop, so the grid's bottom stays at 232 + 275 =
  // 507.
  addGrid("DBGridEh2", QRect(2, 232 + kTop, 976, 275 - kTop), columns, {60, 65, 100, 50, 200, 80, 90, 110, 40, 90, 90});

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PopupMenu8"));
  QAction* n52 = menu->addAction(QStringLiteral("修改记录"));
  n52->setObjectName(QStringLiteral("N52"));
  QAction* n53 = menu->addAction(QStringLiteral("删除记录"));
  n53->setObjectName(QStringLiteral("N53"));
  menu->addSeparator()->setObjectName(QStringLiteral("N163"));
  // The last arguments 1, 2, 3 and 9 are the positions of 城市, 收件单位, 邮编 and 运单号 in the columns list
  // above.
  addHidePair(menu, "N164", "N165", QStringLiteral("隐藏城市"), 1);
  addHidePair(menu, "N166", "N167", QStringLiteral("隐藏收件单位"), 2);
  addHidePair(menu, "N168", "N169", QStringLiteral("隐藏邮编"), 3);
  addHidePair(menu, "N170", "N171", QStringLiteral("隐藏运单号"), 9);
  addPrintSelected(menu);
  connect(n52, &QAction::triggered, this, [this] { beginChange(); });
  connect(n53, &QAction::triggered, this, [this] { deleteSelected(); });
  connect(grid_, &RecordGrid::contextMenuAt, menu, [menu](const QPoint& p) { menu->popup(p); });

  // Tab runs from the last entry box through the search boxes to the grid.
  QWidget* previous = entries_.back().first;
  for (auto& [box, column] : searchBoxes_) {
    setTabOrder(previous, box);
    previous = box;
  }
  setTabOrder(previous, grid_);

  connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
  connect(changeButton_, &QPushButton::clicked, this, [this] { finishChange(); });
  connect(del, &QPushButton::clicked, this, [this] { deleteSelected(); });
  connect(sw, &QPushButton::clicked, this, [this] {
    // Nothing happens until a switch target has been given.
    if (switchTarget_) switchTarget_->showAction();
  });
  connect(find, &QPushButton::clicked, this, [this] { search(searchBoxes_); });
  connect(all, &QPushButton::clicked, this, [this] { refresh(searchBoxes_); });
  connect(duplicates, &QPushButton::clicked, this, &RecordPage::findDuplicates);
}

std::vector<QLineEdit*> RecipientPage::boxesClearedOnShow() const {
  // The search boxes are added to the boxes the base page already clears.
  std::vector<QLineEdit*> boxes = RecordPage::boxesClearedOnShow();
  for (auto& [box, column] : searchBoxes_) boxes.push_back(box);
  return boxes;
}

// Each showing starts blank: the entries, their unsure marks and the search boxes are all cleared.
void RecipientPage::showAction() {
  clearEntries();
  setMarks({});
  for (auto& [box, column] : searchBoxes_) box->clear();
  showSelf(entries_.front().first);
}

void RecipientPage::addPasteBox() {
  QLabel* title = addLabel(QStringLiteral("智能识别"), QPoint(22, 22), report::pixelFont(QStringLiteral("宋体"), 14, true));
  title->setStyleSheet(QStringLiteral("color: blue;"));
  paste_ = new QPlainTextEdit(this);
  paste_->setObjectName(QStringLiteral("recognizeEdit"));
  paste_->setFont(report::pixelFont(QStringLiteral("宋体"), 13));
  paste_->setGeometry(88, 6, 753, 44);
  paste_->setFrameShape(QFrame::NoFrame);
  paste_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #7f9db9; background: white; }"));
  paste_->setPlaceholderText(
      QStringLiteral("粘贴收件人信息（姓名、手机、地址……），按“识别”或 Ctrl+Enter；几位收件人之间空一行"));
  paste_->setTabChangesFocus(true);
  QPushButton* recognizeButton = addButton("recognizeButton", QStringLiteral("识别"), QRect(880, 6, 65, 21));
  QPushButton* clear = addButton("clearPasteButton", QStringLiteral("清空"), QRect(880, 29, 65, 21));
  // Ctrl with either the main Return key or the keypad Enter key starts recognition. As widget
  // shortcuts they fire only while the paste box has focus.
  for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
    connect(new QShortcut(keys, paste_, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
            [this] { recognizePaste(); });
  connect(recognizeButton, &QPushButton::clicked, this, [this] { recognizePaste(); });
  connect(clear, &QPushButton::clicked, this, [this] {
    paste_->clear();
    paste_->setFocus();
  });
  // A single sunken rule at y = kTop - 4 = 54 separates the paste area from the rest of the page.
  for (QRect r : {QRect(0, kTop - 4, 986, 2)}) {
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(r);
  }
}

QLineEdit* RecipientPage::entryFor(const QString& column) const {
  for (auto& [box, c] : entries_)
    if (c == column) return box;
  // Returns nullptr when no entry box belongs to column.
  return nullptr;
}

void RecipientPage::setMarks(const std::map<QString, RecognizedField>& fields) {
  for (auto& [box, column] : entries_) {
    const auto found = fields.find(column);
    // A box is marked only for a recognized field flagged as not sure, so an empty map clears
    // every mark.
    setUnsure(*box, found != fields.end() && !found->second.sure);
  }
}

void RecipientPage::recognizePaste() {
  const QStringList blocks = recipientBlocks(paste_->toPlainText());
  // With nothing to recognize, the boxes stay as they are and focus returns to the paste box.
  if (blocks.isEmpty()) {
    ui::tell(dialogs_, QStringLiteral("请先把收件人信息粘贴到“智能识别”框里。"));
    paste_->setFocus();
    return;
  }
  const QString senderCity = senderCity_ ? senderCity_() : QString();
  // Several blocks never touch the entry boxes; each block is recognized and all of them go
  // through the preview.
  if (blocks.size() > 1) {
    std::vector<RecognizedRecipient> recipients;
    for (const QString& block : blocks) recipients.push_back(recognizeRecipient(block, senderCity));
    addToImportedList(recipients);
    return;
  }
  const RecognizedRecipient r = recognizeRecipient(blocks.front(), senderCity);
  // A single block with no recognized field changes nothing.
  if (r.fields.empty()) {
    ui::tell(dialogs_, QStringLiteral("没有认出姓名、电话或地址，请检查粘贴的内容。"));
    return;
  }
  // Adding a recipient, the boxes the recognizer fills start empty so that nothing of an
  // earlier paste stays behind; changing one, only what it found is replaced.
  const bool adding = addButton_->isEnabled();
  for (const QString& column : RecognizePreview::columns()) {
    QLineEdit* box = entryFor(column);
    const auto found = r.fields.find(column);
    // When changing, a column the recognizer did not find is skipped before setModified, so its
    // box keeps both its value and its modified flag.
    if (found != r.fields.end()) box->setText(found->second.value);
    else if (adding) box->clear();
    else continue;
    // "修改" writes the boxes marked modified; what the recognizer put there counts as typed.
    box->setModified(true);
  }
  setMarks(r.fields);
  entries_.front().first->setFocus();
}

void RecipientPage::addToImportedList(const std::vector<RecognizedRecipient>& recipients) {
  RecognizePreview preview(recipients, this);
  // A cancelled preview appends nothing.
  if (runPreview(&preview) != QDialog::Accepted) return;
  const auto rows = preview.rows();
  if (!importedList_) return;
  int added = 0;
  for (const auto& row : rows) {
    // Appending stops at the first failure, and rows already appended stay.
    if (failed(importedList_->append(row))) break;
    ++added;
  }
  // Only a complete append reports the count and empties the paste box, so after a failure the
  // pasted text is still there.
  if (added == int(rows.size())) {
    ui::tell(dialogs_, QStringLiteral("已把 %1 位收件人添加到导入列表。").arg(added));
    paste_->clear();
  }
}

void RecipientPage::add() {
  // The first ten boxes count; a remark alone is not a recipient.
  if (entriesEmpty(10)) {
    ui::tell(dialogs_, QStringLiteral("收件信息不能为空！"));
    return;
  }
  // After a failed append the entries stay, so nothing typed is lost.
  if (failed(set_->append(entryValues()))) return;
  clearEntries();
  // The marks are cleared as well, so no unsure flag outlives the record.
  setMarks({});
}

}  // namespace waybill
