// The print journal as the window "打印记录" lists it and exports it: the
// columns, the words for a job's result, and an entry's text in each
// column.  No widgets: the window's model and the .xls export both read
// the texts here, so the file holds what the table shows.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "sheets/PrintJournal.h"
#include "records/core/Spreadsheet.h"

namespace waybill {

enum class JournalColumn {
  kTime,         // 时间
  kTemplate,     // 窗口/模板
  kDestination,  // 打印机或文件
  kComputer,     // 电脑: the computer that printed it
  kPage,         // 第几张
  kName,         // 姓名
  kMobile,       // 手机
  kWaybillNo,    // 运单号
  kAddress,      // 地址
  kResult,       // 结果
};
inline constexpr int kJournalColumns = 10;

const QStringList& journalColumnTitles();

// 已完成, 已取消, 已中止, 等待中, 未知, 已中断; a word the journal does not use shows
// as it is.
QString journalResultText(const QString& result);

// A template by its number as the template filter lists it: its caption,
// and its variant where one caption serves several ("顺丰快递单模板 模板二");
// 0 stands for the label windows' label ("热敏快递单模板").  A shop's
// template no longer in the library is "模板 N".
QString journalTemplateName(const QString& window, int templateNumber);

// The window and template of a job: the template's name and which window
// printed it ("顺丰快递单模板 模板二（批量）").
QString journalWhereText(const JournalJob& job);

QString journalCell(const JournalEntry& e, JournalColumn column);

// Writes `entries` to the .xls file at `path`: the titles, then one row per
// entry with the table's texts.  The error text when no file was written.
std::optional<QString> exportJournal(const std::vector<JournalEntry>& entries, const QString& path,
                                     const TransferProgress& progress = {});

}  // namespace waybill
