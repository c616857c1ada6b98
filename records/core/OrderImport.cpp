/*
 * Turns an order spreadsheet from a shop platform into rows for the import table, in the columns
 * excel uses. OrderSheet::of finds the title row, then a mapping ties each import target to one or
 * more of the sheet's titles. That mapping comes from one remembered for the same set of titles,
 * or else from proposeMapping. For each row, rowOf reads and cleans the mapped cells and finished
 * completes them. importOrders feeds the rows into RecordStorage::replaceTable one per call,
 * skipping orders folded into an earlier row of their parcel group and merging each group's rows
 * through mergeParcel. sameRecipientOrders builds those groups beforehand from the same rows.
 */
#include "records/core/OrderImport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <set>

#include "records/core/Duplicates.h"
#include "records/core/RecordStorage.h"
#include "records/core/WholeFile.h"
#include "records/core/Schema.h"
#include "records/recognize/Recognizer.h"

namespace waybill {

namespace {

// The names platforms and shops give each column, the likeliest first.
struct KnownTitles {
  // The import target these names fill: one of importTargets().
  const char* target;
  // Titles tried in this order. proposeMapping takes the first one the sheet has that no earlier
  // target has claimed.
  std::vector<const char*> names;
};
// Read in order by proposeMapping, so a title listed under two targets goes to the earlier one.
// With only 联系电话 in a sheet, 手机 takes it and 电话 gets nothing.
const std::vector<KnownTitles>& knownTitles() {
  static const std::vector<KnownTitles> known = {
      {"姓名", {"姓名", "收货人姓名", "收货人", "收件人", "收件人姓名", "买家姓名", "客户姓名", "收货人名称", "联系人", "名字"}},
      {"城市", {"城市", "收货城市", "收件城市", "所在城市", "城市名称", "市"}},
      {"收件单位", {"收件单位", "收货单位", "公司", "公司名称", "单位"}},
      {"邮编", {"邮编", "邮政编码", "收货邮编", "邮码"}},
      {"地址", {"地址", "收货地址", "收件地址", "收货人地址", "详细收货地址", "地址详情", "详细地址"}},
      {"手机", {"手机", "手机号", "手机号码", "联系手机", "收货人手机", "收件人手机", "收货人手机号", "移动电话", "联系电话"}},
      {"电话", {"电话", "固话", "固定电话", "座机", "收货人电话", "联系电话"}},
      {"内件品名", {"内件品名", "宝贝标题", "商品名称", "商品标题", "宝贝名称", "品名", "货品名称", "商品"}},
      {"数量", {"数量", "宝贝总数量", "件数", "商品数量", "购买数量", "宝贝数量"}},
      {"运单号", {"运单号", "快递单号", "物流单号", "运单编号"}},
      {"备注", {"备注", "买家留言", "订单备注", "卖家备注", "留言"}},
      {kOrderNumberTarget, {"订单编号", "订单号", "主订单编号", "订单ID", "平台订单号"}},
      {kRecipientTextTarget, {"收货信息", "收件信息", "收货人信息", "收件人信息", "收货人信息（姓名电话地址）"}},
  };
  return known;
}

// The parts of an address a platform may give in columns of their own, in
// the order an address is written.
const std::vector<std::vector<const char*>>& addressParts() {
  // Each inner list is one part of an address, its names in order of preference. proposeMapping
  // takes at most one name from each part.
  static const std::vector<std::vector<const char*>> parts = {
      {"省", "省份", "所在省", "收货省份", "省/直辖市"},
      {"市", "城市", "所在市", "收货城市"},
      {"区", "区县", "县区", "所在区", "区/县", "收货区县"},
      {"街道", "镇/街道", "乡镇/街道"},
      {"详细地址", "街道地址"},
  };
  return parts;
}

// Blanks a title or value may carry around it: spaces, tabs, line breaks,
// the no-break space and the ideographic space a Chinese input method types.
bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x3000); }

// Unlike QString::trimmed, also drops the no-break and ideographic spaces isBlank counts.
QString trimmed(const QString& s) {
  qsizetype begin = 0, end = s.size();
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  return s.mid(begin, end - begin);
}

// Used where values are compared or matched, so that "杭州市 西湖区" and "杭州市西湖区" count as the same
// text.
QString withoutBlanks(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (!isBlank(c)) out.append(c);
  return out;
}

// A cell decoded from the UTF-8 text the sheet stores.
QString cellText(const xls::Sheet& cells, std::size_t row, std::size_t column) {
  const std::string_view v = cells.cell(row, column);
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

int titleIndex(const QStringList& titles, const QString& title) { return int(titles.indexOf(title)); }

QString sourceText(const QStringList& sources) { return sources.join(QLatin1Char('+')); }

// A mobile as the couriers want it: eleven digits, "+86" and blanks and
// the dashes between its groups taken out, a privacy number's extension
// kept ("13800138000-1234").
QString cleanMobile(const QString& value) {
  // Example: "+86 138-0013-8000-1234" loses its blanks and "+86", and the grouped pattern yields
  // "13800138000-1234". A value that does not match, such as a landline, comes back with only its
  // blanks and prefix removed.
  QString s = withoutBlanks(value);
  for (const char* prefix : {"+86", "0086", "(+86)", "（+86）"})
    if (s.startsWith(QString::fromUtf8(prefix))) {
      s = s.mid(QString::fromUtf8(prefix).size());
      break;
    }
  // A leading dash left after the prefix, as in "+86-13800138000", is dropped too.
  if (s.startsWith(QLatin1Char('-'))) s = s.mid(1);
  static const QRegularExpression grouped(QStringLiteral("^(1\\d{2})-?(\\d{4})-?(\\d{4})(-\\d{1,6})?$"));
  const QRegularExpressionMatch m = grouped.match(s);
  if (m.hasMatch()) return m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4);
  return s;
}

// Put before an address the recognizer reads, so that none of it is taken for a name.
constexpr const char* kAddressLabel = "地址:";

// A postcode a platform writes in brackets at the end of an address.
const QRegularExpression& postcodeAtEnd() {
  static const QRegularExpression re(QStringLiteral("[(（]\\s*(\\d{6})\\s*[)）]\\s*$"));
  return re;
}

// Where each target's values come from in this sheet: column indexes.
struct Resolved {
  // One list per entry of importTargets(), in the same order. A title the sheet lacks is skipped,
  // so a list may be empty.
  std::vector<std::vector<int>> columns;  // by importTargets()
};

// Resolves the mapping's titles to column indexes once, so that per-row reads do no title lookups.
Resolved resolve(const OrderSheet& sheet, const ImportMapping& mapping) {
  Resolved r;
  for (const QString& target : importTargets()) {
    std::vector<int> columns;
    auto it = mapping.sources.find(target);
    if (it != mapping.sources.end())
      for (const QString& title : it->second)
        if (int c = titleIndex(sheet.titles, title); c >= 0) columns.push_back(c);
    r.columns.push_back(std::move(columns));
  }
  return r;
}

// `row` counts orders from 0 under the title row. Several columns for one target are joined:
// address parts through joinAddress, recipient texts one per line, anything else with a space.
// Empty cells are left out.
std::vector<QString> rowOf(const OrderSheet& sheet, const Resolved& resolved, int row) {
  const QStringList& targets = importTargets();
  // With titleRow 2, order 0 is read from file row 3.
  const std::size_t fileRow = std::size_t(sheet.titleRow + 1 + row);
  std::vector<QString> values(std::size_t(targets.size()));
  for (qsizetype t = 0; t < targets.size(); ++t) {
    QStringList parts;
    for (int c : resolved.columns[std::size_t(t)]) {
      QString v = cleanValue(targets[t], cellText(sheet.cells, fileRow, std::size_t(c)));
      if (!v.isEmpty()) parts << v;
    }
    if (targets[t] == QStringLiteral("地址")) values[std::size_t(t)] = joinAddress(parts);
    else if (targets[t] == QString::fromUtf8(kRecipientTextTarget)) values[std::size_t(t)] = parts.join(QLatin1Char('\n'));
    else values[std::size_t(t)] = parts.join(QLatin1Char(' '));
  }
  return values;
}

// A row's values as excel takes them: a whole recipient's text split into
// the columns left empty, the postcode at the end of the address moved to
// 邮编 when the file gave none, the city read from the address when the
// file gave none (and the recognizer is sure of it), the order number put
// at the front of 备注.  Reading the city is slow and tells the duplicate
// finder nothing the address does not (`readCity` false).
std::vector<QString> finished(std::vector<QString> values, bool readCity = true) {
  const QStringList& targets = importTargets();
  // Looks a column up by name in importTargets(). The values still hold the two extra targets
  // here, so kOrderNumberTarget and kRecipientTextTarget can be found.
  auto at = [&](const char* column) -> QString& { return values[std::size_t(targets.indexOf(QString::fromUtf8(column)))]; };
  // What the recognizer reads from a whole recipient text fills only columns still empty, so a
  // mapped column always wins over it.
  if (const QString& text = at(kRecipientTextTarget); !text.isEmpty()) {
    const RecognizedRecipient r = recognizeRecipient(text);
    for (const auto& [column, field] : r.fields)
      if (QString& value = at(column.toUtf8().constData()); value.isEmpty()) value = field.value;
  }
  QString& address = at("地址");
  // Example: "文三路1号（123456）" becomes "文三路1号". The six digits go to 邮编 only when the file gave no
  // postcode of its own.
  const QRegularExpressionMatch postcode = postcodeAtEnd().match(address);
  if (postcode.hasMatch()) {
    if (at("邮编").isEmpty()) at("邮编") = postcode.captured(1);
    address = trimmed(address.left(postcode.capturedStart()));
  }
  // The label keeps the recognizer from reading the start of the address as a name. Only a city it
  // is sure of is taken.
  if (readCity && at("城市").isEmpty() && !address.isEmpty()) {
    const RecognizedRecipient r = recognizeRecipient(QString::fromUtf8(kAddressLabel) + address);
    if (auto city = r.fields.find(QStringLiteral("城市")); city != r.fields.end() && city->second.sure)
      at("城市") = city->second.value;
  }
  const QString order = at(kOrderNumberTarget);
  if (!order.isEmpty()) {
    QString& remark = at("备注");
    remark = QString::fromUtf8(kOrderNumberTag) + order + (remark.isEmpty() ? QString() : QLatin1Char(' ') + remark);
  }
  // importTargets() lists recipientColumns() first and the two extra targets last. Resizing
  // therefore drops the order number and recipient text, which have already been folded into 备注
  // and the other columns.
  values.resize(recipientColumns().size());
  return values;
}

}  // namespace

const QStringList& importTargets() {
  // Built once: excel's columns in their order, then the order number and the whole recipient
  // text.
  static const QStringList targets = [] {
    QStringList t;
    for (const std::string& c : recipientColumns()) t << QString::fromStdString(c);
    t << QString::fromUtf8(kOrderNumberTarget) << QString::fromUtf8(kRecipientTextTarget);
    return t;
  }();
  return targets;
}

bool ImportMapping::empty() const {
  // True for a mapping with no entries, and also for one whose entries all list no titles.
  return std::all_of(sources.begin(), sources.end(), [](const auto& s) { return s.second.isEmpty(); });
}

// Writes "目标=标题+标题,…" in importTargets() order, skipping empty entries. This is the form parse
// reads back and RememberedMappings stores.
QString ImportMapping::text() const {
  QStringList parts;
  for (const QString& target : importTargets()) {
    auto it = sources.find(target);
    if (it != sources.end() && !it->second.isEmpty()) parts << target + QLatin1Char('=') + sourceText(it->second);
  }
  return parts.join(QLatin1Char(','));
}

// Parts are split on ',' with empty parts skipped, and a part's sources are split on '+'. A target
// given twice keeps its last sources. Text with no parts gives an empty mapping and so the error
// below.
std::optional<ImportMapping> ImportMapping::parse(const QString& text, QString& error) {
  ImportMapping m;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    const QString target = trimmed(part.left(eq));
    // eq is -1 when there is no '=', and 0 when nothing stands before it. In either case the whole
    // part is quoted in the error.
    if (eq <= 0 || !importTargets().contains(target)) {
      error = QStringLiteral("“%1”不是导入列表的列（可用：%2）").arg(eq <= 0 ? part : target, importTargets().join(QStringLiteral("、")));
      return std::nullopt;
    }
    QStringList sources;
    for (const QString& s : part.mid(eq + 1).split(QLatin1Char('+'))) {
      const QString title = trimmed(s);
      if (title.isEmpty()) {
        error = QStringLiteral("“%1”缺少文件的列名").arg(part);
        return std::nullopt;
      }
      sources << title;
    }
    m.sources[target] = sources;
  }
  if (m.empty()) {
    error = QStringLiteral("没有给出任何列的对应");
    return std::nullopt;
  }
  return m;
}

// The title row is the one among the first ten that holds the most known titles. A tie keeps the
// earlier row. If no row holds any, titleRow stays at its default.
OrderSheet OrderSheet::of(xls::Sheet cells) {
  OrderSheet sheet;
  std::set<QString> known;
  for (const KnownTitles& k : knownTitles())
    for (const char* name : k.names) known.insert(QString::fromUtf8(name));
  for (const auto& part : addressParts())
    for (const char* name : part) known.insert(QString::fromUtf8(name));
  int best = 0;
  // Only the first ten rows are searched, since a title row normally sits near the top of the
  // sheet.
  const std::size_t look = std::min<std::size_t>(cells.rows(), 10);
  for (std::size_t r = 0; r < look; ++r) {
    int count = 0;
    for (std::size_t c = 0; c < cells.columns(); ++c) count += known.count(trimmed(cellText(cells, r, c))) ? 1 : 0;
    if (count > best) {
      best = count;
      sheet.titleRow = int(r);
    }
  }
  if (cells.rows() > 0)
    for (std::size_t c = 0; c < cells.columns(); ++c) sheet.titles << trimmed(cellText(cells, std::size_t(sheet.titleRow), c));
  // A title over several columns names each by its place ("姓名（第2列）"):
  // the mapping offers them all, and proposes none, so that the user
  // chooses the one that holds the orders rather than the first.
  for (qsizetype c = 0; c < sheet.titles.size(); ++c) {
    const QString title = sheet.titles[c];
    // Once renamed, a title is unique, so its later copies are skipped when the loop reaches them.
    // Example: 姓名, 电话, 姓名 become 姓名（第1列）, 电话, 姓名（第3列）. Neither renamed title is a known name, so
    // neither is proposed.
    if (title.isEmpty() || sheet.titles.count(title) < 2) continue;
    for (qsizetype d = c; d < sheet.titles.size(); ++d)
      if (sheet.titles[d] == title) sheet.titles[d] = QStringLiteral("%1（第%2列）").arg(title).arg(d + 1);
  }
  sheet.cells = std::move(cells);
  return sheet;
}

// A proposal the user is meant to check. Each target gets at most one title, and a title fills at
// most one target.
ImportMapping proposeMapping(const QStringList& titles) {
  ImportMapping m;
  std::set<QString> used;
  for (const KnownTitles& k : knownTitles()) {
    const QString target = QString::fromUtf8(k.target);
    for (const char* name : k.names) {
      const QString title = QString::fromUtf8(name);
      if (titles.contains(title) && !used.count(title)) {
        m.sources[target] = {title};
        used.insert(title);
        break;
      }
    }
  }
  // An address in columns of its own parts: the detail joined after the
  // province, city and district, unless one column holds it whole.
  static const QStringList whole = {QStringLiteral("地址"), QStringLiteral("收货地址"), QStringLiteral("收件地址"),
                                    QStringLiteral("收货人地址"), QStringLiteral("详细收货地址")};
  // 详细地址 is not a whole address. For a sheet with 省份, 城市, 区县 and 详细地址, the 地址 that the known
  // titles proposed is replaced with 省份+城市+区县+详细地址.
  const bool hasWhole = std::any_of(whole.begin(), whole.end(), [&](const QString& t) { return titles.contains(t); });
  if (!hasWhole) {
    QStringList parts;
    for (const auto& names : addressParts())
      for (const char* name : names)
        if (titles.contains(QString::fromUtf8(name))) {
          parts << QString::fromUtf8(name);
          break;
        }
    if (!parts.isEmpty()) m.sources[QStringLiteral("地址")] = parts;
  }
  return m;
}

bool hasImportTitles(const QStringList& titles) {
  return std::all_of(recipientColumns().begin(), recipientColumns().end(),
                     [&](const std::string& c) { return titles.contains(QString::fromStdString(c)); });
}

QString RememberedMappings::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("waybill/import-mappings.json"));
}

namespace {
// A set of titles as the file remembers it: each once, in order.
QStringList titleSet(const QStringList& titles) {
  // Blank titles and repeats are dropped and the rest sorted. The same columns in another order,
  // or a renamed duplicate aside, therefore find the same remembered mapping.
  QStringList set;
  for (const QString& t : titles)
    if (!t.isEmpty() && !set.contains(t)) set << t;
  std::sort(set.begin(), set.end());
  return set;
}

QJsonArray readRemembered(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  // A file of another version, or damaged, remembers nothing: the
  // proposal stands in for it and the next choice writes it anew.
  if (root.value(QStringLiteral("version")).toInt() != 1) return {};
  // A file that cannot be opened, or whose JSON is not an object, also yields nothing here.
  return root.value(QStringLiteral("mappings")).toArray();
}
}  // namespace

std::optional<ImportMapping> RememberedMappings::find(const QStringList& titles) const {
  // The first entry with exactly this title set decides. If its text no longer parses, nullopt
  // comes back and mappingFor falls back on the proposal.
  const QStringList key = titleSet(titles);
  for (const QJsonValue& v : readRemembered(path_)) {
    const QJsonObject o = v.toObject();
    QStringList have;
    for (const QJsonValue& t : o.value(QStringLiteral("titles")).toArray()) have << t.toString();
    if (have != key) continue;
    QString error;
    return ImportMapping::parse(o.value(QStringLiteral("mapping")).toString(), error);
  }
  return std::nullopt;
}

QString RememberedMappings::remember(const QStringList& titles, const ImportMapping& mapping) const {
  // Rewrites the whole file: entries for other title sets are kept in their order, any entry for
  // this set is dropped, and the new one is appended last.
  const QStringList key = titleSet(titles);
  QJsonArray kept;
  for (const QJsonValue& v : readRemembered(path_)) {
    QStringList have;
    for (const QJsonValue& t : v.toObject().value(QStringLiteral("titles")).toArray()) have << t.toString();
    if (have != key) kept.append(v);
  }
  QJsonObject entry;
  entry.insert(QStringLiteral("titles"), QJsonArray::fromStringList(key));
  entry.insert(QStringLiteral("mapping"), mapping.text());
  kept.append(entry);
  QJsonObject root;
  root.insert(QStringLiteral("version"), 1);
  root.insert(QStringLiteral("mappings"), kept);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  return replaceFileWhole(path_, QJsonDocument(root).toJson());
}

ImportMapping mappingFor(const QStringList& titles, const RememberedMappings& remembered) {
  // A remembered choice beats the proposal, even when the proposal would now pick other titles.
  if (auto m = remembered.find(titles)) return *m;
  return proposeMapping(titles);
}

QString cleanValue(const QString& target, const QString& value) {
  QString v = trimmed(value);
  // ="547971358919361808": a formula that keeps Excel from rounding.
  if (v.size() >= 3 && v.startsWith(QStringLiteral("=\"")) && v.endsWith(QLatin1Char('"'))) v = v.mid(2, v.size() - 3);
  // '13800138000: Excel's mark of a number kept as text.
  if (v.startsWith(QLatin1Char('\''))) v = v.mid(1);
  // Trimmed again because the formula's quotes or the apostrophe can enclose blanks.
  v = trimmed(v);
  if (target == QStringLiteral("手机")) return cleanMobile(v);
  return v;
}

QString joinAddress(const QStringList& parts) {
  QString joined, bare;  // bare: joined without its blanks, to compare with
  for (const QString& raw : parts) {
    const QString part = trimmed(raw);
    const QString partBare = withoutBlanks(part);
    if (partBare.isEmpty()) continue;
    // An empty `bare` is a prefix of every text, so the first non-blank part always starts the
    // address. A later part that begins with everything so far replaces it as the whole address.
    if (partBare.startsWith(bare)) {
      // The part repeats all that came before: it is the whole address.
      joined = part;
      bare = partBare;
      continue;
    }
    if (bare.contains(partBare)) continue;
    // The longest end of what came before that the part begins with.
    qsizetype overlap = std::min(bare.size(), partBare.size());
    while (overlap > 0 && !bare.endsWith(partBare.left(overlap))) --overlap;
    // Drop those characters from the part, blanks between them skipped.
    qsizetype cut = 0;
    // Overlap counts non-blank characters while `part` keeps its blanks, so the cut walks `part`
    // counting only non-blank characters. Example: after "浙江省杭州市", the part "杭州市西湖区" overlaps by 3
    // and adds "西湖区".
    for (qsizetype dropped = 0; cut < part.size() && dropped < overlap; ++cut)
      if (!isBlank(part[cut])) ++dropped;
    const QString rest = trimmed(part.mid(cut));
    // Two Latin letters or digits that meet, as "5" then "B", get a space between them so they
    // stay separate words. Chinese text is joined directly.
    const bool latin = !joined.isEmpty() && !rest.isEmpty() && joined.back().unicode() < 0x80 &&
                       joined.back().isLetterOrNumber() && rest.front().unicode() < 0x80 && rest.front().isLetterOrNumber();
    joined += (latin ? QStringLiteral(" ") : QString()) + rest;
    bare += withoutBlanks(rest);
  }
  return joined;
}

std::vector<QString> importedRow(const OrderSheet& sheet, const ImportMapping& mapping, int row) {
  // Resolves the mapping for this one row. Loops over many rows use resolve once, as importOrders
  // does.
  return finished(rowOf(sheet, resolve(sheet, mapping), row));
}

QString mappingProblem(const OrderSheet& sheet, const ImportMapping& mapping) {
  if (sheet.cells.rows() == 0) return QStringLiteral("文件里没有任何行");
  for (const auto& [target, sources] : mapping.sources)
    for (const QString& title : sources)
      if (!sheet.titles.contains(title))
        return QStringLiteral("文件第 %1 行的标题里没有“%2”（用于“%3”）").arg(sheet.titleRow + 1).arg(title, target);
  auto mapped = [&](const char* target) {
    auto it = mapping.sources.find(QString::fromUtf8(target));
    return it != mapping.sources.end() && !it->second.isEmpty();
  };
  // A whole recipient text can supply name and address, so 姓名 and 地址 need columns only when no
  // such text is mapped.
  if (!mapped(kRecipientTextTarget))
    for (const char* needed : {"姓名", "地址"})
      if (!mapped(needed)) return QStringLiteral("没有选择填入“%1”的列").arg(QString::fromUtf8(needed));
  return {};
}

QString roundedNumbersNote(const OrderSheet& sheet, const ImportMapping& mapping) {
  // emplace keeps the first target a column was mapped to, in importTargets() order. A column used
  // twice is therefore reported under its earlier target.
  std::map<int, QString> targetOf;  // the first target each column fills
  for (const QString& target : importTargets()) {
    auto it = mapping.sources.find(target);
    if (it == mapping.sources.end()) continue;
    for (const QString& title : it->second)
      if (int c = titleIndex(sheet.titles, title); c >= 0) targetOf.emplace(c, target);
  }
  QStringList cells;
  int count = 0;
  for (const auto& [row, column] : sheet.cells.roundedNumbers()) {
    if (int(row) <= sheet.titleRow || !targetOf.count(int(column))) continue;
    // Only the first three cells are named. A larger count adds "等 N 处" to the note instead.
    if (++count <= 3)
      cells << QStringLiteral("第 %1 行“%2”（%3）")
                   .arg(row + 1)
                   .arg(targetOf[int(column)], cellText(sheet.cells, row, column));
  }
  if (count == 0) return {};
  return QStringLiteral("%1%2的数字在文件里已被 Excel 舍入，末几位已丢失；请在平台上按文本导出，或导入后核对。")
      .arg(cells.join(QStringLiteral("、")), count > 3 ? QStringLiteral("等 %1 处").arg(count) : QString());
}

std::vector<std::vector<int>> sameRecipientOrders(const OrderSheet& sheet, const ImportMapping& mapping,
                                                  const TransferProgress& progress) {
  const Resolved resolved = resolve(sheet, mapping);
  // City reading is turned off because it is slow and the address already carries the city for
  // comparison. The rows still go through finished, so a recipient text and an address with a
  // postcode compare as they will be imported.
  return sameRecipients(
      sheet.orderCount(), [&](int row) { return recipientFields(finished(rowOf(sheet, resolved, row), false)); },
      progress);
}

std::optional<QString> importOrders(RecordStorage& storage, const OrderSheet& sheet, const ImportMapping& mapping,
                                    const TransferProgress& progress, const std::vector<std::vector<int>>& parcels) {
  if (QString problem = mappingProblem(sheet, mapping); !problem.isEmpty()) return problem;
  const Resolved resolved = resolve(sheet, mapping);
  const int total = sheet.orderCount();
  // Row indexes in `parcels` count orders from 0, as rowOf does.
  const ParcelMerge merge(total, parcels);
  if (progress) progress(0, total);
  int row = 0;
  std::vector<std::string> buffers;
  // The callback hands over one row per call and returns true, then false once the rows run out.
  // `row` lives outside the callback so that each call resumes where the last stopped.
  auto error = storage.replaceTable(QString::fromUtf8(kImportTable), [&](std::vector<std::string_view>& out) {
    for (; row < total; ++row) {
      if (progress && row % 1000 == 0) progress(row, total);
      // A folded row's order is already merged into the row that leads its group, so it writes
      // nothing of its own.
      if (merge.folded(row)) continue;
      std::vector<QString> values = rowOf(sheet, resolved, row);
      // A row with nothing in any mapped column is a gap in the sheet, not
      // an order.
      if (std::all_of(values.begin(), values.end(), [](const QString& v) { return v.isEmpty(); })) continue;
      values = finished(std::move(values));
      if (const std::vector<int>* group = merge.groupLedBy(row)) {
        std::vector<std::vector<QString>> orders;
        for (int order : *group) orders.push_back(finished(rowOf(sheet, resolved, order)));
        values = mergeParcel(orders);
      }
      feedValues(values, buffers, out);
      // The loop's own ++row does not run on return, so the row is advanced here. Without this,
      // the next call would feed the same row again.
      ++row;
      return true;
    }
    return false;
  });
  if (error) return error;
  if (progress) progress(total, total);
  return std::nullopt;
}

std::optional<QString> OrderFile::open(const QString& path, const xls::TextReading& text, OrderFile& out) {
  auto book = xls::Workbook::open(QFile::encodeName(path).toStdString(), text);
  if (!book.ok()) return QString::fromStdString(book.status().message());
  out.path = path;
  out.sheetNames.clear();
  for (const std::string& name : book->sheetNames()) out.sheetNames << QString::fromStdString(name);
  out.book = std::move(*book);
  return std::nullopt;
}

std::optional<QString> OrderFile::read(int index, OrderSheet& out) const {
  auto cells = book->readSheet(std::size_t(index));
  if (!cells.ok()) return QString::fromStdString(cells.status().message());
  out = OrderSheet::of(std::move(*cells));
  return std::nullopt;
}

std::optional<xls::Sheet> OrderFile::standardSheet() const {
  // Only an .xls workbook counts. Its sheet named kImportSheet must have every column of excel
  // titled in its first row.
  if (!book || book->format() != xls::WorkbookFormat::kXls) return std::nullopt;
  auto sheet = book->readSheet(std::string(kImportSheet));
  if (!sheet.ok() || sheet->rows() == 0) return std::nullopt;
  QStringList titles;
  for (std::size_t c = 0; c < sheet->columns(); ++c) titles << trimmed(cellText(*sheet, 0, c));
  if (!hasImportTitles(titles)) return std::nullopt;
  return std::move(*sheet);
}

QString orderNumberOf(const QString& remark) {
  const QString tag = QString::fromUtf8(kOrderNumberTag);
  if (!remark.startsWith(tag)) return {};
  // The order number runs from after the tag to the first space, or to the end when there is none.
  // For a merged parcel it is the "A,B" list that orderNumbersOf splits.
  const qsizetype end = remark.indexOf(QLatin1Char(' '), tag.size());
  return remark.mid(tag.size(), end < 0 ? -1 : end - tag.size());
}

QStringList orderNumbersOf(const QString& remark) {
  return orderNumberOf(remark).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace waybill
