/*
 * Copies a table's rows into a nameless temporary file, piece by piece, and reads them back one
 * piece at a time. Each piece is stored as its keys, then its value ends counted from the piece's
 * own text, then that text; pieces_ records each piece's first row, row count, file offset and
 * text size. value() and rowKey() find the row's piece by binary search and load it into current_,
 * replacing the previous one. fill() must succeed before any read, and leaves the spool empty on
 * any error.
 */
#include "records/core/RowSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace waybill {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A file in the temporary folder that no other program can find: made
// nameless where the file system allows, else named and unlinked at once.
int namelessFile(QString& error) {
  const QByteArray folder = QFile::encodeName(QDir::tempPath());
  // O_TMPFILE opens an unnamed file in the folder; file systems that do not support it make this
  // fail, and the named fallback is used.
  int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  QByteArray name = folder + "/waybill-rows-XXXXXX";
  // mkostemp fills in the X's to make a new file of its own.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("cannot make a temporary file in %1: %2").arg(QDir::tempPath(), systemError());
    return -1;
  }
  ::unlink(name.constData());
  return fd;
}

// Writes at the explicit offset `at` and advances it, retrying after a signal; an error or a
// zero-byte write returns false.
bool writeAll(int fd, long long& at, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= std::size_t(n), at += n;
  }
  return true;
}

bool readAll(int fd, long long& at, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= std::size_t(n), at += n;
  }
  return true;
}

}  // namespace

RowSpool::~RowSpool() { clear(); }

void RowSpool::clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = 0;
  rows_ = 0;
  row_ = -1;
  pieces_.clear();
  loaded_ = 0;
  current_ = {};
  readError_.reset();
}

std::optional<QString> RowSpool::fill(RecordStorage& storage, const QString& table, std::size_t rowsPerPiece) {
  clear();
  // A piece size of 0 would leave the splitting loop below stuck at the same row for ever.
  rowsPerPiece = std::max<std::size_t>(1, rowsPerPiece);
  QString error;
  fd_ = namelessFile(error);
  if (fd_ < 0) return error;
  std::optional<QString> failed;
  auto e = storage.readInPieces(table, rowsPerPiece, [&](const TableRows& rows) {
    // The first piece names the columns; later pieces are taken to have the same ones.
    if (current_.columns.isEmpty()) current_.columns = rows.columns;
    // A store may hand over its whole table as one piece: it is kept in
    // pieces of the spool's own size all the same.
    for (std::size_t first = 0; first < rows.rowCount() && !failed; first += rowsPerPiece)
      failed = write(rows, first, std::min(rowsPerPiece, rows.rowCount() - first));
    // Returning false stops the read as soon as a write fails.
    return !failed;
  });
  // An error from the store itself is reported before a write error.
  if (!e) e = failed;
  if (e) {
    clear();
    return e;
  }
  if (current_.columns.isEmpty()) {
    // No rows, but the columns still name what a template asks for.
    QStringList columns;
    if (auto c = storage.columns(table, columns)) {
      clear();
      return c;
    }
    current_.columns = columns;
  }
  // No piece is loaded yet: current_ holds only the columns until the first read loads one.
  loaded_ = pieces_.size();
  row_ = rows_ > 0 ? 0 : -1;
  return std::nullopt;
}

std::optional<QString> RowSpool::write(const TableRows& rows, std::size_t first, std::size_t count) {
  const std::size_t columns = std::size_t(rows.columns.size());
  // For 3 columns, first 2 and count 2: values 6 to 11 are copied, base is the end of value 5, and
  // subtracting it makes the first copied value start at 0 in the piece's text.
  const std::size_t k0 = first * columns, k1 = (first + count) * columns;
  const uint32_t base = k0 == 0 ? 0 : rows.ends[k0 - 1];
  std::vector<uint32_t> ends(rows.ends.begin() + std::ptrdiff_t(k0), rows.ends.begin() + std::ptrdiff_t(k1));
  for (uint32_t& end : ends) end -= base;
  // A piece without values has no last end to read, so its text is empty.
  const std::size_t textBytes = k1 == k0 ? 0 : ends.back();
  // The piece starts at the current end of the file and at the next row not yet spooled.
  Piece piece{rows_, count, end_, textBytes};
  if (!writeAll(fd_, end_, rows.keys.data() + first, count * sizeof(RowKey)) ||
      !writeAll(fd_, end_, ends.data(), ends.size() * sizeof(uint32_t)) ||
      !writeAll(fd_, end_, rows.text.data() + base, textBytes))
    return QStringLiteral("cannot keep the list in a temporary file in %1: %2").arg(QDir::tempPath(), systemError());
  pieces_.push_back(piece);
  rows_ += count;
  return std::nullopt;
}

bool RowSpool::load(std::size_t index) {
  if (index == loaded_) return true;
  const Piece& piece = pieces_[index];
  const std::size_t columns = std::size_t(current_.columns.size());
  current_.keys.resize(piece.rows);
  current_.ends.resize(piece.rows * columns);
  current_.text.resize(piece.textBytes);
  long long at = piece.offset;
  if (!readAll(fd_, at, current_.keys.data(), piece.rows * sizeof(RowKey)) ||
      !readAll(fd_, at, current_.ends.data(), current_.ends.size() * sizeof(uint32_t)) ||
      !readAll(fd_, at, current_.text.data(), piece.textBytes)) {
    readError_ = QStringLiteral("cannot read the list back from its temporary file: %1").arg(systemError());
    // After a failed read current_ may be half overwritten, so no piece counts as loaded and the
    // next request reads again.
    loaded_ = pieces_.size();
    return false;
  }
  loaded_ = index;
  return true;
}

void RowSpool::setCurrentRow(int row) {
  // A row out of range leaves the current row as it was.
  if (row >= 0 && std::size_t(row) < rows_) row_ = row;
}

const RowSpool::Piece* RowSpool::pieceOf(int row) {
  if (row < 0 || std::size_t(row) >= rows_) return nullptr;
  // Rows are asked for in order, so the piece is nearly always the loaded
  // one or the next.
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), std::size_t(row),
                                [](std::size_t r, const Piece& p) { return r < p.firstRow; });
  // upper_bound finds the first piece starting after the row; the one before it holds the row.
  // With pieces starting at 0, 4096 and 8192, row 5000 gives index 1. The first piece starts at
  // row 0, so a valid row never gets an index before it.
  const std::size_t index = std::size_t(after - pieces_.begin()) - 1;
  return load(index) ? &pieces_[index] : nullptr;
}

QString RowSpool::value(int row, int column) {
  // An unknown column name arrives here as -1 from columnIndex() and gives an empty text.
  if (column < 0 || column >= current_.columns.size()) return {};
  const Piece* piece = pieceOf(row);
  if (!piece) return {};
  // The row's place within the loaded piece is its distance from the piece's first row.
  const std::string_view v = current_.value(std::size_t(row) - piece->firstRow, std::size_t(column));
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

RowKey RowSpool::rowKey(int row) {
  const Piece* piece = pieceOf(row);
  // 0 for a row out of range or a piece that could not be read back.
  return piece ? current_.keys[std::size_t(row) - piece->firstRow] : 0;
}

}  // namespace waybill
