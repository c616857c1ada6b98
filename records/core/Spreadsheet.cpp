/*
 * Reads excel's rows out of a worksheet and writes lists out to .xls, .xlsx or CSV files. An
 * import finds excel's columns by title and refuses a doubled title. It then lets
 * storage.replaceTable pull one row per call from a cursor over the sheet, skipping blank rows and
 * folding each same-recipient group into one parcel. An export opens a TableFile chosen by the
 * path's ending, adds the titles and every row, and saves once at the end.
 */
#include "records/core/Spreadsheet.h"

#include <QFile>
#include <memory>

#include "platform/xls/reader.h"
#include "platform/xls/writer.h"
#include "platform/xls/xlsx_writer.h"
#include "records/core/Duplicates.h"
#include "records/core/RecordSet.h"
#include "records/core/RecordStorage.h"
#include "records/core/WholeFile.h"
#include "records/core/Schema.h"

namespace waybill {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s); }

// Row `r` of the sheet (1 the first below the titles) in excel's columns.
std::vector<QString> sheetRow(const xls::Sheet& sheet, const std::vector<int>& columns, std::size_t r) {
  std::vector<QString> values;
  values.reserve(columns.size());
  for (int c : columns) {
    const std::string_view v = sheet.cell(r, std::size_t(c));
    values.push_back(QString::fromUtf8(v.data(), qsizetype(v.size())));
  }
  return values;
}
// A title of excel's that heads more than one column: which of them holds
// the recipients is not known (one may be empty, or an old copy), so the
// sheet is refused with the reason rather than read from the leftmost.
std::optional<QString> doubledTitle(const xls::Sheet& sheet) {
  // Compares every cell of the title row, blanks trimmed, with each of excel's titles; columns are
  // counted from 1 for the user, so a title at indices 2 and 7 reads as "columns 3, 7".
  for (const std::string& title : recipientColumns()) {
    QStringList at;
    for (std::size_t c = 0; c < sheet.columns(); ++c)
      if (xls::trimBlanks(sheet.cell(0, c)) == title) at << QString::number(c + 1);
    if (at.size() > 1)
      return QStringLiteral("the sheet has more than one column titled \"%1\" (columns %2); "
                            "which one to import is not known")
          .arg(text(title), at.join(QStringLiteral(", ")));
  }
  return std::nullopt;
}
}  // namespace

std::optional<QString> importSpreadsheet(RecordStorage& storage, const QString& path, const TransferProgress& progress) {
  auto sheet = xls::readSheet(path.toStdString(), kImportSheet);
  // A read failure comes back as the reader's own message, and storage is not touched.
  if (!sheet.ok()) return text(sheet.status().message());
  return importSheet(storage, *sheet, progress);
}

std::vector<std::vector<int>> sameRecipientRows(const xls::Sheet& sheet, const TransferProgress& progress) {
  auto columns = xls::findColumns(sheet, recipientColumns());
  // Empty rather than an error, because importSheet repeats both checks and gives the reason; max
  // keeps a sheet without rows at a count of 0, and the +1 steps over the title row.
  if (!columns.ok() || doubledTitle(sheet)) return {};
  return sameRecipients(
      std::max(0, int(sheet.rows()) - 1),
      [&](int row) { return recipientFields(sheetRow(sheet, *columns, std::size_t(row) + 1)); }, progress);
}

std::optional<QString> importSheet(RecordStorage& storage, const xls::Sheet& sheet, const TransferProgress& progress,
                                   const std::vector<std::vector<int>>& parcels) {
  auto columns = xls::findColumns(sheet, recipientColumns());
  if (!columns.ok()) return text(columns.status().message());
  if (auto doubled = doubledTitle(sheet)) return doubled;

  const int total = int(sheet.rows()) - 1;
  const ParcelMerge merge(total, parcels);
  if (progress) progress(0, total);
  // The cursor lives outside the feed: each call resumes at r, fills `row` with one record and
  // returns true, and it returns false once r passes the last row; starting at 1 skips the titles.
  std::size_t r = 1;
  std::vector<std::string> merged;  // a parcel's values, while the feed hands them over
  auto error = storage.replaceTable(QString::fromUtf8(kImportTable), [&](std::vector<std::string_view>& row) {
    row.resize(columns->size());
    for (; r < sheet.rows(); ++r) {
      // The progress result is ignored here, so an import always runs to the end; it is reported
      // at every 1000th sheet row.
      if (progress && r % 1000 == 0) progress(int(r), total);
      // Sheet row r is record r-1 in the numbering the parcel groups use, so sheet row 5 is index
      // 4.
      if (merge.folded(int(r) - 1)) continue;
      if (const std::vector<int>* group = merge.groupLedBy(int(r) - 1)) {
        std::vector<std::vector<QString>> orders;
        for (int o : *group) orders.push_back(sheetRow(sheet, *columns, std::size_t(o) + 1));
        feedValues(mergeParcel(orders), merged, row);
        ++r;
        return true;
      }
      // A row with nothing in the eleven columns is a gap in the sheet,
      // not a recipient.
      bool blank = true;
      // Every found column is filled before the blank test, so a blank row overwrites the views of
      // the row before it; only a row with some value is handed over.
      for (std::size_t c = 0; c < columns->size(); ++c) {
        row[c] = sheet.cell(r, std::size_t((*columns)[c]));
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
  // The check ignores case: "list.XLSX" stays as it is, "list" becomes "list.xls", and "list.csv"
  // becomes "list.csv.xls".
  for (const char* ending : {".xls", ".xlsx"})
    if (chosen.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) return chosen;
  return chosen + QStringLiteral(".xls");
}

std::optional<QString> exportRecordSet(const RecordSet& set, const QString& path, const TransferProgress& progress) {
  return exportTable(
      set.columnNames(), set.rowCount(), [&set](int row, int column) { return set.value(row, column); }, path,
      progress);
}

namespace {

// Where an export's rows go, by the file's ending: an .xls sheet (the
// default), an .xlsx sheet, or a CSV text in UTF-8 that Excel and the
// platforms' bulk-shipping imports read.
class TableFile {
 public:
  // exportTable calls add once for the titles and once per row, then save once; an error from any
  // call ends the export.
  virtual ~TableFile() = default;
  virtual std::optional<QString> add(const std::vector<std::string>& row) = 0;
  virtual std::optional<QString> save(const QString& path) = 0;
};

class XlsFile : public TableFile {
 public:
  explicit XlsFile(xls::SheetWriter sheet) : sheet_(std::move(sheet)) {}
  std::optional<QString> add(const std::vector<std::string>& row) override {
    if (auto s = sheet_.addRow(row); !s.ok()) return text(s.message());
    return std::nullopt;
  }
  std::optional<QString> save(const QString& path) override {
    if (auto s = sheet_.save(path.toStdString()); !s.ok()) return text(s.message());
    return std::nullopt;
  }

 private:
  xls::SheetWriter sheet_;
};

class XlsxFile : public TableFile {
 public:
  explicit XlsxFile(xls::XlsxWriter book) : book_(std::move(book)) {}
  std::optional<QString> add(const std::vector<std::string>& row) override {
    if (auto s = book_.addRow(row); !s.ok()) return text(s.message());
    return std::nullopt;
  }
  // The path is unused: the workbook was bound to its file when openTableFile passed the path to
  // XlsxWriter::create.
  std::optional<QString> save(const QString&) override {
    if (auto s = book_.save(); !s.ok()) return text(s.message());
    return std::nullopt;
  }

 private:
  xls::XlsxWriter book_;
};

class CsvFile : public TableFile {
 public:
  // A byte order mark, so that Excel reads the Chinese as UTF-8.
  CsvFile() : bytes_("\xEF\xBB\xBF") {}
  std::optional<QString> add(const std::vector<std::string>& row) override {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) bytes_.append(',');
      const std::string& v = row[c];
      // A value without comma, quote or line break is written bare; any other is quoted with inner
      // quotes doubled, so a,"b" becomes "a,""b""".
      if (v.find_first_of(",\"\r\n") == std::string::npos) {
        bytes_.append(v.data(), qsizetype(v.size()));
        continue;
      }
      bytes_.append('"');
      for (char ch : v) {
        if (ch == '"') bytes_.append('"');
        bytes_.append(ch);
      }
      bytes_.append('"');
    }
    bytes_.append("\r\n");
    return std::nullopt;
  }
  std::optional<QString> save(const QString& path) override {
    // The whole text goes to replaceFileWhole at once, which leaves an existing file unchanged
    // when it fails.
    if (QString e = replaceFileWhole(path, bytes_); !e.isEmpty()) return e;
    return std::nullopt;
  }

 private:
  QByteArray bytes_;
};

std::optional<QString> openTableFile(const QString& path, int rows, std::unique_ptr<TableFile>& out) {
  auto tooLong = [rows](int most) {
    return QStringLiteral("列表有 %1 条记录，一个 Excel 工作表最多容纳 %2 条；没有导出，请先查询缩小列表。").arg(rows).arg(most);
  };
  // Endings are matched in any case, .csv first, then .xlsx; any other ending, .xls included,
  // gives an .xls sheet. CSV has no row limit, and the sheet limits keep one row for the titles,
  // so 70,000 rows are refused for .xls but written to .csv.
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    out = std::make_unique<CsvFile>();
  } else if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
    if (rows > int(xls::kMaxXlsxRows) - 1) return tooLong(int(xls::kMaxXlsxRows) - 1);
    auto book = xls::XlsxWriter::create(QFile::encodeName(path).toStdString(), kImportSheet);
    if (!book.ok()) return text(book.status().message());
    out = std::make_unique<XlsxFile>(std::move(*book));
  } else {
    if (rows > kMaxExportRows) return tooLong(kMaxExportRows);
    auto sheet = xls::SheetWriter::create(kImportSheet);
    if (!sheet.ok()) return text(sheet.status().message());
    out = std::make_unique<XlsFile>(std::move(*sheet));
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> exportTable(const QStringList& titles, int rows,
                                   const std::function<QString(int row, int column)>& cell, const QString& path,
                                   const TransferProgress& progress) {
  std::unique_ptr<TableFile> file;
  if (auto e = openTableFile(path, rows, file)) return e;
  std::vector<std::string> line;
  for (const QString& name : titles) line.push_back(name.toStdString());
  if (auto e = file->add(line)) return e;
  for (int r = 0; r < rows; ++r) {
    // `line` keeps the titles' length, so each row has as many cells as there are titles, each
    // cell's text converted to UTF-8.
    for (int c = 0; c < int(titles.size()); ++c) line[size_t(c)] = cell(r, c).toStdString();
    if (auto e = file->add(line)) return e;
    // Progress is asked at rows 0, 1000, 2000 and so on; a false answer returns before save, so
    // save is never called.
    if (progress && r % 1000 == 0 && !progress(r, rows)) return QStringLiteral("cancelled");
  }
  if (auto e = file->save(path)) return e;
  if (progress) progress(rows, rows);
  return std::nullopt;
}

}  // namespace waybill
