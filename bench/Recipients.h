// The recipient lists the spreadsheet benchmarks read and write: realistic
// Chinese rows in the 11 columns the program exports.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The column titles in the order `recipient` returns its values, so index 4 is 地址 and index 5 is
// 手机, the two fields the duplicates benchmark alters in its repeats.
inline const std::vector<std::string> kRecipientTitles = {"姓名", "城市", "收件单位", "邮编", "地址", "手机",
                                                          "电话", "内件品名", "数量", "运单号", "备注"};

// Builds one row from `rng` alone, except the 运单号, which is `i` zero-padded to twelve digits; the
// same seed therefore always gives the same list.
inline std::vector<std::string> recipient(std::mt19937& rng, int i) {
  static const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "欧阳"};
  static const char* given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇"};
  static const char* cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "南京", "西安", "重庆"};
  static const char* roads[] = {"建国路", "人民路", "中山路", "解放路", "和平路", "长江路", "黄河路", "新华路"};
  static const char* goods[] = {"衣服", "书籍", "电子产品", "茶叶", "化妆品", "食品", "文件", "鞋子"};
  // `sizeof a / sizeof *a` counts the array's elements because `a` binds to the array itself, not
  // to a pointer.
  auto pick = [&](auto& a) { return std::string(a[rng() % (sizeof a / sizeof *a)]); };
  std::string city = pick(cities);
  char phone[16], post[8], waybill[16];
  // "13" plus nine digits gives an 11-digit mobile.
  std::snprintf(phone, sizeof phone, "13%09u", unsigned(rng() % 1000000000));
  std::snprintf(post, sizeof post, "%06u", unsigned(rng() % 1000000));
  std::snprintf(waybill, sizeof waybill, "%012d", i);
  std::string address = city + "市" + pick(roads) + std::to_string(1 + rng() % 999) + "号" +
                        std::to_string(1 + rng() % 30) + "栋" + std::to_string(101 + rng() % 2000) + "室";
  // The 电话 takes the mobile's last five digits (`phone + 6` skips "13" and four more), and 备注
  // stays empty unless `rng() % 4` is 0.
  return {pick(surnames) + pick(given), city, city + pick(roads) + "贸易有限公司", post, address, phone,
          "0571-8" + std::string(phone + 6), pick(goods), std::to_string(1 + rng() % 5), waybill,
          rng() % 4 ? "" : "请在工作日送达"};
}

}  // namespace bench
