/*
 * Writes a single-sheet .xlsx through libxlsxwriter into a replacement file's temporary path, then
 * puts it in place of the target. The calls go create, then addRow once per row, then save. State
 * holds the replacement file, the open workbook and sheet, and the count of rows written, which is
 * also the index of the next row. The workbook is built in constant-memory mode, so each row must
 * come after the last one written.
 */
#include "platform/xls/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <variant>

#include "platform/fs/replacement_file.h"

namespace xls {

// Owned through a unique_ptr so that a move hands over the open workbook and the temporary file
// together.
struct XlsxWriter::State {
  atomicfile::ReplacementFile file;
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::size_t rows = 0;
  // save clears `book` before closing it, so this frees only a workbook that was never closed.
  ~State() {
    // A workbook never saved is freed without writing it; the temporary
    // file goes with `file`.
    if (book) lxw_workbook_free(book);
  }
};

XlsxWriter::XlsxWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
XlsxWriter::XlsxWriter(XlsxWriter&&) noexcept = default;
XlsxWriter& XlsxWriter::operator=(XlsxWriter&&) noexcept = default;
XlsxWriter::~XlsxWriter() = default;

namespace {
// Maps the replacement file's errno to a Status kind: EACCES or EPERM is PermissionDenied, EISDIR
// or EINVAL is InvalidArgument, ENOENT is NotFound, and any other code is IOError.
Status fromFileError(const atomicfile::Error& e) {
  if (e.code == EACCES || e.code == EPERM) return Status::PermissionDenied(e.message);
  if (e.code == EISDIR || e.code == EINVAL) return Status::InvalidArgument(e.message);
  if (e.code == ENOENT) return Status::NotFound(e.message);
  return Status::IOError(e.message);
}
}  // namespace

Result<XlsxWriter> XlsxWriter::create(const std::string& path, const std::string& sheetName) {
  auto made = atomicfile::ReplacementFile::create(path);
  if (auto* e = std::get_if<atomicfile::Error>(&made)) return fromFileError(*e);
  // State exists before the workbook does, so each early return below frees it and discards the
  // temporary file.
  auto state = std::unique_ptr<State>(new State{std::move(std::get<atomicfile::ReplacementFile>(made))});
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  state->book = workbook_new_opt(state->file.tempPath().c_str(), &options);
  if (!state->book) return Status::IOError("cannot begin the workbook " + path);
  state->sheet = workbook_add_worksheet(state->book, sheetName.c_str());
  if (!state->sheet) return Status::InvalidArgument("a sheet cannot be named \"" + sheetName + "\"");
  return XlsxWriter(std::move(state));
}

// Cell c of the row goes to column c of row `rows`. An empty string is skipped, so {"a", "", "c"}
// fills only columns A and C.
Status XlsxWriter::addRow(const std::vector<std::string>& cells) {
  if (state_->rows >= kMaxXlsxRows)
    return Status::InvalidArgument("an .xlsx sheet holds at most 1,048,576 rows");
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (cells[c].empty()) continue;
    const lxw_error e = worksheet_write_string(state_->sheet, lxw_row_t(state_->rows), lxw_col_t(c), cells[c].c_str(), nullptr);
    if (e != LXW_NO_ERROR) return Status::InvalidArgument(lxw_strerror(e));
  }
  ++state_->rows;
  return Status::Ok();
}

Status XlsxWriter::save() {
  lxw_workbook* book = state_->book;
  // Cleared first, so the destructor never frees a workbook that workbook_close has already been
  // given.
  state_->book = nullptr;
  if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR) return Status::IOError(lxw_strerror(e));
  // The commit comes only after a successful close, so a failed close leaves the target untouched.
  if (auto e = state_->file.commit(); !e.ok()) return fromFileError(e);
  return Status::Ok();
}

}  // namespace xls
