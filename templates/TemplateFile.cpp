/*
 * Reads and writes the template file format line by line. parseTemplateFile checks each keyed line
 * as it comes, then checks the whole template (required keys, boxes and label inside the band)
 * before returning anything. templateFileText writes the same keys back in a fixed order so its
 * text parses again. readTemplateFile turns a file on disk into an entry holding either the
 * template, with its picture path made absolute, or the reason it failed, and readTemplateFolder
 * does this for each *.wbt file in name order.
 */
#include "templates/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "records/core/Schema.h"
#include "templates/LineWords.h"

namespace waybill {

using linewords::integers;
using linewords::words;

namespace {

// Applied both to a file's size on disk and to the length of the text parsed.
constexpr qint64 kMaxFileBytes = 256 * 1024;
constexpr int kMaxSlots = 200;
constexpr double kMinPage = 100, kMaxPage = 10000;  // 0.1 mm: 1 cm to 1 m
constexpr int kMaxBand = 4000;                       // px
constexpr int kMaxFontPixels = 200;

bool columnOf(Role role, const QString& column) {
  // A column is valid only if the role's table schema lists it. The QString is converted so it can
  // be compared with the schema's std::string names.
  const auto& columns = role == Role::kSender ? senderColumns() : recipientColumns();
  return std::find(columns.begin(), columns.end(), column.toStdString()) != columns.end();
}

// "W x H" as two numbers.
bool pair(const QStringList& w, double& a, double& b) {
  // Needs exactly key, number, "x", number. "page 2300 x 1270" gives 2300 and 1270, while "page
  // 2300x1270" is two words and fails. Infinite and NaN values are refused.
  if (w.size() != 4 || w[2] != QStringLiteral("x")) return false;
  bool ok1 = false, ok2 = false;
  a = w[1].toDouble(&ok1);
  b = w[3].toDouble(&ok2);
  return ok1 && ok2 && std::isfinite(a) && std::isfinite(b);
}

// Up to 10 significant digits without trailing zeros, so 2300 writes as "2300" and 1270.5 as
// "1270.5".
QString number(double v) { return QString::number(v, 'g', 10); }

}  // namespace

std::optional<WaybillTemplate> parseTemplateFile(const QString& text, QString& error) {
  WaybillTemplate t;
  bool sawHeader = false, sawPage = false, sawBand = false, sawLabel = false, notBold = false;
  int lineNo = 0;
  // Each failure names the line it was found on. lineNo is reset to 0 after the loop, so failures
  // of the whole template carry no line.
  auto fail = [&](const QString& why) {
    error = lineNo > 0 ? QStringLiteral("第 %1 行：%2").arg(lineNo).arg(why) : why;
    return std::nullopt;
  };
  if (text.size() > kMaxFileBytes) return fail(QStringLiteral("文件比一个模板能有的大"));
  for (const QString& raw : text.split('\n')) {
    ++lineNo;
    // Everything after the first '#' is dropped, so no value can hold a '#'.
    const QString line = raw.section('#', 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QStringList w = words(line);
    // w has at least one word here, because the line is trimmed and not empty.
    const QString key = w[0];
    // rest keeps inner spaces, so a caption or courier may hold several words.
    const QString rest = line.mid(key.size()).trimmed();
    // The first non-blank line must be the header, and every other key is read only after it.
    if (!sawHeader) {
      if (key != QStringLiteral("waybill-template")) return fail(QStringLiteral("不是快递单模板文件"));
      bool ok = false;
      // Exactly one word must follow the key. The key alone, or with extra words, gives version 0
      // and fails.
      const int version = w.size() == 2 ? w[1].toInt(&ok) : 0;
      if (!ok || version < 1) return fail(QStringLiteral("格式版本写得不对"));
      if (version > kTemplateFormatVersion)
        return fail(QStringLiteral("由较新版本的本软件制作（格式第 %1 版，本软件只认得第 %2 版）").arg(version).arg(kTemplateFormatVersion));
      sawHeader = true;
      continue;
    }
    std::vector<int> v;
    double a = 0, b = 0;
    // A key given twice keeps its last value, except slot, which adds a slot each time.
    if (key == QStringLiteral("caption")) {
      t.caption = rest;
    } else if (key == QStringLiteral("courier")) {
      t.courier = rest;
    } else if (key == QStringLiteral("page")) {
      if (!pair(w, a, b) || a < kMinPage || a > kMaxPage || b < kMinPage || b > kMaxPage)
        return fail(QStringLiteral("page 应写 宽 x 长（0.1 毫米），在 %1 到 %2 之间").arg(kMinPage).arg(kMaxPage));
      t.pageWidth = a;
      t.pageLength = b;
      sawPage = true;
    } else if (key == QStringLiteral("band")) {
      // Both values must be whole numbers from 1 to kMaxBand. "band 480 x 869" sets height 480 and
      // width 869, in that order.
      if (!pair(w, a, b) || a != std::floor(a) || b != std::floor(b) || a < 1 || b < 1 || a > kMaxBand || b > kMaxBand)
        return fail(QStringLiteral("band 应写 高 x 宽（整像素），不超过 %1").arg(kMaxBand));
      t.bandHeight = int(a);
      t.bandWidth = int(b);
      sawBand = true;
    } else if (key == QStringLiteral("picture")) {
      // Two words means the name has no blank. With no '/' or '\' and not "." or "..", the name
      // can only be a file beside the template.
      if (w.size() != 2 || rest.contains('/') || rest.contains('\\') || rest == QStringLiteral("..") ||
          rest == QStringLiteral("."))
        return fail(QStringLiteral("picture 只能写模板旁的文件名，不带文件夹"));
      t.pictureFile = rest;
    } else if (key == QStringLiteral("label")) {
      if (w.size() != 3 || !integers(w, 1, 2, v)) return fail(QStringLiteral("label 应写 左 上（像素）"));
      t.label = QPoint(v[0], v[1]);
      sawLabel = true;
    } else if (key == QStringLiteral("print-not-bold")) {
      if (w.size() != 1) return fail(QStringLiteral("print-not-bold 后面不跟内容"));
      notBold = true;
    } else if (key == QStringLiteral("slot")) {
      // Seven words without a font height, eight with one. For example, "slot S col 120 100 97 22"
      // is seven.
      if (w.size() != 7 && w.size() != 8) return fail(QStringLiteral("slot 应写 S|R 列名 左 上 宽 高 [字高]"));
      // Counted before adding, so the 201st slot fails.
      if (int(t.fieldSlots.size()) >= kMaxSlots) return fail(QStringLiteral("栏目多于 %1 个").arg(kMaxSlots));
      FieldSlot s;
      if (w[1] != QStringLiteral("S") && w[1] != QStringLiteral("R")) return fail(QStringLiteral("栏目的一方只能是 S（寄件）或 R（收件）"));
      s.role = w[1] == QStringLiteral("S") ? Role::kSender : Role::kRecipient;
      s.column = w[2];
      if (!columnOf(s.role, s.column))
        return fail(QStringLiteral("表 %1 没有列“%2”").arg(QString::fromUtf8(s.role == Role::kSender ? kSenderTable
                                                                                                    : kRecipientTable),
                                                               s.column));
      // Width and height must be at least 1. Left and top may be any integers here, because the
      // band check after the loop catches boxes outside.
      if (!integers(w, 3, 4, v) || v[2] < 1 || v[3] < 1) return fail(QStringLiteral("栏目的位置或大小写得不对"));
      s.box = QRect(v[0], v[1], v[2], v[3]);
      if (w.size() == 8) {
        bool ok = false;
        s.fontPixels = w[7].toInt(&ok);
        if (!ok || s.fontPixels < 1 || s.fontPixels > kMaxFontPixels) return fail(QStringLiteral("字高写得不对"));
      }
      // Slots are numbered from 1 in file order, and the band check's error reports this number.
      s.index = int(t.fieldSlots.size()) + 1;
      t.fieldSlots.push_back(s);
    } else {
      return fail(QStringLiteral("不认识的关键字“%1”").arg(key));
    }
  }
  lineNo = 0;
  if (!sawHeader) return fail(QStringLiteral("不是快递单模板文件"));
  if (t.caption.isEmpty()) return fail(QStringLiteral("模板没有名称"));
  if (!sawPage || !sawBand) return fail(QStringLiteral("模板没有纸张或版面大小"));
  if (t.fieldSlots.empty()) return fail(QStringLiteral("模板没有栏目"));
  // The band starts at 0,0, and a box must lie wholly inside it. For example, with a band 869
  // wide, a box at left 800 and width 97 ends at 896 and fails.
  const QRect band(0, 0, t.bandWidth, t.bandHeight);
  for (const FieldSlot& s : t.fieldSlots)
    if (!band.contains(s.box)) return fail(QStringLiteral("第 %1 个栏目超出了版面").arg(s.index));
  // Checked only when a label line was given. Otherwise t.label keeps its default.
  if (sawLabel && !band.contains(QRect(t.label, kBrandingSize)))
    return fail(QStringLiteral("标志文字超出了版面"));
  // Applied after every slot is read, so print-not-bold may come before or after the slot lines.
  if (notBold)
    for (FieldSlot& s : t.fieldSlots) s.bold = false;
  // The picture covers the whole band.
  t.pictureBox = band;
  return t;
}

QString templateFileText(const WaybillTemplate& t) {
  QStringList lines;
  lines << QStringLiteral("waybill-template %1").arg(kTemplateFormatVersion);
  // Keys are padded so the values line up. The parser splits at any run of blanks, so the padding
  // reads back the same.
  lines << QStringLiteral("caption  ") + t.caption;
  if (!t.courier.isEmpty()) lines << QStringLiteral("courier  ") + t.courier;
  lines << QStringLiteral("page     %1 x %2").arg(number(t.pageWidth), number(t.pageLength));
  lines << QStringLiteral("band     %1 x %2").arg(t.bandHeight).arg(t.bandWidth);
  // Only the bare name is written, because readTemplateFile may have made the path absolute.
  if (!t.pictureFile.isEmpty()) lines << QStringLiteral("picture  ") + QFileInfo(t.pictureFile).fileName();
  // Always written, so a template read without a label line gains one holding its default
  // position.
  lines << QStringLiteral("label    %1 %2").arg(t.label.x()).arg(t.label.y());
  // Boldness is taken from the first slot alone, because the format has one flag for all slots.
  if (!t.fieldSlots.empty() && !t.fieldSlots.front().bold) lines << QStringLiteral("print-not-bold");
  for (const FieldSlot& s : t.fieldSlots) {
    QString line = QStringLiteral("slot     %1 %2 %3 %4 %5 %6")
                       .arg(s.role == Role::kSender ? QStringLiteral("S") : QStringLiteral("R"), s.column)
                       .arg(s.box.left())
                       .arg(s.box.top())
                       .arg(s.box.width())
                       .arg(s.box.height());
    // Written only when not 15, the height a slot line without one stands for.
    if (s.fontPixels != 15) line += QStringLiteral(" %1").arg(s.fontPixels);
    lines << line;
  }
  // Ends with a newline, whose empty last piece the parser skips.
  return lines.join('\n') + '\n';
}

TemplateFileEntry readTemplateFile(const QString& path) {
  TemplateFileEntry e;
  const QFileInfo info(path);
  e.path = info.absoluteFilePath();
  QFile f(e.path);
  if (info.size() > kMaxFileBytes) {
    e.problem = QStringLiteral("文件比一个模板能有的大");
  } else if (!f.open(QIODevice::ReadOnly)) {
    e.problem = f.errorString();
  } else {
    // Reads at most one byte over the limit, which bounds the read even if the file grew after the
    // size check.
    const QByteArray bytes = f.read(kMaxFileBytes + 1);
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 bytes are replaced when decoded, so re-encoding the text no longer gives the
    // same bytes.
    if (text.toUtf8() != bytes) {
      e.problem = QStringLiteral("the file is not UTF-8 text");
    } else {
      e.loaded = parseTemplateFile(text, e.problem);
      // Made absolute against the template's own folder, so callers can open the picture without
      // knowing where the template lies.
      if (e.loaded && !e.loaded->pictureFile.isEmpty())
        e.loaded->pictureFile = info.absoluteDir().absoluteFilePath(e.loaded->pictureFile);
    }
  }
  return e;
}

std::vector<TemplateFileEntry> readTemplateFolder(const QString& folder) {
  std::vector<TemplateFileEntry> entries;
  const QDir dir(folder);
  // Only readable *.wbt files, sorted by name. TemplateLibrary numbers its user templates in this
  // order.
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.wbt")}, QDir::Files | QDir::Readable, QDir::Name))
    entries.push_back(readTemplateFile(info.absoluteFilePath()));
  return entries;
}

}  // namespace waybill
