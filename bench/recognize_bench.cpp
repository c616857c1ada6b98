// The recipient recognizer over pasted recipients, timed in the process:
// reads PASTES.jsonl (tools/gen_pastes.py), recognises every paste once to
// warm up, then three times over, and writes what the best pass found to
// OUT.jsonl, one line a paste keyed by the columns, with the unsure ones
// under "unsure", as `waybill recognize` prints them.  Its last line on
// standard output is {"pastes": N, "seconds": S} for bench/recognize_bench.py,
// which compares the findings with the fields expected.
//
// usage: recognize_bench PASTES.jsonl OUT.jsonl
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <vector>

#include "records/recognize/Recognizer.h"

using namespace waybill;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: recognize_bench PASTES.jsonl OUT.jsonl\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::pair<QString, QString>> pastes;  // text, sender's city
  for (const QByteArray& line : in.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    pastes.emplace_back(o["text"].toString(), o["sender"].toString());
  }

  std::vector<RecognizedRecipient> found(pastes.size());
  for (const auto& [text, sender] : pastes) recognizeRecipient(text, sender);
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pastes.size(); ++i) found[i] = recognizeRecipient(pastes[i].first, pastes[i].second);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 2;
  }
  for (const RecognizedRecipient& r : found) out.write(recipientJson(r) + '\n');
  std::printf("{\"pastes\": %zu, \"seconds\": %.6f}\n", pastes.size(), best);
  return 0;
}
