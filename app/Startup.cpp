#include "app/Startup.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

#include "records/core/FailureReason.h"
#include "records/jetfile/Conversion.h"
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

namespace {

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

// What a conversion did, for the user: where the original is, which values
// went into 备注 and which were left out.
QString conversionSummary(const InPlaceConversion& done) {
  QString said = QStringLiteral("数据库已转换为本程序的格式。原文件原样保留为 %1。").arg(fromUtf8(done.originalKeptAs));
  for (const ConversionReport::Table& t : done.report.tables) {
    QStringList into, left;
    for (const std::string& c : t.intoRemark) into << fromUtf8(c);
    for (const auto& l : t.notKept)
      left << fromUtf8(l.column) + (l.why == ConversionReport::Table::Left::Why::kCounter ? QStringLiteral("（自动编号）")
                                                                                          : QStringLiteral("（图片或二进制数据）"));
    said += QStringLiteral("\n表 %1：%2 条记录").arg(fromUtf8(t.name)).arg(t.rows);
    if (!into.isEmpty()) said += QStringLiteral("；%1 的值已写入备注").arg(into.join(QStringLiteral("、")));
    if (!left.isEmpty()) said += QStringLiteral("；未保留 %1").arg(left.join(QStringLiteral("、")));
  }
  if (!done.report.otherTables.empty()) {
    QStringList other;
    for (const std::string& t : done.report.otherTables) other << fromUtf8(t);
    said += QStringLiteral("\n其他表未转换（仍在原文件中）：%1").arg(other.join(QStringLiteral("、")));
  }
  return said;
}

// A data.mdb that another program made or changed holds the three tables
// in a form the engine does not write.  It is offered for conversion once,
// at start; kept as it is, it is opened for reading only, so nothing the
// user types is lost to a refused write they did not expect.
void offerConversion(ui::Dialogs& dialogs, const QString& path, JetBackend& backend) {
  auto verdict = fileFormAt(path.toStdString());
  // A file that does not open is told of by opening it, as any other.
  if (!verdict.ok() || verdict->form != FileForm::kConvertible) return;
  const QString readOnly = QStringLiteral("只读：此数据库由其他程序创建，未转换，不能添加、修改或删除记录");
  ui::Message ask;
  ask.text = QStringLiteral("此数据库由其他程序创建……转换为本程序的格式？\n\n%1转换时原文件原样另存一份（%2.orig-日期），"
                            "不转换则只能查看，不能修改。")
                 .arg(chineseReason(fromUtf8(verdict->why)), QFileInfo(path).fileName());
  ask.caption = QStringLiteral("提示");
  ask.icon = ui::Icon::kWarning;
  ask.buttons = ui::Buttons::kOkCancel;
  ask.buttonTexts = {QStringLiteral("转换"), QStringLiteral("不转换")};
  if (dialogs.message(ask) != ui::Answer::kOk) {
    backend.setReadOnly(readOnly);
    return;
  }
  auto done = convertInPlace(path.toStdString(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
  if (!done.ok()) {
    ui::showError(dialogs, QStringLiteral("数据库转换失败：%1\n原文件没有改动，以只读方式打开。")
                               .arg(chineseReason(fromUtf8(done.status().message()))));
    backend.setReadOnly(readOnly);
    return;
  }
  ui::tell(dialogs, conversionSummary(*done), ui::Icon::kInformation);
}

}  // namespace

std::unique_ptr<RecordStore> openStore(ui::Dialogs& dialogs, const QString& path) {
  clearStaleTemporaries(path);
  auto backend = std::make_shared<JetBackend>(path);
  offerConversion(dialogs, path, *backend);
  return openStore(dialogs, backend);
}

}  // namespace waybill
