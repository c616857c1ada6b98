#include "records/recognize/Recognizer.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "records/recognize/Divisions.h"

namespace waybill {
namespace {

struct Place {
  QString name;
  QString stem;
  int level;
  int parent;
};

const std::vector<Place>& places() {
  static const std::vector<Place> all = [] {
    std::vector<Place> v;
    v.reserve(divisions::kEntryCount);
    for (int i = 0; i < divisions::kEntryCount; ++i) {
      const divisions::Entry& e = divisions::kEntries[i];
      v.push_back({QString::fromUtf8(divisions::kNames + e.name), QString::fromUtf8(divisions::kNames + e.stem),
                   e.level, e.parent});
    }
    return v;
  }();
  return all;
}

// The table makes a municipality's districts the children of one city named as the municipality.
bool isMunicipalityCity(int city) {
  const auto& p = places();
  return p[city].name == p[p[city].parent].name;
}

struct Match {
  int length = 0;
  bool bare = false;  // the stem alone, which is also a word people use as a name (杭州)
};

// How `s` from `pos` names place `p`: by its full name; for a district by its stem and another
// suffix, as the old county names are still written (双流县 for 双流区); for a province or a
// prefecture by its stem alone or with the suffix people add (恩施州, 内蒙 for 内蒙古).
Match matchAt(QStringView s, int pos, const Place& p) {
  const QStringView rest = s.mid(pos);
  if (rest.startsWith(p.name)) return {int(p.name.size()), false};
  if (p.stem == p.name || p.stem.size() < 2) return {};
  int n = p.stem.size();
  if (!rest.startsWith(p.stem)) {
    if (p.level == 0 && n == 3 && rest.startsWith(QStringView(p.stem).left(2))) return {2, true};
    return {};
  }
  const QStringView after = rest.mid(n);
  if (p.level == 2) {
    for (QStringView suffix : {u"区", u"县", u"市", u"旗"})
      if (after.startsWith(suffix)) return {n + 1, false};
    return {};
  }
  static const QStringView provinceSuffixes[] = {u"省"};
  static const QStringView citySuffixes[] = {u"地区", u"市", u"州", u"盟"};
  for (QStringView suffix : p.level == 0 ? QList<QStringView>(std::begin(provinceSuffixes), std::end(provinceSuffixes))
                                         : QList<QStringView>(std::begin(citySuffixes), std::end(citySuffixes)))
    if (after.startsWith(suffix)) return {int(n + suffix.size()), false};
  return {n, true};
}

struct Parse {
  int province = -1, city = -1, district = -1;
  int length = 0;
  int levels = 0;
  bool bare = false;
  std::vector<int> districts;  // every district the text may mean, when the text names no city
};

// The longest reading of province, prefecture and district at the start of `s`, each optional.
Parse parsePlace(QStringView s) {
  const auto& all = places();
  Parse best;
  std::vector<std::pair<int, Match>> provinces{{-1, Match{}}};
  for (int i = 0; i < int(all.size()); ++i)
    if (all[i].level == 0)
      if (Match m = matchAt(s, 0, all[i]); m.length) provinces.push_back({i, m});
  for (const auto& [prov, pm] : provinces) {
    std::vector<std::pair<int, Match>> cities{{-1, Match{}}};
    for (int i = 0; i < int(all.size()); ++i)
      if (all[i].level == 1 && (prov < 0 || all[i].parent == prov))
        if (Match m = matchAt(s, pm.length, all[i]); m.length) cities.push_back({i, m});
    if (prov >= 0 && cities.size() == 1) {
      // A municipality names its one city: 北京市朝阳区.
      for (int i = 0; i < int(all.size()); ++i)
        if (all[i].level == 1 && all[i].parent == prov && isMunicipalityCity(i)) cities[0].first = i;
    }
    for (const auto& [city, cm] : cities) {
      const int at = pm.length + cm.length;
      std::vector<int> found;
      int longest = 0;
      for (int i = 0; i < int(all.size()); ++i) {
        if (all[i].level != 2) continue;
        if (city >= 0 ? all[i].parent != city : prov >= 0 && all[all[i].parent].parent != prov) continue;
        Match m = matchAt(s, at, all[i]);
        if (!m.length || m.length < longest) continue;
        if (m.length > longest) found.clear();
        longest = m.length;
        found.push_back(i);
      }
      Parse p;
      p.province = prov;
      p.city = city;
      p.length = at + longest;
      p.levels = (pm.length > 0) + (cm.length > 0) + (longest > 0);
      p.bare = p.levels == 1 && (pm.bare || cm.bare);
      p.districts = found;
      if (!found.empty()) p.district = found.front();
      if (p.length > best.length || (p.length == best.length && p.levels > best.levels)) best = p;
    }
  }
  return best;
}

QString withoutCitySuffix(QString city) {
  city = city.trimmed();
  for (const char16_t* suffix : {u"市", u"地区", u"州", u"盟"})
    if (city.endsWith(QStringView(suffix)) && city.size() > 2) return city.chopped(QStringView(suffix).size());
  return city;
}

QString normalized(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) c = QChar(char16_t(u - 0xFEE0));
    else if (u == 0x3000) c = u' ';
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

enum class Label { None, Name, Phone, Address, Postcode };

struct Token {
  QString text;
  Label label = Label::None;
};

bool isCjk(QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; }

bool looksLikeAddress(const QString& t) {
  static const QRegularExpression re(QStringLiteral(
      "[0-9#]|[路街道巷弄号楼室栋幢层座村镇乡区县市省州旗屯组庄园苑厦城院场站馆店]|单元|公司|中心|广场|学校|大学|医院|小区|花园|公寓"));
  return re.match(t).hasMatch();
}

bool looksLikeName(const QString& t) {
  if (t.isEmpty() || t.size() > 6 || looksLikeAddress(t)) return false;
  for (QChar c : t)
    if (!isCjk(c) && !c.isLetter() && c != u'·' && c != u' ') return false;
  return true;
}

// Joins pieces of an address the way it prints: Chinese runs together, Latin words keep a space.
void appendPiece(QString& to, const QString& piece) {
  if (!to.isEmpty() && !isCjk(to.back()) && !isCjk(piece.front()) && to.back().isLetterOrNumber() &&
      piece.front().isLetterOrNumber())
    to += u' ';
  to += piece;
}

}  // namespace

QStringList recipientBlocks(const QString& paste) {
  static const QRegularExpression emptyLine(QStringLiteral("\\n[ \\t\\x{3000}]*\\n"));
  QStringList blocks;
  const QString text = QString(paste).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (const QString& block : text.split(emptyLine))
    if (!block.trimmed().isEmpty()) blocks << block.trimmed();
  return blocks;
}

RecognizedRecipient recognizeRecipient(const QString& input, const QString& senderCity) {
  RecognizedRecipient out;
  QString text = normalized(input);

  // Numbers first: once they are out, what is left between them is names and addresses, even
  // when nothing else separated them ("张三13800138000浙江省…").
  static const QRegularExpression mobile(QStringLiteral(
      "(?<![0-9])(?:\\+?86[ -]?)?(1[3-9][0-9](?:[ -]?[0-9]){8})(?: *(?:-|转|#|ext) *([0-9]{1,6}))?(?![0-9])"));
  static const QRegularExpression landline(QStringLiteral(
      "(?<![0-9])\\(?(0(?:10|2[0-9]|[3-9][0-9]{2}))\\)?[ -]?([2-9][0-9]{6,7})(?: *(?:-|转) *([0-9]{1,5}))?(?![0-9])"));
  static const QRegularExpression postcode(QStringLiteral(
      "(?:(邮编|邮政编码) *:? *)?(?<![0-9])([0-8][0-9]{5})(?![0-9])"));
  auto digitsOf = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("[^0-9]"))); };

  if (QRegularExpressionMatch m = mobile.match(text); m.hasMatch()) {
    QString value = digitsOf(m.captured(1));
    if (m.hasCaptured(2)) value += u'-' + m.captured(2);
    out.fields[QStringLiteral("手机")] = {value, true};
    text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
  }
  if (QRegularExpressionMatch m = landline.match(text); m.hasMatch()) {
    QString value = m.captured(1) + u'-' + m.captured(2);
    if (m.hasCaptured(3)) value += u'-' + m.captured(3);
    out.fields[QStringLiteral("电话")] = {value, true};
    text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
  }
  // Six digits are a postcode when labelled so or standing on their own; inside an address they
  // may be a room or a lot, and stay there.
  for (auto it = postcode.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int start = m.capturedStart(2), end = m.capturedEnd(2);
    auto apart = [&](int i) { return i < 0 || i >= text.size() || text[i].isSpace() || QStringLiteral(",;:").contains(text[i]); };
    if (!m.hasCaptured(1) && !(apart(start - 1) && apart(end))) continue;
    out.fields[QStringLiteral("邮编")] = {m.captured(2), true};
    text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
    break;
  }

  static const QRegularExpression separators(QStringLiteral("[\\s,;:、|]+"));
  static const QRegularExpression labels(QStringLiteral(
      "^(收货人姓名|收货人|收件人|联系人|姓名|名字|手机号码|手机号|手机|联系电话|电话号码|电话|联系方式|"
      "所在地区|详细地址|收货地址|收件地址|地址|所在地|邮政编码|邮编)"));
  std::vector<Token> tokens;
  Label pending = Label::None;
  for (QString piece : text.split(separators, Qt::SkipEmptyParts)) {
    Label label = Label::None;
    for (QRegularExpressionMatch m = labels.match(piece); m.hasMatch(); m = labels.match(piece)) {
      const QString word = m.captured(1);
      label = word.contains(u'人') || word.contains(QStringLiteral("名")) ? Label::Name
              : word.contains(u'址') || word.contains(QStringLiteral("地")) ? Label::Address
              : word.contains(QStringLiteral("邮"))                         ? Label::Postcode
                                                                             : Label::Phone;
      piece = piece.mid(word.size());
    }
    if (piece.isEmpty()) {
      if (label != Label::None) pending = label;
      continue;
    }
    tokens.push_back({piece, label != Label::None ? label : pending});
    pending = Label::None;
  }

  // A name glued before the address: 张三浙江省杭州市….
  for (size_t i = 0; i < tokens.size(); ++i) {
    const QString t = tokens[i].text;
    if (tokens[i].label == Label::Name || parsePlace(t).length) continue;
    for (int k = 1; k <= 4 && k < t.size() - 1; ++k) {
      if (!isCjk(t[k - 1])) break;
      const Parse p = parsePlace(QStringView(t).mid(k));
      if (p.length && !p.bare && p.levels >= 1 && looksLikeName(t.left(k))) {
        tokens[i].text = t.mid(k);
        tokens[i].label = Label::Address;
        tokens.insert(tokens.begin() + i, Token{t.left(k), Label::None});
        break;
      }
    }
  }

  // Sort the rest into the name and the address.
  int name = -1;
  bool nameSure = false;
  std::vector<int> nameCandidates, placeWords, address;
  for (int i = 0; i < int(tokens.size()); ++i) {
    const Token& t = tokens[i];
    if (t.label == Label::Name && name < 0) {
      name = i;
      nameSure = true;
      continue;
    }
    if (t.label == Label::Address) {
      address.push_back(i);
      continue;
    }
    const Parse p = parsePlace(t.text);
    if (p.length == t.text.size() && p.bare && t.text.size() <= 4) placeWords.push_back(i);
    else if (p.length || looksLikeAddress(t.text)) address.push_back(i);
    else if (looksLikeName(t.text)) nameCandidates.push_back(i);
    else address.push_back(i);
  }
  if (name < 0 && !nameCandidates.empty()) {
    name = nameCandidates.front();
    nameSure = nameCandidates.size() == 1;
    nameCandidates.erase(nameCandidates.begin());
  } else if (name < 0 && !placeWords.empty() && !address.empty()) {
    // A word that is also a place (杭州) standing alone beside a whole address is the person.
    name = placeWords.front();
    placeWords.erase(placeWords.begin());
  }
  for (int i : nameCandidates) address.push_back(i);
  for (int i : placeWords) address.push_back(i);
  std::sort(address.begin(), address.end());
  if (name >= 0) out.fields[QStringLiteral("姓名")] = {tokens[name].text, nameSure};

  if (address.empty()) return out;
  // The region first, wherever it stood: "文三路478号 浙江省杭州市西湖区".
  size_t region = 0;
  Parse regionParse;
  for (size_t k = 0; k < address.size(); ++k) {
    const Parse p = parsePlace(tokens[address[k]].text);
    if (p.length > regionParse.length || (p.length == regionParse.length && p.levels > regionParse.levels)) {
      regionParse = p;
      region = k;
    }
  }
  QString joined;
  for (size_t k = region; k < address.size(); ++k) appendPiece(joined, tokens[address[k]].text);
  for (size_t k = 0; k < region; ++k) appendPiece(joined, tokens[address[k]].text);

  Parse p = parsePlace(joined);
  if (!p.length) {
    out.fields[QStringLiteral("地址")] = {joined, false};
    return out;
  }
  const auto& all = places();
  bool guessed = false;
  if (p.city < 0 && p.district >= 0) {
    // The district alone: its city, unless several cities have one of that name.
    std::vector<int> cities;
    for (int d : p.districts)
      if (std::find(cities.begin(), cities.end(), all[d].parent) == cities.end()) cities.push_back(all[d].parent);
    int chosen = p.district;
    if (cities.size() > 1) {
      guessed = true;
      const QString sender = withoutCitySuffix(senderCity);
      for (int d : p.districts)
        if (!sender.isEmpty() && (all[all[d].parent].stem == sender || all[all[d].parent].name == sender)) {
          chosen = d;
          guessed = false;
        }
    }
    p.district = chosen;
    p.city = all[chosen].parent;
  }
  if (p.province < 0 && p.city >= 0) p.province = all[p.city].parent;

  QString full = all[p.province].name;
  if (p.city >= 0 && !isMunicipalityCity(p.city)) full += all[p.city].name;
  if (p.district >= 0) full += all[p.district].name;
  full += QStringView(joined).mid(p.length).trimmed();
  if (p.city >= 0) out.fields[QStringLiteral("城市")] = {all[p.city].stem, !guessed};
  out.fields[QStringLiteral("地址")] = {full, p.city >= 0 && !guessed};
  return out;
}

}  // namespace waybill
