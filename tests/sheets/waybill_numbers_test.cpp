// The numbering of a batch's sheets: how each kind of first number counts,
// the S10 check digit, and the numbers that are refused.
#include <gtest/gtest.h>

#include "sheets/WaybillNumbers.h"

using namespace waybill;

namespace {

struct Counted {
  const char* first;
  int step;
  qint64 sheet;  // from 0
  const char* number;
};

struct Refused {
  const char* first;
  int step;
  const char* says;  // text the message contains
};

}  // namespace

TEST(WaybillNumbers, EachSheetGetsItsNumber) {
  const Counted cases[] = {
      // Letters and leading zeros stay; the digits count.
      {"YT0012345", 1, 0, "YT0012345"},
      {"YT0012345", 1, 1, "YT0012346"},
      {"000999", 1, 1, "001000"},
      {"000999", 1, 0, "000999"},
      {"9", 1, 0, "9"},
      {"SF1000", 5, 3, "SF1015"},
      // The last run of digits counts; what stands around it stays.
      {"JD-2024-0098-A", 1, 2, "JD-2024-0100-A"},
      {"  773001  ", 1, 1, "773002"},
      // Longer than any machine integer: counted digit by digit.
      {"12345678901234567890123", 1, 7, "12345678901234567890130"},
      // S10 numbers: the serial counts, each gets its check digit.
      {"EA123456785CN", 1, 0, "EA123456785CN"},
      {"EA123456785CN", 1, 1, "EA123456799CN"},
      {"EA123456785CN", 1, 2, "EA123456808CN"},
      {"EA123456785CN", 1, 3, "EA123456811CN"},
      {"EA123456785CN", 1, 4, "EA123456825CN"},
      {"EA123456785CN", 2, 2, "EA123456825CN"},
      {"ea123456785cn", 1, 1, "EA123456799CN"},
      {"RR123456785GB", 8, 1, "RR123456860GB"},  // 11 - sum mod 11 is 10: 0
      {"EA123456785CN", 11, 1, "EA123456895CN"},  // 11 - sum mod 11 is 11: 5
      {"EE999999987CN", 1, 1, "EE999999995CN"},
      {"EE000000005CN", 1, 1, "EE000000014CN"},
      // Thirteen characters of another form count as any number.
      {"E1234567890CN", 1, 1, "E1234567891CN"},
  };
  for (const Counted& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " +" + std::to_string(c.sheet) + "x" + std::to_string(c.step));
    QString error;
    auto numbers = WaybillNumbers::from(QString::fromUtf8(c.first), c.step, error);
    ASSERT_TRUE(numbers) << error.toStdString();
    auto number = numbers->at(c.sheet, error);
    ASSERT_TRUE(number) << error.toStdString();
    EXPECT_EQ(number->toStdString(), c.number);
    // Every S10 number made passes its own check: counting on from it
    // gives the same numbers.
    if (numbers->s10()) {
      auto again = WaybillNumbers::from(*number, c.step, error);
      ASSERT_TRUE(again) << error.toStdString();
      EXPECT_EQ(again->at(1, error), numbers->at(c.sheet + 1, error));
    }
  }
}

TEST(WaybillNumbers, ThoseThatCannotCountAreRefusedWithTheReason) {
  const Refused cases[] = {
      {"EA123456784CN", 1, "第 11 位应为 5（EA123456785CN）"},
      {"EA123456800CN", 1, "第 11 位应为 8（EA123456808CN）"},
      {"顺丰", 1, "没有数字"},
      {"", 1, "请填写起始单号"},
      {"YT0012345", 0, "大于 0"},
      {"YT0012345", -3, "大于 0"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.first);
    QString error;
    EXPECT_FALSE(WaybillNumbers::from(QString::fromUtf8(c.first), c.step, error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
  }
}

TEST(WaybillNumbers, ARunOfDigitsNeverWrapsPastItsWidth) {
  const Counted cases[] = {
      // The last number there is, then the one that would need a digit more.
      {"YT9999998", 1, 1, "YT9999999"},
      {"YT9999998", 1, 2, nullptr},
      {"99", 1, 1, nullptr},
      {"0090", 5, 2, "0100"},
      {"0090", 5, 1981, "9995"},
      {"0090", 5, 1982, nullptr},
      {"EE999999987CN", 1, 1, "EE999999995CN"},
      {"EE999999987CN", 1, 2, nullptr},
  };
  for (const Counted& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " +" + std::to_string(c.sheet));
    QString error;
    auto numbers = WaybillNumbers::from(QString::fromUtf8(c.first), c.step, error);
    ASSERT_TRUE(numbers) << error.toStdString();
    auto number = numbers->at(c.sheet, error);
    if (c.number) {
      ASSERT_TRUE(number) << error.toStdString();
      EXPECT_EQ(number->toStdString(), c.number);
      EXPECT_TRUE(numbers->covers(c.sheet + 1, error));
    } else {
      EXPECT_FALSE(number) << number->toStdString();
      EXPECT_TRUE(error.contains(QStringLiteral("不够用"))) << error.toStdString();
      EXPECT_TRUE(error.contains(QString::number(c.sheet + 1))) << error.toStdString();
      EXPECT_FALSE(numbers->covers(c.sheet + 1, error));
    }
  }
}
