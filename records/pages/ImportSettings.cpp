/*
 * Lets the user pick a sheet, how a text file is read, and which of the file's columns fill each
 * import target, with a preview that follows each choice. The combo boxes are the only store of
 * the mapping: mapping() reads them. Every change goes through fillSources, which rebuilds the
 * boxes, and then refreshPreview, which redraws the table, the note and the import button.
 * readSheet runs after a sheet or encoding change and seeds the boxes from remembered_ for the
 * sheet's titles. filling_ keeps the boxes' own signals from re-entering while the boxes are
 * rebuilt.
 */
#include "records/pages/ImportSettings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>

#include "platform/report/Fonts.h"
#include "records/core/Schema.h"
#include "platform/ui/Look.h"

namespace waybill {

namespace {
// Always the first choice in every source box; mapping() treats index 0 as no source.
const QString kNone = QStringLiteral("（不导入）");
}  // namespace

ImportSettings::ImportSettings(OrderFile orders, const RememberedMappings& remembered, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      orders_(std::move(orders)),
      remembered_(remembered) {
  setObjectName(QStringLiteral("importSettings"));
  setWindowTitle(QStringLiteral("导入设置"));
  setFont(ui::programFace());
  // Fits the shops' common 1366 x 768 screen with the panel and the frame.
  resize(1000, 640);

  auto* layout = new QVBoxLayout(this);
  auto* file = new QLabel(QStringLiteral("文件：%1").arg(QFileInfo(orders_.path).fileName()), this);
  file->setObjectName(QStringLiteral("fileLabel"));
  file->setToolTip(orders_.path);

  auto* how = new QHBoxLayout;
  how->addWidget(file, 1);
  sheets_ = new QComboBox(this);
  sheets_->setObjectName(QStringLiteral("sheetBox"));
  sheets_->addItems(orders_.sheetNames);
  auto* sheetLabel = new QLabel(QStringLiteral("工作表"), this);
  how->addWidget(sheetLabel);
  how->addWidget(sheets_);
  // Only a file of several sheets asks which.
  sheetLabel->setVisible(orders_.sheetNames.size() > 1);
  sheets_->setVisible(orders_.sheetNames.size() > 1);

  // The encoding and separator controls only apply to a text workbook; when there is no book they
  // stay hidden.
  const bool text = orders_.book && orders_.book->format() == xls::WorkbookFormat::kText;
  encoding_ = new QComboBox(this);
  encoding_->setObjectName(QStringLiteral("encodingBox"));
  encoding_->addItem(QStringLiteral("UTF-8"), int(xls::TextEncoding::kUtf8));
  encoding_->addItem(QStringLiteral("GBK/GB18030"), int(xls::TextEncoding::kGb18030));
  separator_ = new QComboBox(this);
  separator_->setObjectName(QStringLiteral("separatorBox"));
  separator_->addItem(QStringLiteral("逗号"), int(','));
  separator_->addItem(QStringLiteral("制表符"), int('\t'));
  separator_->addItem(QStringLiteral("分号"), int(';'));
  auto* encodingLabel = new QLabel(QStringLiteral("编码"), this);
  auto* separatorLabel = new QLabel(QStringLiteral("分隔符"), this);
  how->addWidget(encodingLabel);
  how->addWidget(encoding_);
  how->addWidget(separatorLabel);
  how->addWidget(separator_);
  for (QWidget* w : std::initializer_list<QWidget*>{encodingLabel, encoding_, separatorLabel, separator_})
    w->setVisible(text);
  if (text) {
    encoding_->setCurrentIndex(encoding_->findData(int(orders_.book->encoding())));
    // A separator that is not among the three entries falls back to the first entry.
    separator_->setCurrentIndex(std::max(0, separator_->findData(int(orders_.book->separator()))));
  }
  layout->addLayout(how);

  // The mapping: a row per column of the imported list, each with up to
  // four of the file's columns, joined in order.
  auto* mappingBox = new QGroupBox(QStringLiteral("每一列由文件的哪些列填入（多列按顺序连接）"), this);
  auto* grid = new QGridLayout(mappingBox);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const QStringList& targets = importTargets();
  for (int t = 0; t < targets.size(); ++t) {
    const bool order = targets[t] == QString::fromUtf8(kOrderNumberTarget);
    const bool whole = targets[t] == QString::fromUtf8(kRecipientTextTarget);
    auto* name = new QLabel(order   ? QStringLiteral("订单编号（存入备注）")
                            : whole ? QStringLiteral("收货信息（整段识别）")
                                    : targets[t],
                            mappingBox);
    // Two targets share each grid row, and each target takes 5 cells: a label plus
    // kSourcesPerColumn boxes. For example, target 3 sits in row 1, with its label in column 5 and
    // its boxes in columns 6 to 9.
    grid->addWidget(name, t / 2, (t % 2) * (kSourcesPerColumn + 1));
    std::vector<QComboBox*> boxes;
    for (int k = 0; k < kSourcesPerColumn; ++k) {
      auto* box = new QComboBox(mappingBox);
      box->setObjectName(QStringLiteral("source_%1_%2").arg(targets[t]).arg(k + 1));
      box->setMinimumContentsLength(6);
      box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      grid->addWidget(box, t / 2, (t % 2) * (kSourcesPerColumn + 1) + 1 + k);
      // A user's change rebuilds the boxes from the current mapping, which shows or hides the next
      // empty box, before the preview updates.
      connect(box, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        fillSources(mapping());
        refreshPreview();
      });
      boxes.push_back(box);
    }
    sources_.push_back(boxes);
  }
  layout->addWidget(mappingBox);

  preview_ = new QTableWidget(this);
  preview_->setObjectName(QStringLiteral("previewTable"));
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->verticalHeader()->setDefaultSectionSize(20);
  preview_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(new QLabel(QStringLiteral("前 %1 条订单导入后的样子：").arg(kPreviewRows), this));
  layout->addWidget(preview_, 1);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("noteLabel"));
  note_->setWordWrap(true);
  layout->addWidget(note_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* go = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
  go->setObjectName(QStringLiteral("importButton"));
  QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(sheets_, &QComboBox::currentIndexChanged, this, [this](int index) { chooseSheet(index); });
  connect(encoding_, &QComboBox::currentIndexChanged, this,
          [this](int index) { chooseEncoding(xls::TextEncoding(encoding_->itemData(index).toInt())); });
  // A separator change rereads the file with the encoding already chosen.
  connect(separator_, &QComboBox::currentIndexChanged, this,
          [this] { chooseEncoding(xls::TextEncoding(encoding_->currentData().toInt())); });
  readSheet();
}

ImportMapping ImportSettings::mapping() const {
  ImportMapping m;
  const QStringList& targets = importTargets();
  for (int t = 0; t < targets.size(); ++t) {
    QStringList titles;
    // Boxes left on kNone are skipped, so a gap between chosen boxes just closes up. A target with
    // no chosen titles is left out of the map.
    for (QComboBox* box : sources_[size_t(t)])
      if (box->currentIndex() > 0) titles << box->currentText();
    if (!titles.isEmpty()) m.sources[targets[t]] = titles;
  }
  return m;
}

void ImportSettings::chooseSheet(int index) {
  // The same index returns at once. This also ends the call-back from setCurrentIndex below, whose
  // signal lands here again.
  if (index == sheetIndex_ || index < 0 || index >= orders_.sheetNames.size()) return;
  sheetIndex_ = index;
  if (sheets_->currentIndex() != index) sheets_->setCurrentIndex(index);
  readSheet();
}

void ImportSettings::chooseEncoding(xls::TextEncoding encoding) {
  // Only a text workbook can be reread with another encoding or separator.
  if (!orders_.book || orders_.book->format() != xls::WorkbookFormat::kText) return;
  const int at = encoding_->findData(int(encoding));
  if (encoding_->currentIndex() != at) {
    encoding_->setCurrentIndex(at);  // comes back here through its signal
    return;
  }
  xls::TextReading reading{encoding, char(separator_->currentData().toInt())};
  OrderFile again;
  // On failure the file read earlier stays in orders_; only the error and the preview change.
  if (auto e = OrderFile::open(orders_.path, reading, again)) {
    error_ = *e;
    refreshPreview();
    return;
  }
  orders_ = std::move(again);
  // sheetIndex_ is kept, so the same sheet is read again with the new settings.
  readSheet();
}

void ImportSettings::setSources(const QString& target, const QStringList& titles) {
  ImportMapping m = mapping();
  // An empty title list removes the target, which leaves only its first box shown.
  if (titles.isEmpty()) m.sources.erase(target);
  else m.sources[target] = titles;
  fillSources(m);
  refreshPreview();
}

void ImportSettings::readSheet() {
  error_.clear();
  if (auto e = orders_.read(sheetIndex_, sheet_)) {
    error_ = *e;
    // An unreadable sheet is emptied, so its boxes offer only kNone and the preview has no rows.
    sheet_ = {};
  }
  fillSources(mappingFor(sheet_.titles, remembered_));
  refreshPreview();
}

// Puts `mapping` into the boxes: each lists the file's titles; a target
// shows one box more than it has sources, up to four.
void ImportSettings::fillSources(const ImportMapping& mapping) {
  // Set for the whole rebuild, because clear, addItems and setCurrentIndex each emit
  // currentIndexChanged.
  filling_ = true;
  QStringList choices{kNone};
  // Empty titles and repeats are left out, so each title is listed once however often it appears.
  for (const QString& t : sheet_.titles)
    if (!t.isEmpty() && !choices.contains(t)) choices << t;
  const QStringList& targets = importTargets();
  for (int t = 0; t < targets.size(); ++t) {
    auto it = mapping.sources.find(targets[t]);
    const QStringList chosen = it == mapping.sources.end() ? QStringList() : it->second;
    const std::vector<QComboBox*>& boxes = sources_[size_t(t)];
    for (int k = 0; k < int(boxes.size()); ++k) {
      QComboBox* box = boxes[size_t(k)];
      box->clear();
      box->addItems(choices);
      // A chosen title that is missing from the choices shows as kNone.
      box->setCurrentIndex(k < chosen.size() ? std::max(0, int(choices.indexOf(chosen[k]))) : 0);
      // One box past the chosen ones is shown. For example, 2 chosen titles show boxes 1 to 3,
      // none chosen shows only the first box, and 4 chosen show all 4.
      box->setVisible(k <= chosen.size());
    }
  }
  filling_ = false;
}

void ImportSettings::refreshPreview() {
  const QStringList& targets = importTargets();
  // The preview shows only as many targets as recipientColumns has, taken from the front of
  // importTargets.
  QStringList columns = targets.mid(0, qsizetype(recipientColumns().size()));
  preview_->clear();
  preview_->setColumnCount(int(columns.size()));
  preview_->setHorizontalHeaderLabels(columns);
  const ImportMapping m = mapping();
  // At most kPreviewRows rows are shown, and none when the sheet could not be read.
  const int rows = error_.isEmpty() ? std::min(kPreviewRows, sheet_.orderCount()) : 0;
  preview_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const std::vector<QString> values = importedRow(sheet_, m, r);
    for (int c = 0; c < int(values.size()); ++c) preview_->setItem(r, c, new QTableWidgetItem(values[size_t(c)]));
  }
  preview_->resizeColumnsToContents();
  // After fitting to their contents, wide columns are capped at 260 pixels.
  for (int c = 0; c < preview_->columnCount(); ++c)
    preview_->setColumnWidth(c, std::min(preview_->columnWidth(c), 260));
  note_->setText(note());
  // Import is allowed only for a readable sheet whose mapping reports no problem.
  if (auto* go = findChild<QPushButton*>(QStringLiteral("importButton")))
    go->setEnabled(error_.isEmpty() && mappingProblem(sheet_, m).isEmpty());
}

QString ImportSettings::note() const {
  if (!error_.isEmpty()) return QStringLiteral("无法读取：%1").arg(error_);
  QStringList lines;
  // titleRow is zero-based, so a title on the first row reads as row 1.
  lines << QStringLiteral("标题在第 %1 行，其下共 %2 行。").arg(sheet_.titleRow + 1).arg(sheet_.orderCount());
  if (QString problem = mappingProblem(sheet_, mapping()); !problem.isEmpty()) lines << problem + QStringLiteral("。");
  if (QString rounded = roundedNumbersNote(sheet_, mapping()); !rounded.isEmpty()) lines << rounded;
  return lines.join(QLatin1Char(' '));
}

}  // namespace waybill
