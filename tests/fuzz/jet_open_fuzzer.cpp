// libFuzzer target: any bytes, opened and read as a database, must give
// rows or an error, never a crash, a hang or a sanitizer report.  Then every
// table of a file that check found sound is written to: its first row grows
// past a page (its long values move out), its last row is removed and one
// row is appended.  Each write must succeed or be refused, and leave a file
// check still finds sound, so a write never spreads damage check could not
// see.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/jet/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/jet-fuzz-" + std::to_string(::getpid()) + ".mdb";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const char* password : {"", "531864297305"}) {
    auto db = jet::Database::open(path, password, {.readOnly = true});
    if (!db.ok()) continue;
    auto names = (*db)->tableNames();
    if (names.ok())
      for (const std::string& t : *names) {
        (void)(*db)->selectAll(t);
        (void)(*db)->selectContaining(t, "姓名", "a");
      }
    auto before = (*db)->check();
    if (!before.ok() || !before->empty() || !names.ok()) continue;
    db->reset();
    auto writable = jet::Database::open(path, password);
    if (!writable.ok()) continue;
    for (const std::string& t : *names) {
      auto def = (*writable)->table(t);
      if (!def.ok()) continue;
      auto values = [&](size_t memoChars) {
        std::vector<jet::Value> row;
        for (const jet::Column& c : def->columns) {
          if (c.type == jet::ColumnType::kText) row.push_back(jet::Value::text("收件人"));
          else if (c.longValue()) row.push_back(jet::Value::text(std::string(memoChars, 'x')));
          else if (c.type == jet::ColumnType::kGuid || c.type == jet::ColumnType::kBinary) row.push_back(jet::Value::null());
          else row.push_back(jet::Value::integer(1));
        }
        return row;
      };
      if (auto rows = (*writable)->selectAll(t); rows.ok() && !rows->empty()) {
        (void)(*writable)->update(t, rows->front().id, values(5000));
        (void)(*writable)->remove(t, rows->back().id);
      }
      (void)(*writable)->append(t, values(3));
    }
    auto after = (*writable)->check();
    if (after.ok() && !after->empty()) {
      std::fprintf(stderr, "a write into a sound file left it damaged: %s\n", after->front().c_str());
      std::abort();
    }
  }
  return 0;
}
