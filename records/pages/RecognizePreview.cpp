/*
 * Shows several recognized recipients in an editable table before anything is stored, one row per
 * recipient and one column per name in columns(). The constructor counts the fields the recognizer
 * was unsure of for the summary line, fills every cell, and marks the unsure ones yellow; editing
 * a cell takes its mark off. The caller runs the dialog and, once it is accepted, reads the
 * corrected cells back through rows(), which uses the same column order.
 */
#include "records/pages/RecognizePreview.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "records/pages/RecognizeMarks.h"
#include "platform/ui/Look.h"

namespace waybill {

// Built once on first use; its order is the table's column order, the index into the widths below,
// and the name order of each row from rows().
const QStringList& RecognizePreview::columns() {
  static const QStringList c = {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("电话"),
                                QStringLiteral("城市"), QStringLiteral("地址"), QStringLiteral("邮编")};
  return c;
}

RecognizePreview::RecognizePreview(const std::vector<RecognizedRecipient>& recipients, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("recognizePreview"));
  setWindowTitle(QStringLiteral("智能识别"));
  setFont(ui::programFace());
  // Counts every field with sure false in each recipient's map: two recipients with one unsure
  // field each give 2, and the summary switches to the wording with the count.
  int unsure = 0;
  for (const RecognizedRecipient& r : recipients)
    for (const auto& [column, field] : r.fields) unsure += !field.sure;

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(this);
  intro->setObjectName(QStringLiteral("previewSummary"));
  intro->setText(unsure ? QStringLiteral("识别出 %1 位收件人，其中 %2 处不确定（黄色），请核对；每格都可直接修改。")
                              .arg(recipients.size())
                              .arg(unsure)
                        : QStringLiteral("识别出 %1 位收件人；每格都可直接修改。").arg(recipients.size()));
  layout->addWidget(intro);

  table_ = new QTableWidget(int(recipients.size()), int(columns().size()), this);
  table_->setObjectName(QStringLiteral("previewTable"));
  table_->setHorizontalHeaderLabels(columns());
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->verticalHeader()->setDefaultSectionSize(22);
  // One width per entry of columns(), read by column index, so this list needs as many entries as
  // columns() has.
  const int widths[] = {70, 120, 120, 70, 300, 60};
  for (int c = 0; c < int(columns().size()); ++c) table_->setColumnWidth(c, widths[c]);
  for (int r = 0; r < int(recipients.size()); ++r)
    for (int c = 0; c < int(columns().size()); ++c) {
      auto* item = new QTableWidgetItem;
      // A column the recognizer did not fill still gets an empty item, so every cell can be typed
      // into and rows() reads "" there.
      const auto found = recipients[size_t(r)].fields.find(columns()[c]);
      if (found != recipients[size_t(r)].fields.end()) {
        item->setText(found->second.value);
        if (!found->second.sure) markUnsure(*item);
      }
      // Items are filled and marked before the itemChanged connection below exists, so building
      // the table takes no mark off.
      table_->setItem(r, c, item);
    }
  layout->addWidget(table_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* add = buttons->addButton(QStringLiteral("添加到导入列表"), QDialogButtonBox::AcceptRole);
  add->setObjectName(QStringLiteral("addToImportedButton"));
  // With no recipients only "取消" can close the dialog.
  add->setEnabled(!recipients.empty());
  QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // A correction takes the mark off: the user has looked at it.
  connect(table_, &QTableWidget::itemChanged, this, [](QTableWidgetItem* item) { clearMark(*item); });
  resize(820, 420);
}

std::vector<std::vector<std::pair<QString, QString>>> RecognizePreview::rows() const {
  std::vector<std::vector<std::pair<QString, QString>>> out;
  for (int r = 0; r < table_->rowCount(); ++r) {
    std::vector<std::pair<QString, QString>> row;
    bool any = false;
    for (int c = 0; c < table_->columnCount(); ++c) {
      // Cells are trimmed; a row is kept when any cell is non-empty, and a kept row always carries
      // all six pairs, empty values included.
      const QString value = table_->item(r, c) ? table_->item(r, c)->text().trimmed() : QString();
      any = any || !value.isEmpty();
      row.emplace_back(columns()[c], value);
    }
    if (any) out.push_back(std::move(row));
  }
  return out;
}

}  // namespace waybill
