/*
 * Keeps one correction per printer and template in a text file that is read whole on every lookup
 * and rewritten whole on every change. readFile turns the header and lines into a map keyed by
 * printer name and template key, and it drops every unsound line. change edits that map and writes
 * it back through fileText and replaceFileWhole. Values are rounded to their steps both when read
 * and before being saved. Both lookups and changes resolve an empty printer name to the default
 * printer.
 */
#include "sheets/PrinterCorrection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "templates/OwnTemplateFiles.h"
#include "templates/TemplateLibrary.h"

namespace waybill {

namespace {

constexpr char kHeader[] = "waybill-printer-corrections";
constexpr int kVersion = 1;
constexpr char kOwnPrefix[] = "own:";

// By printer, then template key.
using Table = std::map<std::pair<QString, QString>, report::PaperCorrection>;

// The file's corrections, and whether its header names a later version.
struct ReadFile {
  Table table;
  bool newer = false;  // a later program's file: read as none, never written over
};

// `v` on a grid of 1 / `steps` a unit, as the nearest double to the
// decimal that is written (1.003, not 1003 x 0.001); -0 is written as 0.
double onStep(double v, double steps) { return std::round(v * steps) / steps + 0.0; }

// The key of a template in the file; nothing for a number that is none.
std::optional<QString> templateKey(int number) {
  // Built-in templates are keyed by their decimal number: template 9 is "9".
  if (number >= 0 && number <= 36) return QString::number(number);
  const TemplateLibrary& library = TemplateLibrary::instance();
  // A shop's own template is keyed by "own:" and its file name, not its number, so the key still
  // holds when the numbers shift.
  for (size_t k = 0; k < library.userFiles().size(); ++k)
    if (library.userNumber(k) == number && number >= kFirstUserTemplate)
      return QString::fromLatin1(kOwnPrefix) + QFileInfo(library.userFiles()[k].path).fileName();
  return std::nullopt;
}

bool isTemplateKey(const QString& key) {
  // An "own:" key needs at least one character after the prefix; the sizeof counts the terminating
  // null, hence the minus one.
  if (key.startsWith(QLatin1String(kOwnPrefix))) return key.size() > int(sizeof(kOwnPrefix) - 1);
  if (key.isEmpty() || key.size() > 2) return false;
  for (QChar c : key)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  // Leading zeros are rejected: "09" reads as 9, which prints as "9", not "09".
  return key.toInt() <= 36 && key == QString::number(key.toInt());
}

QString resolvedPrinter(const QString& printer) {
  return printer.isEmpty() ? QPrinterInfo::defaultPrinterName() : printer;
}

std::optional<double> number(const QByteArray& field) {
  bool ok = false;
  const double v = field.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// One line of the file, or nothing for a line that is not a sound one.
std::optional<std::pair<Table::key_type, report::PaperCorrection>> parseLine(const QByteArray& line) {
  const QList<QByteArray> f = line.split('\t');
  // Exactly six tab-separated fields, so a trailing tab makes the line unsound.
  if (f.size() != 6) return std::nullopt;
  const QString printer = QString::fromUtf8(QByteArray::fromPercentEncoding(f[0]));
  const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(f[1]));
  if (printer.isEmpty() || !isTemplateKey(key)) return std::nullopt;
  std::optional<double> v[4];
  for (int i = 0; i < 4; ++i)
    if (!(v[i] = number(f[i + 2]))) return std::nullopt;
  // Rounding comes before validation, so a shift of 20.04 mm becomes 20.0 and passes, while 20.06
  // becomes 20.1 and fails.
  const report::PaperCorrection c = roundedCorrection({*v[0], *v[1], *v[2], *v[3]});
  if (!isValidCorrection(c)) return std::nullopt;
  return std::pair{Table::key_type{printer, key}, c};
}

// What the file holds; a missing file holds nothing.  Never opens anything
// but a regular file (a pipe put there would block the read).
ReadFile readFile(const QString& path) {
  ReadFile out;
  const QFileInfo info(path);
  // The size and kind are checked before opening, so a pipe or a device is never opened.
  if (!info.exists() || !info.isFile() || info.size() > kMaxCorrectionFileBytes) return out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  // One byte past the limit is read, so a file that grew after the size check is still refused.
  const QByteArray text = file.read(kMaxCorrectionFileBytes + 1);
  if (text.size() > kMaxCorrectionFileBytes) return out;
  QList<QByteArray> lines = text.split('\n');
  const QList<QByteArray> header = lines.front().trimmed().split(' ');
  if (header.size() != 2 || header[0] != kHeader) return out;
  bool ok = false;
  const int version = header[1].toInt(&ok);
  // A file of an older or unreadable version is read as empty but not as newer, so a save replaces
  // it.
  if (!ok || version < kVersion) return out;
  if (version > kVersion) {
    out.newer = true;
    return out;
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    // Lines ending in CR LF are accepted.
    if (line.endsWith('\r')) line.chop(1);
    // A later line for the same printer and template overwrites the earlier one.
    if (auto entry = parseLine(line)) out.table[entry->first] = entry->second;
  }
  return out;
}

QByteArray fileText(const Table& table) {
  // The map writes lines sorted by printer, then key. Shifts are written with one decimal and
  // scales with three, matching their steps.
  QByteArray out = QByteArray(kHeader) + ' ' + QByteArray::number(kVersion) + '\n';
  for (const auto& [key, c] : table) {
    out += key.first.toUtf8().toPercentEncoding() + '\t' + key.second.toUtf8().toPercentEncoding() + '\t' +
           QByteArray::number(c.dxMm, 'f', 1) + '\t' + QByteArray::number(c.dyMm, 'f', 1) + '\t' +
           QByteArray::number(c.scaleX, 'f', 3) + '\t' + QByteArray::number(c.scaleY, 'f', 3) + '\n';
  }
  return out;
}

// Sets (or, for none, removes) the line of the printer and template.
QString change(const QString& printer, int templateNumber, const report::PaperCorrection& c) {
  const QString name = resolvedPrinter(printer);
  if (name.isEmpty()) return QStringLiteral("no default printer is set up");
  const std::optional<QString> key = templateKey(templateNumber);
  if (!key) return QStringLiteral("there is no template %1 to correct").arg(templateNumber);
  if (!isValidCorrection(c))
    return QStringLiteral("a printer's correction must lie within ±%1 mm and %2 to %3")
        .arg(kMaxCorrectionShiftMm)
        .arg(kMinCorrectionScale, 0, 'f', 3)
        .arg(kMaxCorrectionScale, 0, 'f', 3);
  const QString path = printerCorrectionsPath();
  ReadFile file = readFile(path);
  // A newer program's file is never written over.
  if (file.newer) return QStringLiteral("%1 was written by a newer version of the program").arg(path);
  const report::PaperCorrection rounded = roundedCorrection(c);
  // A correction that is none once rounded removes its line instead of being stored.
  if (rounded.isNone())
    file.table.erase({name, *key});
  else
    file.table[{name, *key}] = rounded;
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder %1").arg(folder);
  // Only the sound lines that readFile kept are written back.
  return replaceFileWhole(path, fileText(file.table));
}

}  // namespace

QString printerCorrectionsPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("waybill/printer-corrections.txt"));
}

bool isValidCorrection(const report::PaperCorrection& c) {
  // Checked after rounding, so the same value passes here as passes when it is read back from the
  // file.
  const report::PaperCorrection r = roundedCorrection(c);
  auto shift = [](double v) { return std::isfinite(v) && std::abs(v) <= kMaxCorrectionShiftMm; };
  auto scale = [](double v) { return std::isfinite(v) && v >= kMinCorrectionScale && v <= kMaxCorrectionScale; };
  return shift(r.dxMm) && shift(r.dyMm) && scale(r.scaleX) && scale(r.scaleY);
}

report::PaperCorrection roundedCorrection(const report::PaperCorrection& c) {
  // Shifts go to 0.1 mm and scales to 0.001: 1.46 becomes 1.5 and 1.0034 becomes 1.003.
  return {onStep(c.dxMm, 10), onStep(c.dyMm, 10), onStep(c.scaleX, 1000), onStep(c.scaleY, 1000)};
}

report::PaperCorrection savedCorrection(const QString& printer, int templateNumber) {
  const QString name = resolvedPrinter(printer);
  const std::optional<QString> key = templateKey(templateNumber);
  if (name.isEmpty() || !key) return {};
  // The file is read on every call; a missing file, an unsound line or a newer file gives no
  // correction.
  const ReadFile file = readFile(printerCorrectionsPath());
  auto it = file.table.find({name, *key});
  return it == file.table.end() ? report::PaperCorrection{} : it->second;
}

QString saveCorrection(const QString& printer, int templateNumber, const report::PaperCorrection& c) {
  return change(printer, templateNumber, c);
}

// Removing passes the empty correction, which change erases rather than stores.
QString removeCorrection(const QString& printer, int templateNumber) { return change(printer, templateNumber, {}); }

QString correctionSummary(const report::PaperCorrection& c) {
  if (c.isNone()) return QStringLiteral("打印机校正：无");
  return QStringLiteral("打印机校正：右移 %1 mm，下移 %2 mm，缩放 %3 × %4")
      .arg(c.dxMm, 0, 'f', 1)
      .arg(c.dyMm, 0, 'f', 1)
      .arg(c.scaleX, 0, 'f', 3)
      .arg(c.scaleY, 0, 'f', 3);
}

}  // namespace waybill
