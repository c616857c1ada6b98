#include "app/Startup.h"

#include "records/core/FailureReason.h"
#include "records/jetfile/JetBackend.h"

namespace waybill {

std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, std::shared_ptr<StorageBackend> backend) {
  StorageError error;
  auto store = RecordStore::open(backend, error);
  if (store) return store;
  const QString where = backend->location();
  // A damaged file: offer to save what can still be read, keeping the
  // damaged one beside it, as a user of Access would "compact and repair".
  if (backend->isDamaged() &&
      ui::tell(dialogs,
               QStringLiteral("数据库文件 %1 已损坏：%2\n\n是否修复？能读出的记录将保存到新的数据库文件，"
                              "损坏的文件会另存一份。")
                   .arg(where, error.message),
               ui::Icon::kWarning, ui::Buttons::kOkCancel) == ui::Answer::kOk) {
    RepairOutcome outcome;
    if (auto failed = backend->repair(outcome)) {
      ui::showError(dialogs, QStringLiteral("数据库修复失败：%1").arg(failed->message));
      return nullptr;
    }
    QString said = QStringLiteral("数据库已修复，损坏的文件另存为 %1。\n保存的记录：%2")
                       .arg(outcome.keptAs, outcome.saved.join(QStringLiteral("，")));
    if (!outcome.lost.isEmpty())
      said += QStringLiteral("\n无法读出的部分：\n") + outcome.lost.mid(0, 10).join(QStringLiteral("\n"));
    ui::tell(dialogs, said, outcome.lost.isEmpty() ? ui::Icon::kInformation : ui::Icon::kWarning);
    store = RecordStore::open(backend, error);
    if (store) return store;
  }
  ui::showError(dialogs, backend->shared() ? QStringLiteral("无法连接数据库服务器 %1：%2").arg(where, chineseReason(error.message))
                                           : QStringLiteral("无法打开数据库文件 %1：%2").arg(where, error.message));
  return nullptr;
}

std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path) {
  clearStaleTemporaries(path);
  return openStore(dialogs, std::make_shared<JetBackend>(path));
}

}  // namespace waybill
