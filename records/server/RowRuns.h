// Rows of a table moved about in their TableRows without taking every
// value apart: a row's values lie together in the text, so a run of rows
// is copied as one piece and only its ends are moved.
#pragma once

#include <cstddef>

#include "records/core/RecordStorage.h"

namespace waybill::server {

// Appends `count` rows of `from`, from row `first` on, to `to`.
void appendRows(TableRows& to, const TableRows& from, std::size_t first, std::size_t count);

// Puts the rows in the order of their keys, in place.  The server hands a
// table in the order it keeps the rows, which is the keys' order until
// rows are changed or stored where others were removed: then a few rows
// stand out of place.  Those are taken out and put back where they belong,
// the rest moved a run at a time inside the text it already has: a million
// rows cost a few passes of memmove, not a sort of them all into a second
// copy of the table.
void putInKeyOrder(TableRows& rows);

}  // namespace waybill::server
