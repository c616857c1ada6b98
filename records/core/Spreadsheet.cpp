#include "records/core/Spreadsheet.h"

#include "platform/xls/reader.h"
#include "platform/xls/writer.h"
#include "records/core/RecordSet.h"
#include "records/core/RecordStorage.h"
#include "records/core/waybill_schema.h"

namespace waybill {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::optional<QString> importSpreadsheet(RecordStorage& storage, const QString& path, const TransferProgress& progress) {
  auto sheet = xls::readSheet(path.toStdString(), kImportSheet);
  if (!sheet.ok()) return text(sheet.status().message());
  auto columns = xls::findColumns(*sheet, recipientColumns());
  if (!columns.ok()) return text(columns.status().message());

  const int total = int(sheet->rows()) - 1;
  if (progress) progress(0, total);
  std::size_t r = 1;
  auto error = storage.replaceTable(QString::fromUtf8(kImportTable), [&](std::vector<std::string_view>& row) {
    row.resize(columns->size());
    for (; r < sheet->rows(); ++r) {
      if (progress && r % 1000 == 0) progress(int(r), total);
      // A row with nothing in the eleven columns is a gap in the sheet,
      // not a recipient.
      bool blank = true;
      for (std::size_t c = 0; c < columns->size(); ++c) {
        row[c] = sheet->cell(r, std::size_t((*columns)[c]));
        blank = blank && row[c].empty();
      }
      if (!blank) {
        ++r;
        return true;
      }
    }
    return false;
  });
  if (error) return error;
  if (progress) progress(total, total);
  return std::nullopt;
}

QString exportFileName(const QString& chosen) {
  return chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xls");
}

std::optional<QString> exportRecordSet(const RecordSet& set, const QString& path, const TransferProgress& progress) {
  return exportTable(
      set.columnNames(), set.rowCount(), [&set](int row, int column) { return set.value(row, column); }, path,
      progress);
}

std::optional<QString> exportTable(const QStringList& titles, int rows,
                                   const std::function<QString(int row, int column)>& cell, const QString& path,
                                   const TransferProgress& progress) {
  if (rows > kMaxExportRows)
    return QStringLiteral("列表有 %1 条记录，一个 Excel 工作表最多容纳 %2 条；没有导出，请先查询缩小列表。")
        .arg(rows)
        .arg(kMaxExportRows);
  auto sheet = xls::SheetWriter::create(kImportSheet);
  if (!sheet.ok()) return text(sheet.status().message());
  std::vector<std::string> line;
  for (const QString& name : titles) line.push_back(name.toStdString());
  if (auto s = sheet->addRow(line); !s.ok()) return text(s.message());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < int(titles.size()); ++c) line[size_t(c)] = cell(r, c).toStdString();
    if (auto s = sheet->addRow(line); !s.ok()) return text(s.message());
    if (progress && r % 1000 == 0 && !progress(r, rows)) return QStringLiteral("cancelled");
  }
  if (auto s = sheet->save(path.toStdString()); !s.ok()) return text(s.message());
  if (progress) progress(rows, rows);
  return std::nullopt;
}

}  // namespace waybill
