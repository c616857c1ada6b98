// The waybill numbers of a batch printed onto a numbered stack of forms:
// from the number on the first form in the tray and a step K, the number of
// the n-th sheet.  No widgets: the batch windows and `waybill print` count
// the same way.
//
// The rule:
// - A number of the UPU S10 form, as EMS uses it (two letters, an
//   eight-digit serial, a check digit, two letters: EA123456785CN), counts
//   its serial by K and gets each number's check digit computed: weights
//   8 6 4 2 3 5 9 7 over the serial, check = 11 - sum mod 11, where 10
//   becomes 0 and 11 becomes 5.  A first number whose check digit is wrong
//   is refused, with the right one in the message.
// - Any other number counts its last run of digits by K; the letters and
//   other characters around it and its leading zeros stay (YT0012345,
//   YT0012346; 000999, 001000).
// - A run of digits that would need more digits than it has is an error,
//   never a wrap to zero: the forms of the stack carry no such number.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace waybill {

class WaybillNumbers {
 public:
  // The numbering from `first` (spaces around it ignored) by `step`.
  // Nothing, and `error` says why in the user's words, for a text without
  // digits, an S10 number with a wrong check digit or a step below 1.
  static std::optional<WaybillNumbers> from(const QString& first, int step, QString& error);

  // The number of sheet `n` (0: the first).  Nothing, and `error` says
  // why, when its digits would overflow their width.
  std::optional<QString> at(qint64 n, QString& error) const;
  // Whether the first `count` sheets all have a number; `error` says which
  // one has none.  A batch asks this before it prints its first sheet.
  bool covers(qint64 count, QString& error) const;

  const QString& first() const { return first_; }
  int step() const { return step_; }
  bool s10() const { return s10_; }

  // The S10 check digit of an eight-digit serial.
  static int s10CheckDigit(const QString& serial);

 private:
  WaybillNumbers() = default;
  QString first_;
  int step_ = 1;
  bool s10_ = false;
  qsizetype digitsAt_ = 0;  // where the counted digits begin
  qsizetype digits_ = 0;    // how many there are
};

// Which number each sheet of one job prints: the bands in the order they
// print take the numbers one after the other, except the bands whose row
// keeps the number it has (the user chose to keep them), which take none.
class NumberPlan {
 public:
  // Nothing, and `error` says why, when the numbers run out before the
  // last band: the job is refused before its first sheet.
  static std::optional<NumberPlan> make(const WaybillNumbers& numbers, const std::vector<int>& bands,
                                        const std::function<bool(int band)>& keeps, QString& error);
  // The new number of `band`; nothing for a band that keeps its own.
  std::optional<QString> of(int band) const;
  int count() const { return int(ofBand_.size()); }
  const WaybillNumbers& numbers() const { return numbers_; }

 private:
  explicit NumberPlan(WaybillNumbers numbers) : numbers_(std::move(numbers)) {}
  WaybillNumbers numbers_;
  std::unordered_map<int, QString> ofBand_;
};

// The number after `last` in steps of `step` (the first form left in the
// tray once `last` printed); empty when there is none.
QString numberAfter(const QString& last, int step);

}  // namespace waybill
