/*
 * Splits a starting waybill number into the digits that count and the text around them, then
 * derives each later number by adding index times step to that run in place, keeping its width.
 * S10 numbers also get a fresh check digit. NumberPlan uses this to give every band of a job its
 * number before printing starts.
 */
#include "sheets/WaybillNumbers.h"

#include <QRegularExpression>
#include <limits>

namespace waybill {

namespace {

const QRegularExpression& s10Form() {
  static const QRegularExpression re(QStringLiteral("^[A-Z]{2}[0-9]{9}[A-Z]{2}$"));
  return re;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// `digits` plus `add`, in as many digits as it has; false when the sum
// needs more.  Done digit by digit, so that a run of any length counts.
bool addTo(QString& digits, qint64 add) {
  // Adds from the last digit leftwards, carrying into add itself: "0999" + 1 gives "1000" and
  // true, while "999" + 1 leaves a carry and returns false.
  for (qsizetype i = digits.size() - 1; i >= 0 && add > 0; --i) {
    const qint64 sum = (digits[i].unicode() - '0') + add % 10;
    add = add / 10 + sum / 10;
    digits[i] = QChar(char16_t('0' + sum % 10));
  }
  return add == 0;
}

}  // namespace

int WaybillNumbers::s10CheckDigit(const QString& serial) {
  static constexpr int kWeights[8] = {8, 6, 4, 2, 3, 5, 9, 7};
  int sum = 0;
  // Expects eight digit characters, which from checks with s10Form first. For serial 12345678 the
  // sum is 204; 204 mod 11 is 6, so the check is 5.
  for (int i = 0; i < 8; ++i) sum += (serial[i].unicode() - '0') * kWeights[i];
  const int check = 11 - sum % 11;
  return check == 10 ? 0 : check == 11 ? 5 : check;
}

std::optional<WaybillNumbers> WaybillNumbers::from(const QString& text, int step, QString& error) {
  WaybillNumbers n;
  n.first_ = text.trimmed();
  n.step_ = step;
  if (step < 1) {
    error = QStringLiteral("单号间隔必须是大于 0 的整数。");
    return std::nullopt;
  }
  if (n.first_.isEmpty()) {
    error = QStringLiteral("请填写起始单号。");
    return std::nullopt;
  }
  // Lower-case letters are taken as the form prints them, upper-case.
  if (s10Form().match(n.first_.toUpper()).hasMatch()) {
    n.first_ = n.first_.toUpper();
    n.s10_ = true;
    n.digitsAt_ = 2;
    n.digits_ = 8;
    const int check = s10CheckDigit(n.first_.mid(2, 8));
    // Character 11 (index 10) is the check digit.
    if (n.first_[10].unicode() - '0' != check) {
      QString right = n.first_;
      right[10] = QChar(char16_t('0' + check));
      error = QStringLiteral("起始单号 %1 的校验位不对：第 11 位应为 %2（%3）。").arg(n.first_).arg(check).arg(right);
      return std::nullopt;
    }
    return n;
  }
  qsizetype end = n.first_.size();
  while (end > 0 && !isDigit(n.first_[end - 1])) --end;
  qsizetype begin = end;
  while (begin > 0 && isDigit(n.first_[begin - 1])) --begin;
  if (begin == end) {
    error = QStringLiteral("起始单号 %1 中没有数字，无法顺延。").arg(n.first_);
    return std::nullopt;
  }
  n.digitsAt_ = begin;
  n.digits_ = end - begin;
  return n;
}

std::optional<QString> WaybillNumbers::at(qint64 index, QString& error) const {
  QString digits = first_.mid(digitsAt_, digits_);
  // The product is checked against qint64's limit before it is formed, and a negative index fails
  // the same way.
  const bool fits = index >= 0 && index <= std::numeric_limits<qint64>::max() / step_ && addTo(digits, index * step_);
  if (!fits) {
    error = QStringLiteral("从 %1 起按间隔 %2 数到第 %3 张时，单号的 %4 位数字不够用。请换一叠单号。")
                .arg(first_)
                .arg(step_)
                .arg(index + 1)
                .arg(digits_);
    return std::nullopt;
  }
  QString out = first_;
  out.replace(digitsAt_, digits_, digits);
  // The check digit is computed again from the new serial.
  if (s10_) out[10] = QChar(char16_t('0' + s10CheckDigit(digits)));
  return out;
}

// Numbers grow with the index, so if the last sheet has a number then every sheet before it has
// one too.
bool WaybillNumbers::covers(qint64 count, QString& error) const { return count <= 0 || at(count - 1, error).has_value(); }

std::optional<NumberPlan> NumberPlan::make(const WaybillNumbers& numbers, const std::vector<int>& bands,
                                           const std::function<bool(int band)>& keeps, QString& error) {
  NumberPlan plan(numbers);
  qint64 next = 0;
  for (int band : bands) {
    // A kept band uses up no number: with bands 1, 2 and 3 and band 2 kept, band 1 gets sheet 0's
    // number and band 3 gets sheet 1's.
    if (keeps && keeps(band)) continue;
    auto number = numbers.at(next++, error);
    if (!number) return std::nullopt;
    plan.ofBand_.emplace(band, *number);
  }
  return plan;
}

std::optional<QString> NumberPlan::of(int band) const {
  auto it = ofBand_.find(band);
  if (it == ofBand_.end()) return std::nullopt;
  return it->second;
}

QString numberAfter(const QString& last, int step) {
  QString error;
  auto numbers = WaybillNumbers::from(last, step, error);
  if (!numbers) return {};
  // Sheet 1 of a numbering that starts at last is last plus one step; a last that from refuses
  // gives an empty text.
  return numbers->at(1, error).value_or(QString());
}

}  // namespace waybill
