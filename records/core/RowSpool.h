// A table's rows read once, at one committed moment, and kept in a
// temporary file instead of memory: a batch print walks 100,000 rows once
// from first to last, and holding them all would make its memory grow with
// the list.  Only the piece of rows around the current one is in memory.
//
// The temporary file has no name (it is gone when the spool or the process
// is), so a crash leaves nothing behind.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

#include "records/core/RecordStorage.h"

namespace waybill {

class RowSpool {
 public:
  RowSpool() = default;
  ~RowSpool();
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  // Reads every row of `table`.  On an error the spool is left empty.
  std::optional<QString> fill(RecordStorage& storage, const QString& table, std::size_t rowsPerPiece = 4096);

  bool isOpen() const { return fd_ >= 0; }
  int rowCount() const { return int(rows_); }
  const QStringList& columnNames() const { return current_.columns; }
  int columnIndex(const QString& name) const { return int(current_.columns.indexOf(name)); }

  // -1 when there are no rows; as RecordSet's.
  int currentRow() const { return row_; }
  void setCurrentRow(int row);
  QString value(int row, int column);
  RowKey rowKey(int row);
  // A column of the current row; empty when there is none.
  QString field(const QString& column) { return value(row_, columnIndex(column)); }

  // Why a value came back empty because its piece could not be read back
  // (the disk failed under the print); none while all went well.
  const std::optional<QString>& readError() const { return readError_; }

 private:
  struct Piece {
    std::size_t firstRow = 0, rows = 0;
    long long offset = 0;
    std::size_t textBytes = 0;
  };
  std::optional<QString> write(const TableRows& rows, std::size_t first, std::size_t count);
  bool load(std::size_t piece);
  const Piece* pieceOf(int row);
  void clear();

  int fd_ = -1;
  long long end_ = 0;
  std::size_t rows_ = 0;
  int row_ = -1;
  std::vector<Piece> pieces_;
  std::size_t loaded_ = 0;  // pieces_.size(): none
  TableRows current_;       // the loaded piece, with the table's columns
  std::optional<QString> readError_;
};

}  // namespace waybill
