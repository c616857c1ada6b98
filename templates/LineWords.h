// How the template texts (the built-in catalogue and a shop's template
// files) read a line: words between blanks, and runs of whole numbers.
#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace waybill::linewords {

inline QStringList words(const QString& line) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return line.split(blanks, Qt::SkipEmptyParts);
}

// Words from..from+count-1 of `w` as whole numbers; false when one is not.
inline bool integers(const QStringList& w, int from, int count, std::vector<int>& out) {
  out.clear();
  if (w.size() < from + count) return false;
  for (int i = from; i < from + count; ++i) {
    bool ok = false;
    out.push_back(w[i].toInt(&ok));
    if (!ok) return false;
  }
  return true;
}

}  // namespace waybill::linewords
