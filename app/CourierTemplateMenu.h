// CourierTemplateMenu: the 36 waybill templates as a menu of 23 couriers,
// six of them with a submenu of variants (模板一 ...), then the shop's own.  Choosing a template
// opens its print window on it: caption, page, height, centred, modal.
#pragma once

#include <QMenu>

#include "printing/PrintWindow.h"

namespace waybill {

// The template numbers in menu order.
const std::vector<int>& courierMenuOrder();

// Fills `menu` with the courier entries, each opening `window`, and at the
// end the submenu "自定义模板" of the shop's own templates.
void buildCourierTemplateMenu(QMenu* menu, PrintWindow* window);
// That submenu: each of the shop's templates in file-name order, opening
// `window` on it; a damaged file named with the reason, not to be chosen.
void addOwnTemplates(QMenu* menu, PrintWindow* window);

}  // namespace waybill
