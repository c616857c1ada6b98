#include "records/core/Duplicates.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <numeric>

#include "records/core/OrderImport.h"
#include "records/core/Schema.h"
#include "records/recognize/Divisions.h"

namespace waybill {

namespace {

int columnOf(const char* name) {
  const auto& columns = recipientColumns();
  return int(std::find(columns.begin(), columns.end(), std::string(name)) - columns.begin());
}

QString at(const std::vector<QString>& row, int column) {
  return column < int(row.size()) ? row[size_t(column)] : QString();
}

// A value written alike however it was typed: full-width forms made plain
// (ＡＢ１２ is AB12, the ideographic space a space), blanks, punctuation and
// symbols dropped, Latin letters in lower case.
QString plain(const QString& value) {
  // ASCII and the common ideographs are their own compatibility forms: most
  // values need no normalising, which is the slow part.
  const bool stable = std::all_of(value.begin(), value.end(), [](QChar c) {
    return c.unicode() < 0x80 || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
  });
  const QString n = stable ? value : value.normalized(QString::NormalizationForm_KC);
  QString out;
  out.reserve(n.size());
  for (QChar c : n)
    if (!c.isSpace() && !c.isPunct() && !c.isSymbol()) out.append(c.toLower());
  return out;
}

// The provinces and prefectures of the place table, by full name and by
// stem, to read the front of an address.
struct Places {
  QHash<QString, std::vector<int>> provinces, prefectures;
  // By first character, the lengths of the names and stems that begin with
  // it, the longest first: what is worth looking up at a place.
  QHash<QChar, std::vector<int>> lengths;
  std::vector<QString> stems;        // by entry
  std::vector<int> municipalityCity;  // by entry: a province's city of its own name, or -1

  Places() {
    using namespace divisions;
    stems.resize(size_t(kEntryCount));
    municipalityCity.assign(size_t(kEntryCount), -1);
    for (int i = 0; i < kEntryCount; ++i) {
      const Entry& e = kEntries[i];
      if (e.level > 1) continue;
      const QString name = QString::fromUtf8(kNames + e.name);
      stems[size_t(i)] = QString::fromUtf8(kNames + e.stem);
      auto& table = e.level == 0 ? provinces : prefectures;
      for (const QString& key : {name, stems[size_t(i)]})
        if (key.size() >= 2) {
          auto& entries = table[key];
          if (std::find(entries.begin(), entries.end(), i) == entries.end()) entries.push_back(i);
          auto& l = lengths[key[0]];
          if (std::find(l.begin(), l.end(), int(key.size())) == l.end()) l.push_back(int(key.size()));
        }
      if (e.level == 1 && e.parent >= 0 && stems[size_t(i)] == stems[size_t(e.parent)]) municipalityCity[size_t(e.parent)] = i;
    }
    for (auto& l : lengths) std::sort(l.begin(), l.end(), std::greater<>());
  }

  // The entry of `table` whose name or stem `s` begins with at `pos`, the
  // longest first, among the children of `parent` when it is not -1; its
  // length in `length`.  A stem followed by a district's suffix is that
  // district's name, no prefecture (朝阳区 in 北京 is not 朝阳市).
  int match(const QHash<QString, std::vector<int>>& table, const QString& s, qsizetype pos, int parent,
            qsizetype& length) const {
    if (pos >= s.size()) return -1;
    const auto candidates = lengths.constFind(s[pos]);
    if (candidates == lengths.constEnd()) return -1;
    for (const int l : *candidates) {
      if (l > s.size() - pos) continue;
      auto it = table.constFind(s.mid(pos, l));
      if (it == table.constEnd()) continue;
      const bool beforeSuffix = pos + l < s.size() && QStringLiteral("区县旗").contains(s[pos + l]);
      for (int i : *it) {
        if (parent >= 0 && divisions::kEntries[i].parent != parent) continue;
        if (beforeSuffix && stems[size_t(i)] == it.key()) continue;
        length = l;
        return i;
      }
    }
    return -1;
  }
};

const Places& places() {
  static const Places p;
  return p;
}

}  // namespace

RecipientFields recipientFields(const std::vector<QString>& row) {
  static const int name = columnOf("姓名"), city = columnOf("城市"), address = columnOf("地址"), mobile = columnOf("手机");
  return {at(row, name), at(row, city), at(row, address), at(row, mobile)};
}

QString mobileKey(const QString& mobile) {
  QString digits;
  for (QChar c : mobile.normalized(QString::NormalizationForm_KC))
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  if (digits.startsWith(QStringLiteral("0086"))) digits.remove(0, 4);
  else if (digits.startsWith(QStringLiteral("86")) && digits.size() >= 13 && digits[2] == QLatin1Char('1')) digits.remove(0, 2);
  if (digits.size() < 7) return {};
  // A mobile's eleven digits, then a privacy number's extension.
  if (digits.size() > 11 && digits[0] == QLatin1Char('1')) return digits.left(11) + QLatin1Char('-') + digits.mid(11);
  return digits;
}

QString nameKey(const QString& name) { return plain(name); }

QString addressKey(const QString& address, const QString& city) {
  const QString s = plain(address);
  if (s.isEmpty()) return {};
  const Places& p = places();
  qsizetype pos = 0, length = 0;
  const int province = p.match(p.provinces, s, pos, -1, length);
  if (province >= 0) pos += length;
  int prefecture = p.match(p.prefectures, s, pos, province, length);
  if (prefecture >= 0) pos += length;
  else if (province >= 0) prefecture = p.municipalityCity[size_t(province)];
  // An address without its city: the 城市 column names it.
  if (prefecture < 0 && !city.isEmpty()) {
    const QString c = plain(city);
    prefecture = p.match(p.prefectures, c, 0, province, length);
    if (prefecture >= 0 && length != c.size()) prefecture = -1;
  }
  return (prefecture >= 0 ? p.stems[size_t(prefecture)] : QString()) + s.mid(pos);
}

std::vector<std::vector<int>> sameRecipients(int count, const std::function<RecipientFields(int)>& fields,
                                             const TransferProgress& progress) {
  std::vector<int> parent(size_t(std::max(count, 0)));
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int r) {
    while (parent[size_t(r)] != r) r = parent[size_t(r)] = parent[size_t(parent[size_t(r)])];
    return r;
  };
  auto unite = [&](int a, int b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
  };
  QHash<QString, int> byMobile, byNameAndAddress;
  byMobile.reserve(count);
  byNameAndAddress.reserve(count);
  auto meet = [&](QHash<QString, int>& seen, const QString& key, int row) {
    auto it = seen.constFind(key);
    if (it == seen.constEnd()) seen.insert(key, row);
    else unite(row, *it);
  };
  for (int r = 0; r < count; ++r) {
    if (progress && r % 1024 == 0) progress(r, count);
    const RecipientFields f = fields(r);
    if (QString m = mobileKey(f.mobile); !m.isEmpty()) meet(byMobile, m, r);
    const QString n = nameKey(f.name);
    if (n.isEmpty()) continue;
    if (QString a = addressKey(f.address, f.city); !a.isEmpty()) meet(byNameAndAddress, n + QChar(0x1F) + a, r);
  }
  if (progress) progress(count, count);
  // Each root is its group's first row, so the groups come in the order of
  // their first rows.
  std::vector<int> slot(parent.size(), -1);
  std::vector<std::vector<int>> all;
  for (int r = 0; r < count; ++r) {
    const int root = find(r);
    if (slot[size_t(root)] < 0) {
      slot[size_t(root)] = int(all.size());
      all.emplace_back();
    }
    all[size_t(slot[size_t(root)])].push_back(r);
  }
  std::vector<std::vector<int>> groups;
  for (auto& g : all)
    if (g.size() > 1) groups.push_back(std::move(g));
  return groups;
}

int proposedKeep(const std::vector<std::vector<QString>>& rows) {
  int best = 0, bestFilled = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int filled = int(std::count_if(rows[i].begin(), rows[i].end(), [](const QString& v) { return !v.trimmed().isEmpty(); }));
    if (filled > bestFilled) {
      best = int(i);
      bestFilled = filled;
    }
  }
  return best;
}

std::vector<QString> mergeParcel(const std::vector<std::vector<QString>>& orders) {
  static const int quantity = columnOf("数量"), items = columnOf("内件品名"), remark = columnOf("备注");
  const int columns = int(recipientColumns().size());
  std::vector<QString> parcel(static_cast<size_t>(columns));
  if (orders.empty()) return parcel;
  for (int c = 0; c < columns; ++c) {
    if (c == quantity || c == items || c == remark) continue;
    for (const auto& order : orders)
      if (QString v = at(order, c); !v.trimmed().isEmpty()) {
        parcel[size_t(c)] = v;
        break;
      }
  }

  double sum = 0;
  bool counted = false;
  QStringList uncounted;
  for (const auto& order : orders) {
    const QString q = at(order, quantity).normalized(QString::NormalizationForm_KC).trimmed();
    bool number = false;
    const double n = q.isEmpty() ? 1 : q.toDouble(&number);
    if (q.isEmpty() || number) {
      sum += n;
      counted = true;
    } else {
      uncounted << q;
    }
  }
  QStringList quantities;
  if (counted) quantities << QString::number(sum, 'g', 15);
  parcel[size_t(quantity)] = (quantities + uncounted).join(QLatin1Char('+'));

  QStringList names;
  for (const auto& order : orders)
    if (QString v = at(order, items).trimmed(); !v.isEmpty() && !names.contains(v)) names << v;
  parcel[size_t(items)] = names.join(QStringLiteral("、"));

  // The order numbers stay together at the front, where the shipping file
  // reads them; the remarks follow.
  QStringList numbers, remarks;
  const QString tag = QString::fromUtf8(kOrderNumberTag);
  for (const auto& order : orders) {
    QString v = at(order, remark).trimmed();
    const QString number = orderNumberOf(v);
    if (v.startsWith(tag)) v = v.mid(tag.size() + number.size()).trimmed();
    for (const QString& n : number.split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (!numbers.contains(n)) numbers << n;
    if (!v.isEmpty() && !remarks.contains(v)) remarks << v;
  }
  QString joined = remarks.join(QStringLiteral("；"));
  if (!numbers.isEmpty()) joined = tag + numbers.join(QLatin1Char(',')) + (joined.isEmpty() ? QString() : QLatin1Char(' ') + joined);
  parcel[size_t(remark)] = joined;
  return parcel;
}

ParcelMerge::ParcelMerge(int count, const std::vector<std::vector<int>>& groups)
    : groups_(groups), lead_(size_t(std::max(count, 0)), -1) {
  for (size_t g = 0; g < groups_.size(); ++g)
    for (size_t i = 0; i < groups_[g].size(); ++i) {
      const int row = groups_[g][i];
      if (row >= 0 && row < count) lead_[size_t(row)] = i == 0 ? int(g) : -2;
    }
}

}  // namespace waybill
