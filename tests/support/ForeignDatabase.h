// data.mdb files as another program leaves them: the program's three
// tables with our column names, but with an index, a counter key, extra
// columns and columns of other types, which our engine does not write.
//
// Made with the engine's own writer; an index is then added to a table's
// definition by copying the index definition of a table Access made
// (tests/fixtures/jet/V2000_test.mdb, V2000_with-password.mdb) and
// pointing it at our column and at an empty index page of its own.  Only
// readers look at such a file (our engine, mdbtools, mdb-reader); none of
// them walks the index pages, and Access would rebuild them on compacting.
#pragma once

#include <string>

namespace testfiles {

// The first kind: everything ours but an index on inr's 姓名 (copied from
// V2000_test.mdb's index "B") and text columns of 255 characters in inr,
// as Access makes them.  Three rows in inr, one in outr, none in excel.
// `accessFixtures` is tests/fixtures/jet.  Empty on success, else why not.
std::string makeIndexedRecipients(const std::string& path, const std::string& accessFixtures);

// The second kind: inr with a counter key "编号" (its primary key copied
// from V2000_with-password.mdb) before our columns and extra columns
// 生日 (date), 积分 (long), 会员 (yes/no), 余额 (currency), 照片 (OLE); 数量
// a number (double); outr without 签名, with a date column 登记日期; excel
// as ours; a fourth table 客户等级 that is not the program's.  Rows as
// documented in the source.
std::string makeKeyedWithExtras(const std::string& path, const std::string& accessFixtures);

}  // namespace testfiles
