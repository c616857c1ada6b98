#include "app/Startup.h"

#include "records/core/Repair.h"

namespace waybill {

std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path) {
  clearStaleTemporaries(path);
  QString error;
  auto store = RecordStore::open(path, error);
  if (store) return store;
  // A damaged file: offer to save what can still be read, keeping the
  // damaged one beside it, as a user of Access would "compact and repair".
  if (databaseIsDamaged(path) &&
      ui::tell(dialogs,
               QStringLiteral("数据库文件 %1 已损坏：%2\n\n是否修复？能读出的记录将保存到新的数据库文件，"
                              "损坏的文件会另存一份。")
                   .arg(path, error),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) == ui::Answer::kOk) {
    RepairOutcome outcome;
    if (auto failed = repairDatabase(path, outcome)) {
      ui::showError(dialogs, QStringLiteral("数据库修复失败：%1").arg(*failed));
      return nullptr;
    }
    QString said = QStringLiteral("数据库已修复，损坏的文件另存为 %1。\n保存的记录：%2")
                       .arg(outcome.keptAs, outcome.saved.join(QStringLiteral("，")));
    if (!outcome.lost.isEmpty())
      said += QStringLiteral("\n无法读出的部分：\n") + outcome.lost.mid(0, 10).join(QStringLiteral("\n"));
    ui::tell(dialogs, said, outcome.lost.isEmpty() ? ui::Icon::kInformation : ui::Icon::kWarning);
    store = RecordStore::open(path, error);
    if (store) return store;
  }
  ui::showError(dialogs, QStringLiteral("无法打开数据库文件 %1：%2").arg(path, error));
  return nullptr;
}

}  // namespace waybill
