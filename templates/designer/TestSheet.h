// "测试打印": a template's boxes drawn as outlines on plain paper, each
// with its column's name in the box's font, and the branding label, at
// exactly the places the real print puts them.  Held against the pre-printed
// form on a window, it shows whether the boxes sit where they should before
// a form is spent.  It goes through the report engine as every print does.
#pragma once

#include <QString>
#include <memory>

#include "platform/report/Report.h"
#include "templates/WaybillTemplate.h"

namespace waybill {

// The sample text of a slot: "寄：姓名" for a sender's, "收：地址" for a
// recipient's.
QString sampleText(const FieldSlot& s);

// The test sheet of `t`, one page of its paper.
std::unique_ptr<report::Report> testSheetReport(const WaybillTemplate& t);

}  // namespace waybill
