// libFuzzer target: any bytes, opened and read as a database, must give
// rows or an error, never a crash, a hang or a sanitizer report.  Then one
// row is appended to every table of a file that check found sound: the
// write must succeed or be refused, and leave a file check still finds
// sound, so a write never spreads damage that check could not see.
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
      std::vector<jet::Value> row;
      for (const jet::Column& c : def->columns)
        row.push_back(c.type == jet::ColumnType::kText || c.type == jet::ColumnType::kMemo ? jet::Value::text("收件人")
                                                                                          : jet::Value::null());
      (void)(*writable)->append(t, row);
    }
    auto after = (*writable)->check();
    if (after.ok() && !after->empty()) {
      std::fprintf(stderr, "a write into a sound file left it damaged: %s\n", after->front().c_str());
      std::abort();
    }
  }
  return 0;
}
