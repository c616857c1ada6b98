// The imported list from a spreadsheet, and the recipient list into one.
//
// Import: the worksheet "Sheet1" of an .xls file, its first row the titles;
// the eleven columns of excel are found by title in any order among others,
// and every row below with something in them becomes a row of excel.  The
// whole sheet is read and checked before excel is touched, and the rows
// then replace excel's in one transaction: a failed import leaves the list
// as it was.
//
// Export: a record set as it stands, a title row of its column names and
// every row, every value a text cell (postcodes and phone numbers keep
// their leading zeros), written whole or not at all.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace xls {
class Sheet;
}

namespace waybill {

class RecordSet;
class RecordStorage;

// Told how far a long import or export has come; false cancels an export.
using TransferProgress = std::function<bool(int done, int total)>;

inline constexpr const char* kImportSheet = "Sheet1";
// An .xls sheet holds 65,536 rows: the titles and 65,535 records.
inline constexpr int kMaxExportRows = 65535;

// Replaces the rows of excel by those of the spreadsheet at `path`.  The
// error text when nothing was imported.
std::optional<QString> importSpreadsheet(RecordStorage& storage, const QString& path,
                                         const TransferProgress& progress = {});

// The same for a sheet already read: its first row the titles.  A sheet
// with one of excel's titles over two columns is refused, saying which.
// Each group
// of `parcels` (rows from 0 below the titles, as sameRecipientRows gives
// them) is stored as one parcel (mergeParcel, Duplicates.h).
std::optional<QString> importSheet(RecordStorage& storage, const xls::Sheet& sheet,
                                   const TransferProgress& progress = {},
                                   const std::vector<std::vector<int>>& parcels = {});
// The rows of such a sheet that go to the same recipient (sameRecipients,
// Duplicates.h); none when the sheet lacks excel's titles or doubles one.
std::vector<std::vector<int>> sameRecipientRows(const xls::Sheet& sheet, const TransferProgress& progress = {});

// The file an export writes for a chosen name: ".xls" appended unless the
// name ends in ".xls" or ".xlsx" already (in any case).
QString exportFileName(const QString& chosen);

// Writes every row of `set` to `path`: an .xlsx workbook when its name
// ends so, a CSV text for ".csv", an .xls workbook otherwise.  The error
// text when no file was written, a list longer than a sheet holds
// included.
std::optional<QString> exportRecordSet(const RecordSet& set, const QString& path, const TransferProgress& progress = {});

// The same for any list: a title row of `titles`, then `rows` rows whose
// cells' texts `cell(row, column)` gives.
std::optional<QString> exportTable(const QStringList& titles, int rows,
                                   const std::function<QString(int row, int column)>& cell, const QString& path,
                                   const TransferProgress& progress = {});

}  // namespace waybill
