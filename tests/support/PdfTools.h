// Reading PDFs back through poppler's command-line tools, for the tests of
// everything that prints.
#pragma once

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdftools {

// Runs a program and gives its output, standard output then standard error.
inline QString run(const QString& program, const QStringList& args, int* status = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120000);
  if (status) *status = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// A word of the text layer and its box in points from the page's top-left
// corner, as `pdftotext -bbox` gives them; pages count from 0.
struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
  int page;
};

inline std::vector<Word> words(const QString& pdf) {
  QString xml = run("pdftotext", {"-bbox", pdf, "-"});
  std::vector<Word> out;
  int page = -1;
  static const QRegularExpression re(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = re.globalMatch(xml); it.hasNext();) {
    auto m = it.next();
    if (m.captured(0).startsWith("<page")) {
      ++page;
      continue;
    }
    out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                   m.captured(4).toDouble(), page});
  }
  return out;
}

inline int pageCount(const QString& pdf) {
  auto m = QRegularExpression(R"re(Pages:\s+(\d+))re").match(run("pdfinfo", {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// What a barcode reader makes of each page: the pages rasterised by
// pdftoppm at 300 dpi, and the symbols zbarimg finds on one, each text
// once, in sorted order, joined by "|".
inline QStringList barcodes(const QString& pdf) {
  QTemporaryDir pages;
  run("pdftoppm", {"-r", "300", "-gray", pdf, pages.filePath("page")});
  QStringList out;
  for (const QString& page : QDir(pages.path()).entryList({"page*"}, QDir::Files, QDir::Name)) {
    QProcess zbar;  // its standard output only: it complains of a missing D-Bus on the other
    zbar.start("zbarimg", {"-q", "--raw", pages.filePath(page)});
    zbar.waitForFinished(120000);
    QStringList symbols = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    symbols.removeDuplicates();
    symbols.sort();
    out << symbols.join('|');
  }
  return out;
}

}  // namespace pdftools
