/*
 * Builds the import page's controls and runs an import from a chosen file into the store.
 * startImport checks the path, reconnects when there is no connection, and calls importFile, then
 * reports the outcome. It always requeries the sender, recipient and import lists afterwards.
 * importFile opens the file and either uses its standard sheet directly or lets ImportSettings map
 * any other file. It then looks for orders that go to the same recipient, asks whether to merge
 * them, imports with a progress dialog, and remembers a mapping that was used.
 */
#include "records/pages/ImportPage.h"

#include <QApplication>
#include <QMenu>
#include <QProgressDialog>

#include "records/core/FailureReason.h"
#include "records/core/RecordStore.h"
#include "records/core/Spreadsheet.h"
#include "records/pages/ImportSettings.h"
#include "records/core/Schema.h"

namespace waybill {

ImportPage::ImportPage(ui::Dialogs& dialogs, RecordStore& store, QWidget* parent)
    : RecordPage(dialogs, store.ADOQuery3(), store.DataSource3(), parent), store_(store) {
  setObjectName(QStringLiteral("importPage"));
  path_ = addBox({"Excel路径", {19, 18}, "Edit22", {88, 16}, 729, nullptr}, 19);
  QPushButton* choose = addButton("SpeedButton21", QStringLiteral("..."), QRect(816, 15, 23, 21));
  choose->setFont(report::pixelFont(QStringLiteral("宋体"), 13));
  choose->setToolTip(QStringLiteral("点击选择路径"));
  QPushButton* start = addButton("SpeedButton22", QStringLiteral("开始导入"), QRect(864, 15, 81, 22));

  addSearchTitle(56);
  const Box boxes[] = {
      {"姓名", {53, 74}, "Edit23", {88, 72}, 137, nullptr},
      {"手机", {261, 74}, "Edit24", {296, 72}, 137, nullptr},
      {"收件单位", {443, 74}, "Edit30", {506, 72}, 335, nullptr},
      {"运单号", {40, 101}, "Edit33", {88, 99}, 137, nullptr},
  };
  const char* searched[] = {"姓名", "手机", "收件单位", "运单号"};
  for (int i = 0; i < 4; ++i) searchBoxes_.emplace_back(addBox(boxes[i], 19), QString::fromUtf8(searched[i]));
  QPushButton* find = addButton("SpeedButton23", QStringLiteral("查询"), QRect(880, 71, 65, 22));
  QPushButton* all = addButton("SpeedButton24", QStringLiteral("刷新"), QRect(880, 98, 65, 22));
  QPushButton* duplicates = addButton("findDuplicatesButton", QStringLiteral("查找重复"), QRect(880, 125, 65, 22));

  QStringList columns;
  for (const std::string& c : recipientColumns()) columns << QString::fromStdString(c);
  QStringList titles = columns;
  // Only the heading of the fifth column changes; the column names used for the data stay as
  // recipientColumns gives them.
  titles[4] = QStringLiteral("收件地址");
  addGrid("DBGridEh3", QRect(2, 152, 976, 355), columns, {60, 65, 100, 50, 200, 80, 90, 110, 40, 90, 90}, titles);

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PopupMenu11"));
  QAction* remove = menu->addAction(QStringLiteral("删除记录"));
  remove->setObjectName(QStringLiteral("N188"));
  menu->addSeparator()->setObjectName(QStringLiteral("N189"));
  addHidePair(menu, "N172", "N173", QStringLiteral("隐藏城市"), 1);
  addHidePair(menu, "N174", "N175", QStringLiteral("隐藏收件单位"), 2);
  addHidePair(menu, "N176", "N177", QStringLiteral("隐藏邮编"), 3);
  addHidePair(menu, "N178", "N179", QStringLiteral("隐藏运单号"), 9);
  addPrintSelected(menu);
  shippingAction_ = menu->addAction(QStringLiteral("导出发货单"));
  shippingAction_->setObjectName(QStringLiteral("shippingExportAction"));
  shippingAction_->setVisible(false);
  connect(shippingAction_, &QAction::triggered, this, [this] {
    if (exportShipping_) exportShipping_();
  });
  connect(remove, &QAction::triggered, this, [this] { deleteSelected(); });
  // The grid reports where a context menu was requested, and the menu pops up at that point.
  connect(grid_, &RecordGrid::contextMenuAt, menu, [menu](const QPoint& p) { menu->popup(p); });

  // Tab runs from the path box through the search boxes in order, then into the grid.
  QWidget* previous = path_;
  for (auto& [box, column] : searchBoxes_) {
    setTabOrder(previous, box);
    previous = box;
  }
  setTabOrder(previous, grid_);

  connect(choose, &QPushButton::clicked, this, &ImportPage::choosePath);
  connect(start, &QPushButton::clicked, this, &ImportPage::startImport);
  connect(find, &QPushButton::clicked, this, [this] { search(searchBoxes_); });
  connect(all, &QPushButton::clicked, this, [this] { refresh(searchBoxes_); });
  connect(duplicates, &QPushButton::clicked, this, &RecordPage::findDuplicates);
}

void ImportPage::showAction() {
  // Showing the page reloads the whole import table and clears any earlier search.
  failed(set_->requery(Query::all(QString::fromUtf8(kImportTable))));
  for (auto& [box, column] : searchBoxes_) box->clear();
  showSelf(path_);
}

void ImportPage::choosePath() {
  QString chosen = dialogs_.openFileName(QStringLiteral("请选择相应的Excel文件"),
                                         QStringLiteral("Excel 或 CSV (*.xls *.xlsx *.csv *.txt);;Excel 97-2003 (*.xls);;"
                                                        "Excel 工作簿 (*.xlsx);;CSV (*.csv);;文本文件 (*.txt);;所有文件 (*)"));
  // An empty result leaves the current path untouched.
  if (!chosen.isEmpty()) path_->setText(chosen);
}

std::optional<bool> ImportPage::importFile(RecordStorage& storage, const QString& path) {
  OrderFile orders;
  // An opening error is kept in lastError_ for startImport's failure message.
  if (auto e = OrderFile::open(path, {}, orders)) {
    lastError_ = *e;
    return false;
  }
  // When there is a standard sheet, no settings dialog runs and settings stays null; every later
  // use of settings sits behind a test of standard.
  std::optional<xls::Sheet> standard = orders.standardSheet();
  std::unique_ptr<ImportSettings> settings;
  if (!standard) {
    // Any other file than the list's own: its columns are chosen first.
    settings = std::make_unique<ImportSettings>(std::move(orders), remembered_, this);
    // A cancelled settings dialog ends the import with no result, so startImport shows no message.
    if (runSettings(settings.get()) != QDialog::Accepted) return std::nullopt;
  }
  // A long step shows its progress once it takes a while.
  auto withProgress = [this](const QString& text, const auto& step) {
    // An empty cancel text means no cancel button. The range starts at 0 to 1, and the dialog
    // appears only once the step looks to take longer than 300 ms.
    QProgressDialog progress(text, QString(), 0, 1, this);
    progress.setWindowTitle(QStringLiteral("Excel导入"));
    progress.setMinimumDuration(300);
    progress.setWindowModality(Qt::WindowModal);
    return step([&](int done, int total) {
      // A total of 0 still gives a range of 1, and done is clamped to the range; for example, done
      // 7 of total 5 shows as 5 of 5.
      progress.setMaximum(std::max(total, 1));
      progress.setValue(std::min(done, std::max(total, 1)));
      // Processing events here keeps the window-modal dialog repainting while the step runs on
      // this thread.
      QApplication::processEvents();
      return true;
    });
  };
  // Orders of one recipient may go as one parcel, if the user wants.
  std::vector<std::vector<int>> parcels;
  // While the chosen mapping still has a problem, the recipient search is skipped and parcels
  // stays empty.
  if (standard || mappingProblem(settings->sheet(), settings->mapping()).isEmpty())
    parcels = withProgress(QStringLiteral("正在查找收件人相同的订单……"), [&](const TransferProgress& told) {
      return standard ? sameRecipientRows(*standard, told) : sameRecipientOrders(settings->sheet(), settings->mapping(), told);
    });
  if (!parcels.empty()) {
    std::size_t orders = 0;
    // Every order in a group is counted; for example, groups of 2 and 3 orders ask about 5 orders
    // for 2 recipients.
    for (const auto& group : parcels) orders += group.size();
    const ui::Answer merge = dialogs_.message(
        {QStringLiteral("文件中有 %1 条订单是 %2 位收件人的（手机相同，或姓名和地址相同），合并为 %2 个包裹？\n"
                        "合并后数量相加，内件品名和备注连在一起，其余各项取第一条订单的。")
             .arg(orders)
             .arg(parcels.size()),
         QStringLiteral("提示"), ui::Icon::kInformation, ui::Buttons::kOkNoCancel,
         {QStringLiteral("合并"), QStringLiteral("逐条导入"), QStringLiteral("取消")}});
    // Cancel abandons the import. 逐条导入, answered as No, clears the groups so that each order
    // imports on its own. 合并 keeps the groups.
    if (merge == ui::Answer::kCancel) return std::nullopt;
    if (merge == ui::Answer::kNo) parcels.clear();
  }
  const std::optional<QString> error = withProgress(QStringLiteral("正在导入……"), [&](const TransferProgress& told) {
    return standard ? importSheet(storage, *standard, told, parcels)
                    : importOrders(storage, settings->sheet(), settings->mapping(), told, parcels);
  });
  if (error) {
    lastError_ = *error;
    return false;
  }
  // The user's choice is kept for the next file with these titles.
  if (settings)
    if (QString e = remembered_.remember(settings->sheet().titles, settings->mapping()); !e.isEmpty()) lastError_ = e;
  // Reached on success even when remembering the mapping failed; that failure is only noted in
  // lastError_.
  return true;
}

void ImportPage::startImport() {
  const QString path = path_->text().trimmed();
  if (path.isEmpty()) {
    ui::tell(dialogs_, QStringLiteral("请正确选择相关路径！"));
    return;
  }
  // After a failed restore the connection may be closed; it opens again
  // here, or the import cannot be made.
  std::optional<QString> unconnected;
  // reconnect runs only when there is no connection; any error it returns explains the failure
  // message below.
  if (!store_.ADOConnection1()) unconnected = store_.reconnect();
  // Cleared first so that a reason from an earlier import cannot appear in this import's message.
  lastError_.clear();
  if (RecordStorage* connection = store_.ADOConnection1()) {
    // No outcome, meaning the settings were cancelled, shows no message at all.
    if (auto outcome = importFile(*connection, path))
      ui::tell(dialogs_, *outcome ? QStringLiteral("批量导入EXCEL成功！")
                                  : failureText(QStringLiteral("批量导入EXCEL失败！"), lastError_));
  } else {
    const QString failed = QStringLiteral("连接ACCESS失败！");
    ui::tell(dialogs_, unconnected ? failureText(failed, *unconnected) : failed);
  }
  // What the user sees after an import, whatever it gave: the senders
  // narrowed to the remembered one, which is current again, then all
  // recipients, then the imported list.
  const QString sender = rememberedSender_();
  // A failing requery stops the rest, so the later lists are not reloaded.
  if (failed(store_.ADOQuery1()->requery(Query::containing(QString::fromUtf8(kSenderTable), QStringLiteral("姓名"), sender))))
    return;
  if (failed(store_.ADOQuery2()->requery(Query::all(QString::fromUtf8(kRecipientTable))))) return;
  failed(set_->requery(Query::all(QString::fromUtf8(kImportTable))));
}

}  // namespace waybill
