// A data.mdb cut short, as a full disk or a copy broken off leaves one:
// recipients that fill some ten pages, the file then cut before one of them.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/jet/database.h"
#include "records/jetfile/JetSchema.h"

namespace apptest {

// Appends 60 recipients with addresses of 600 characters (six or so to a
// page) to the table inr of the database at `path`, then cuts the file
// where the page of the 21st begins.  Returns how many recipients lie
// whole before the cut, or -1 when the file could not be made so.
inline int addRecipientsAndCutShort(const std::string& path) {
  auto opened = jet::Database::open(path, waybill::kDatabasePassword);
  if (!opened.ok()) return -1;
  jet::Database& db = **opened;
  if (!db.begin().ok()) return -1;
  for (int i = 0; i < 60; ++i) {
    std::vector<jet::Value> row(11, jet::Value::text(""));
    row[0] = jet::Value::text("收件人" + std::to_string(i));
    row[4] = jet::Value::text(std::string(600, 'a'));
    if (!db.append(waybill::kRecipientTable, row).ok()) return -1;
  }
  if (!db.commit().ok()) return -1;
  std::vector<uint32_t> pages;
  if (!db.scan(waybill::kRecipientTable, [&](const jet::RowId& id, std::vector<jet::Value>&) {
          pages.push_back(id.page);
          return true;
        }).ok())
    return -1;
  const uint32_t cut = pages[20];
  int kept = 0;
  for (uint32_t p : pages) kept += p < cut;
  if (::truncate(path.c_str(), off_t(cut) * off_t(jet::format::kPageSize)) != 0) return -1;
  return kept;
}

}  // namespace apptest
