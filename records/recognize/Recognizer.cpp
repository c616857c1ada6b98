#include "records/recognize/Recognizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <unordered_map>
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

// The places, and the indexes that let a paste look at only the few whose name begins with the
// character it is at: a paste is parsed a dozen times over, and the table has thousands of entries.
struct Table {
  std::vector<Place> places;
  std::unordered_map<char16_t, std::vector<int>> startingWith;  // by the first character of the name
  std::vector<int> municipalityCity;  // per province, its one city when it is a municipality, else -1
  std::vector<bool> isMunicipalityCity;
};

const Table& table() {
  static const Table t = [] {
    Table t;
    t.places.reserve(divisions::kEntryCount);
    for (int i = 0; i < divisions::kEntryCount; ++i) {
      const divisions::Entry& e = divisions::kEntries[i];
      t.places.push_back({QString::fromUtf8(divisions::kNames + e.name), QString::fromUtf8(divisions::kNames + e.stem),
                          e.level, e.parent});
    }
    t.municipalityCity.assign(t.places.size(), -1);
    t.isMunicipalityCity.assign(t.places.size(), false);
    for (int i = 0; i < int(t.places.size()); ++i) {
      const Place& p = t.places[i];
      // Every way matchAt reads a place begins with the first character of its full name.
      t.startingWith[p.name.front().unicode()].push_back(i);
      // The table makes a municipality's districts the children of one city named as the municipality.
      if (p.level == 1 && p.name == t.places[p.parent].name) {
        t.isMunicipalityCity[i] = true;
        t.municipalityCity[p.parent] = i;
      }
    }
    return t;
  }();
  return t;
}

const std::vector<Place>& places() { return table().places; }

bool isMunicipalityCity(int city) { return table().isMunicipalityCity[city]; }

// The places whose name begins with the character at `pos`.
const std::vector<int>& startingAt(QStringView s, qsizetype pos) {
  static const std::vector<int> none;
  if (pos >= s.size()) return none;
  const auto& index = table().startingWith;
  const auto it = index.find(s[pos].unicode());
  return it == index.end() ? none : it->second;
}

struct Match {
  int length = 0;
  bool bare = false;     // the stem alone, which is also a word people use as a name (杭州)
  bool renamed = false;  // a district by its stem and another suffix or none: a weaker reading than its name
};

// How `s` from `pos` names place `p`: by its full name; for a district by its stem and another
// suffix, as the old county names are still written (双流县 for 双流区), or, right after its city,
// by the stem alone (湘潭岳塘); for a province or a prefecture by its stem alone or with the
// suffix people add (恩施州, 内蒙 for 内蒙古).
Match matchAt(QStringView s, int pos, const Place& p, bool afterCity = false) {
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
      if (after.startsWith(suffix)) return {n + 1, false, true};
    return afterCity ? Match{n, true, true} : Match{};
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
  int renamed = 0;
  bool bare = false;
  std::vector<int> districts;  // every district the text may mean, when the text names no city

  // The longer reading, then the one of more levels, then the one closer to the names as they are.
  bool betterThan(const Parse& o) const {
    if (length != o.length) return length > o.length;
    if (levels != o.levels) return levels > o.levels;
    return renamed < o.renamed;
  }
};

// The longest reading of province, prefecture and district at the start of `s`, each optional.
Parse parsePlace(QStringView s) {
  const auto& all = places();
  Parse best;
  std::vector<std::pair<int, Match>> provinces{{-1, Match{}}};
  for (int i : startingAt(s, 0))
    if (all[i].level == 0)
      if (Match m = matchAt(s, 0, all[i]); m.length) provinces.push_back({i, m});
  for (const auto& [prov, pm] : provinces) {
    std::vector<std::pair<int, Match>> cities{{-1, Match{}}};
    for (int i : startingAt(s, pm.length))
      if (all[i].level == 1 && (prov < 0 || all[i].parent == prov))
        if (Match m = matchAt(s, pm.length, all[i]); m.length) {
          cities.push_back({i, m});
          // The city's 市 may begin the district instead: 枣庄市中区 is 枣庄's 市中区.
          if (const Place& c = all[i]; !m.bare && m.length > c.stem.size() && c.stem.size() >= 2 &&
                                       s.mid(pm.length).startsWith(c.stem))
            cities.push_back({i, Match{int(c.stem.size()), true}});
        }
    // A municipality names its one city: 北京市朝阳区.
    if (prov >= 0 && cities.size() == 1 && table().municipalityCity[prov] >= 0)
      cities[0].first = table().municipalityCity[prov];
    for (const auto& [city, cm] : cities) {
      const int at = pm.length + cm.length;
      std::vector<int> found;
      int longest = 0;
      bool foundRenamed = false;
      for (int i : startingAt(s, at)) {
        if (all[i].level != 2) continue;
        if (city >= 0 ? all[i].parent != city : prov >= 0 && all[all[i].parent].parent != prov) continue;
        Match m = matchAt(s, at, all[i], cm.length > 0);
        if (!m.length || m.length < longest || (m.length == longest && m.renamed && !foundRenamed)) continue;
        // A district written by its name wins over one it could be by another suffix (伊宁县, not 伊宁市).
        if (m.length > longest || (foundRenamed && !m.renamed)) found.clear();
        longest = m.length;
        foundRenamed = m.renamed;
        found.push_back(i);
      }
      Parse p;
      p.province = prov;
      p.city = city;
      p.length = at + longest;
      p.levels = (pm.length > 0) + (cm.length > 0) + (longest > 0);
      p.renamed = longest > 0 && foundRenamed;
      p.bare = p.levels == 1 && (pm.bare || cm.bare);
      p.districts = found;
      if (!found.empty()) p.district = found.front();
      if (p.betterThan(best)) best = p;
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
    // Full-width digits, letters and separators read as ASCII; the parentheses stay as written,
    // since the address prints them.
    if (u >= 0xFF01 && u <= 0xFF5E && u != 0xFF08 && u != 0xFF09) c = QChar(char16_t(u - 0xFEE0));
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

bool looksLikeAddress(QStringView t) {
  static const QString marks = QStringLiteral("0123456789#路街道巷弄号楼室栋幢层座村镇乡区县市省州旗屯组庄园苑厦城院场站馆店");
  static const QStringList words = QStringLiteral("单元 公司 中心 广场 学校 大学 医院 小区 花园 公寓").split(u' ');
  return std::any_of(t.begin(), t.end(), [](QChar c) { return marks.contains(c); }) ||
         std::any_of(words.begin(), words.end(), [&](const QString& w) { return t.contains(w); });
}

bool isLatinWord(const QString& t) {
  for (QChar c : t)
    if (isCjk(c) || !c.isLetter()) return false;
  return !t.isEmpty();
}

// Chinese names are short; a Latin one or one written with a middle dot (艾尔肯·吐尔逊) runs longer.
bool looksLikeName(const QString& t) {
  const bool latin = !t.isEmpty() && !isCjk(t.front());
  const qsizetype longest = latin ? 30 : t.contains(u'·') ? 15 : 6;
  if (t.isEmpty() || t.size() > longest || looksLikeAddress(t)) return false;
  for (QChar c : t)
    if (!isCjk(c) && !c.isLetter() && c != u'·' && c != u' ' && c != u'.' && c != u'-') return false;
  return true;
}

// A name written right after the address with nothing between ("…8号502室张伟"): the end of the
// text, two to four Chinese characters after a character that ends an address, beginning with a
// surname.  Returns the length of the name, 0 when the end is no such name.
int nameGluedAtEnd(QStringView t) {
  static const QStringList compound = QStringLiteral(
      "欧阳 司马 诸葛 上官 皇甫 慕容 令狐 司徒 夏侯 尉迟 公孙 长孙 宇文 轩辕 东方 独孤 南宫 西门 端木 澹台 呼延 万俟")
                                          .split(u' ');
  static const QString single = QStringLiteral(
      "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
      "姜崔钟谭陆汪范金石廖贾夏韦付傅方白邹孟熊秦邱江尹薛闫阎段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤常"
      "温康施文牛樊葛邢安齐易乔伍庞颜倪庄聂章鲁岳翟殷詹申欧耿关兰焦俞左柳甘祝包宁尚符舒阮柯纪梅童凌毕单季裴霍涂"
      "成苗谷盛曲翁冉骆蓝路游辛靳管柴蒙鲍华喻祁蒲房滕屈饶解牟艾尤阳时穆农司卓古吉缪简车项连芦麦褚娄窦戚岑景党宫"
      "费卜冷晏席卫米柏宗瞿桂全佟应臧闵苟邬边卞姬师和仇栾隋商刁沙荣巫寇桑郎甄丛仲虞敖巩明佘池查麻苑迟邝");
  static const QString ends = QStringLiteral("号室楼层座栋幢元组村园苑厦区市店站院馆城学司处部所厂库柜场寓舍墅府湾");
  static const QString notInNames = QStringLiteral("号室楼层座栋幢单元区县市镇乡村组路街道巷弄园苑厦");
  for (int n = 4; n >= 2; --n) {
    if (t.size() <= n) continue;
    const QStringView tail = t.right(n), before = t.mid(t.size() - n - 1, 1);
    if (!std::all_of(tail.begin(), tail.end(), [](QChar c) { return isCjk(c) && !notInNames.contains(c); })) continue;
    if (isCjk(before.front()) && !ends.contains(before.front())) continue;
    const bool twoCharSurname =
        std::any_of(compound.begin(), compound.end(), [&](const QString& s) { return tail.startsWith(s); });
    if (twoCharSurname ? n >= 3 : single.contains(tail.front()) && n <= 3) return n;
  }
  return 0;
}

// Joins pieces of an address the way it prints: Chinese runs together, Latin words keep a space.
void appendPiece(QString& to, const QString& piece) {
  if (!to.isEmpty() && !isCjk(to.back()) && !isCjk(piece.front()) && to.back().isLetterOrNumber() &&
      piece.front().isLetterOrNumber())
    to += u' ';
  to += piece;
}

}  // namespace

QByteArray recipientJson(const RecognizedRecipient& recipient) {
  QJsonObject line;
  QJsonArray unsure;
  for (const auto& [column, field] : recipient.fields) {
    line[column] = field.value;
    if (!field.sure) unsure.append(column);
  }
  if (!unsure.isEmpty()) line[QStringLiteral("unsure")] = unsure;
  return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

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
      "(?<![0-9])[(（]?(0(?:10|2[0-9]|[3-9][0-9]{2}))[)）]?[ -]?([2-9][0-9]{6,7})(?: *(?:-|转) *([0-9]{1,5}))?(?![0-9])"));
  static const QRegularExpression postcode(QStringLiteral(
      "(?:(邮编|邮政编码) *:? *)?(?<![0-9])([0-8][0-9]{5})(?![0-9])"));
  static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
  auto digitsOf = [](QString s) { return s.remove(notDigit); };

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
  // Six digits are a postcode when labelled so, standing on their own, or closing the address
  // they follow ("…502室310012"); inside an address they may be a room or a lot, and stay there.
  for (auto it = postcode.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int start = m.capturedStart(2), end = m.capturedEnd(2);
    auto apart = [&](int i) {
      return i < 0 || i >= text.size() || text[i].isSpace() || QStringLiteral(",;:、").contains(text[i]);
    };
    if (!m.hasCaptured(1) && !((apart(start - 1) || isCjk(text[start - 1])) && apart(end))) continue;
    out.fields[QStringLiteral("邮编")] = {m.captured(2), true};
    text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("\n"));
    break;
  }

  // Brackets the numbers stood in ("五马街12号（邮编325000）") are left empty, and go.
  static const QRegularExpression emptyBrackets(QStringLiteral("[(（]\\s*[)）]"));
  text.replace(emptyBrackets, QStringLiteral("\n"));

  static const QRegularExpression separators(QStringLiteral("[\\s,;:、|]+"));
  static const QRegularExpression labels(QStringLiteral(
      "^(收货人姓名|收货人|收件人|联系人|姓名|名字|手机号码|手机号|手机|联系电话|电话号码|电话|联系方式|"
      "所在地区|详细地址|收货地址|收件地址|地址|所在地|邮政编码|邮编)"));
  std::vector<Token> tokens;
  Label pending = Label::None;
  bool spaceBefore = false;  // only blanks between this piece and the one before it
  static const QRegularExpression closing(QStringLiteral("[)）]"));
  auto open = [](QStringView s) { return s.count(u'(') + s.count(u'（') - s.count(u')') - s.count(u'）'); };
  for (qsizetype from = 0; from < text.size();) {
    QRegularExpressionMatch sep = separators.match(text, from);
    // Nothing inside parentheses separates: "额敏（兵地、辽阳）工业园区".
    if (sep.hasMatch() && open(QStringView(text).mid(from, sep.capturedStart() - from)) > 0)
      if (const qsizetype close = text.indexOf(closing, sep.capturedStart()); close >= 0)
        sep = separators.match(text, close);
    const qsizetype to = sep.hasMatch() ? sep.capturedStart() : text.size();
    QString piece = text.mid(from, to - from);
    const QStringView sepText = sep.hasMatch() ? QStringView(text).mid(sep.capturedStart(), sep.capturedLength()) : QStringView();
    const bool blanksAfter =
        !sepText.isEmpty() && std::all_of(sepText.begin(), sepText.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    from = sep.hasMatch() ? sep.capturedEnd() : text.size();
    const bool blanksBefore = spaceBefore;
    spaceBefore = blanksAfter;
    if (piece.isEmpty()) continue;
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
    // A Latin name keeps the space between its words: "John Smith".
    if (label == Label::None && blanksBefore && !tokens.empty() && isLatinWord(piece) &&
        isLatinWord(QString(tokens.back().text).remove(u' '))) {
      tokens.back().text += u' ' + piece;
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
    // A short name that merely begins like a place (黄山松), with nothing of an address in it.
    else if (p.bare && looksLikeName(t.text) && t.text.size() <= 4) nameCandidates.push_back(i);
    else if (p.length || looksLikeAddress(t.text)) address.push_back(i);
    else if (looksLikeName(t.text)) nameCandidates.push_back(i);
    else address.push_back(i);
  }
  if (name < 0 && !nameCandidates.empty()) {
    name = nameCandidates.front();
    nameSure = nameCandidates.size() == 1;
    nameCandidates.erase(nameCandidates.begin());
  }
  if (name < 0) {
    // The name glued to the end of the address: "…8号502室张伟".
    for (auto k = address.rbegin(); k != address.rend() && name < 0; ++k) {
      const QString t = tokens[*k].text;
      if (tokens[*k].label != Label::None && tokens[*k].label != Label::Address) continue;
      if (const int n = nameGluedAtEnd(t); n && looksLikeAddress(QStringView(t).chopped(n))) {
        tokens[*k].text.chop(n);
        tokens.push_back({t.right(n), Label::Name});
        name = int(tokens.size()) - 1;
        nameSure = true;
      }
    }
  }
  if (name < 0 && !placeWords.empty() && !address.empty()) {
    // A word that is also a place (杭州) standing alone beside a whole address is the person.
    name = placeWords.front();
    placeWords.erase(placeWords.begin());
  }
  for (int i : nameCandidates) address.push_back(i);
  for (int i : placeWords) address.push_back(i);
  std::sort(address.begin(), address.end());
  if (name >= 0) out.fields[QStringLiteral("姓名")] = {tokens[name].text, nameSure};

  if (address.empty()) return out;
  // The pieces in their order, the region first wherever it stood ("文三路478号 浙江省杭州市西湖区"),
  // so that a region written apart ("浙江 嘉兴市 桐乡市…") reads as one.
  auto joinedFrom = [&](size_t first) {
    QString joined;
    for (size_t k = first; k < address.size(); ++k) appendPiece(joined, tokens[address[k]].text);
    for (size_t k = 0; k < first; ++k) appendPiece(joined, tokens[address[k]].text);
    return joined;
  };
  QString joined = joinedFrom(0);
  Parse p = parsePlace(joined);
  for (size_t k = 1; k < address.size(); ++k) {
    if (!parsePlace(tokens[address[k]].text).length) continue;
    QString other = joinedFrom(k);
    if (Parse q = parsePlace(other); q.betterThan(p)) {
      p = std::move(q);
      joined = std::move(other);
    }
  }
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
