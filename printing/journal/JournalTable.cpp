/*
 * Turns journal entries into the texts that the "打印记录" table and its .xls export both show: column
 * titles, result words, template names and each cell. Template names come from TemplateLibrary,
 * told apart by variant, and the window name comes from sheetWindow. exportJournal feeds
 * journalCell through exportTable, so the file matches the table column for column.
 */
#include "printing/journal/JournalTable.h"

#include "templates/TemplateLibrary.h"
#include "sheets/SheetWindows.h"

namespace waybill {

const QStringList& journalColumnTitles() {
  // The order follows JournalColumn, which journalCell and the model index by column number.
  static const QStringList titles = {
      QStringLiteral("时间"),   QStringLiteral("窗口/模板"), QStringLiteral("打印机或文件"), QStringLiteral("电脑"),
      QStringLiteral("第几张"), QStringLiteral("姓名"),      QStringLiteral("手机"),         QStringLiteral("运单号"),
      QStringLiteral("地址"),   QStringLiteral("结果")};
  return titles;
}

QString journalResultText(const QString& result) {
  // Maps each stored result word to its Chinese text; a word not listed falls through and is
  // returned unchanged.
  static const std::pair<const char*, const char*> words[] = {{kJobCompleted, "已完成"},
                                                              {kJobCancelled, "已取消"},
                                                              {kJobAborted, "已中止"},
                                                              {kJobPending, "等待中"},
                                                              {kJobUnknown, "未知"},
                                                              {kJobInterrupted, "已中断"}};
  for (auto [word, text] : words)
    if (result == QLatin1String(word)) return QString::fromUtf8(text);
  return result;
}

QString journalTemplateName(const QString& window, int templateNumber) {
  // Template 0 is the label windows' label, which is not in the library.
  if (templateNumber == 0) return QStringLiteral("热敏快递单模板");
  const TemplateLibrary& library = TemplateLibrary::instance();
  // A shop's template removed from the library still gets a name, for example "模板 40".
  if (!library.has(templateNumber)) return QStringLiteral("模板 %1").arg(templateNumber);
  // Several templates of a courier share the window title; the menu's
  // variant tells them apart.
  const SheetWindow* w = sheetWindow(window);
  // A window sheetWindow does not know falls back to the TDdForm kind for the lookup.
  const WaybillTemplate& t = library.get(w ? w->printWindow : PrintWindowKind::TDdForm, templateNumber);
  // With caption "顺丰快递单模板" and variant "模板二" this gives "顺丰快递单模板 模板二"; an empty variant leaves the
  // caption alone.
  return t.variant.isEmpty() ? t.caption : t.caption + QLatin1Char(' ') + t.variant;
}

QString journalWhereText(const JournalJob& job) {
  // The menu a window is opened from, in a word or two.
  const SheetWindow* w = sheetWindow(job.window);
  const QString words = w ? QString::fromUtf8(w->words) : job.window;
  // For example "顺丰快递单模板 模板二（批量）"; an unknown window shows its raw name in the brackets.
  return QStringLiteral("%1（%2）").arg(journalTemplateName(job.window, job.templateNumber), words);
}

QString journalCell(const JournalEntry& e, JournalColumn column) {
  switch (column) {
    case JournalColumn::kTime: return e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case JournalColumn::kTemplate: return journalWhereText(e.where);
    case JournalColumn::kDestination: return e.where.destination;
    case JournalColumn::kComputer: return e.computer;
    case JournalColumn::kPage: return QString::number(e.page);
    case JournalColumn::kName: return e.row.name;
    case JournalColumn::kMobile: return e.row.mobile;
    case JournalColumn::kWaybillNo: return e.row.waybillNo;
    case JournalColumn::kAddress: return e.row.address;
    case JournalColumn::kResult: return journalResultText(e.result);
  }
  // Reached only for a value outside the enum, such as a column number cast past kResult.
  return {};
}

std::optional<QString> exportJournal(const std::vector<JournalEntry>& entries, const QString& path,
                                     const TransferProgress& progress) {
  // exportTable asks for cells by row and column number; each is cast back to an entry and a
  // JournalColumn.
  return exportTable(
      journalColumnTitles(), int(entries.size()),
      [&entries](int row, int column) { return journalCell(entries[size_t(row)], JournalColumn(column)); }, path,
      progress);
}

}  // namespace waybill
