// Taking in a data.mdb made by another program: the shop's old Windows
// program, or Access after someone opened the file in it.  Such a file
// holds the three tables, but in a form our engine cannot write as it
// stands (indexes, a key or counter column, columns of other types, extra
// or missing columns).  It reads as any other; converting it writes the
// same rows into a new file of the program's own form (databaseSchema())
// and puts that in its place, the original kept whole beside it.
// Shared by the program and the jet tool (no Qt).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/jet/database.h"

namespace waybill {

enum class FileForm {
  kOurs,         // exactly the program's form: written as it stands
  kConvertible,  // the three tables, in a form the engine does not write
  kNotOurs,      // a table of the three is missing: not a database of this program
};

struct FormVerdict {
  FileForm form = FileForm::kOurs;
  std::string why;  // for the last two: what differs (schemaMismatch's words)
};

FormVerdict fileForm(jet::Database& db);
// The same for the data.mdb at `path`, opened for reading only with the
// program's password; the reason it does not open as an error.
jet::Result<FormVerdict> fileFormAt(const std::string& path);

// What a conversion did, table by table, for the person who asked.
struct ConversionReport {
  struct Table {
    std::string name;
    size_t rows = 0;                         // rows written, equal to the rows read
    std::vector<std::string> intoRemark;     // extra columns whose values went into 备注
    struct Left {
      enum class Why { kCounter, kNoText };
      std::string column;
      Why why;
    };
    std::vector<Left> notKept;  // columns whose values were left out: a counter, binary or OLE values
  };
  std::vector<Table> tables;
  std::vector<std::string> otherTables;  // tables of the file that are not the program's, not carried over
  // The report as lines of English, for the jet tool.
  std::vector<std::string> lines() const;
};

// A value of a column of `type` as the text a user would type for it into the
// program's boxes; nothing for a value that has no such text (binary, OLE).
// Null is empty text.  The rules are the README's ("A data.mdb made by
// another program").
std::optional<std::string> typedText(const jet::Value& v, jet::ColumnType type);

// Writes to `out`, which must not exist (InvalidArgument otherwise), a new
// file of the program's form holding every row of the three tables of
// `in`, in their order, and every program column's value as text; the
// values of extra columns are appended to 备注 as "列名：值".  The file is
// opened for reading only, with the program's password or, when it has
// none, none; `password` overrides that.  The new file is checked and its
// rows counted against `in`'s, table by table, before it takes the name
// `out`: on any failure nothing is left at `out` nor beside it.  `in` is
// never changed.  NotSupported for a file that is not one of the program's
// (a table missing).
jet::Result<ConversionReport> convertDatabase(const std::string& in, const std::string& out,
                                              const std::string* password = nullptr);

struct InPlaceConversion {
  ConversionReport report;
  std::string originalKeptAs;  // "<path>.orig-YYYYMMDD", or with "-2", "-3" ...
};

// Converts the data.mdb at `path` where it lies: the converted file is
// written beside it, the original is kept whole as `path`.orig-`date`
// (`date` is "YYYYMMDD"; a name taken already gets "-2", "-3" ..., none
// is ever overwritten), and the converted file replaces `path` under its
// writer lock, as a restore does.  On failure `path` is as it was and
// nothing of the conversion is left.
jet::Result<InPlaceConversion> convertInPlace(const std::string& path, const std::string& date);

// The first of `base`, `base-2`, `base-3` ... that names no file: where a
// file is kept beside data.mdb without replacing one kept before.
std::string firstFreeName(const std::string& base);

}  // namespace waybill
