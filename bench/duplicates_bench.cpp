// "查找重复" on a big list: 100,000 recipients of which every 20th repeats an
// earlier one with its mobile written "+86 …" and its city without "市",
// grouped (the normalising and hashing of every row), shown in the dialog,
// and the repeats deleted from data.mdb in one transaction.
// Usage: QT_QPA_PLATFORM=offscreen duplicates_bench [FOLDER]
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>

#include "bench/Measure.h"
#include "bench/Recipients.h"
#include "records/jetfile/JetBackend.h"
#include "records/core/Duplicates.h"
#include "records/core/RecordSet.h"
#include "records/jetfile/JetSchema.h"
#include "records/pages/DuplicatesDialog.h"

using namespace waybill;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without an argument, the database goes under the system temporary folder.
  const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() + "/duplicates_bench";
  std::filesystem::create_directories(folder);
  const int count = 100000;
  // A fixed seed makes every run build the same 100,000 rows.
  std::mt19937 rng(11);
  std::vector<std::vector<std::string>> text;
  for (int i = 0; i < count; ++i) {
    // Rows 19, 39, 59 and so on (5,000 of them) copy a random earlier row, which may itself be a
    // repeat. The copy is taken by value before the `push_back`. The mobile gets "+86 " in front,
    // and the address loses its first "市", e.g. "北京市人民路…" becomes "北京人民路…".
    if (i % 20 == 19) {
      std::vector<std::string> again = text[size_t(rng() % size_t(i))];
      again[5] = "+86 " + again[5];
      const std::size_t city = again[4].find("市");
      if (city != std::string::npos) again[4].erase(city, std::string("市").size());
      text.push_back(std::move(again));
    } else {
      text.push_back(bench::recipient(rng, i));
    }
  }
  // The text is converted to QString once, so the timed loop measures only the grouping.
  std::vector<std::vector<QString>> rows;
  for (const auto& r : text) {
    std::vector<QString> row;
    for (const std::string& v : r) row.push_back(QString::fromStdString(v));
    rows.push_back(std::move(row));
  }

  double best = 1e9;
  std::vector<std::vector<int>> groups;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer t;
    t.start();
    // Each round groups every row from scratch; only the last round's groups are kept, and only
    // the fastest time is reported.
    groups = sameRecipients(count, [&](int r) { return recipientFields(rows[size_t(r)]); });
    best = std::min(best, double(t.elapsed()));
  }
  bench::row("grouping 100,000 recipients by mobile and by name and address (best of 3)", best, "ms", 1000,
             bench::Better::kLower, 0);
  std::vector<int> doomed;
  // Every member of a group except its first is marked for deletion.
  for (const auto& g : groups) doomed.insert(doomed.end(), g.begin() + 1, g.end());
  bench::fact("groups found / rows to delete", std::to_string(groups.size()) + " / " + std::to_string(doomed.size()));

  {
    // The timing covers building the group list and the column titles as well as the dialog. The
    // dialog is never shown and is destroyed at the end of the block.
    QElapsedTimer t;
    t.start();
    std::vector<DuplicatesDialog::Group> shown;
    for (const auto& g : groups) shown.push_back({g, 0});
    QStringList columns;
    for (const std::string& c : recipientColumns()) columns << QString::fromStdString(c);
    DuplicatesDialog dialog(columns, std::move(shown), [&](int r) { return rows[size_t(r)]; });
    bench::row("the dialog \"查找重复\" made over those groups", double(t.elapsed()), "ms", 1000, bench::Better::kLower, 0);
  }

  const std::string db = folder + "/data.mdb";
  // The old file is removed and an empty database made, so each run deletes from exactly these
  // rows.
  std::filesystem::remove(db);
  jet::Database::create(db, kDatabasePassword, databaseSchema());
  QString error;
  auto connection = openRecordStorage(QString::fromStdString(db), StorageAccess::kReadWrite, error);
  std::size_t next = 0;
  std::vector<std::string_view> views;
  // `replaceTable` pulls rows through the callback until it returns false. The views point into
  // `text`, which outlives the call.
  if (auto e = connection->replaceTable(QString::fromUtf8(kRecipientTable), [&](std::vector<std::string_view>& row) {
        if (next == text.size()) return false;
        row.assign(text[next].begin(), text[next].end());
        ++next;
        return true;
      })) {
    std::fprintf(stderr, "%s\n", e->toStdString().c_str());
    return 1;
  }
  RecordSet set(connection.get());
  set.requery(Query::all(QString::fromUtf8(kRecipientTable)));
  QElapsedTimer t;
  t.start();
  // Only the deletion is timed, not the loading or the requery.
  if (auto e = set.deleteRows(doomed)) {
    std::fprintf(stderr, "%s\n", e->toStdString().c_str());
    return 1;
  }
  bench::row("deleting those rows from `inr` in one transaction", double(t.elapsed()), "ms", 2000, bench::Better::kLower, 0);
  // The exit code is 1 if any row above missed its target.
  return bench::exitCode();
}
