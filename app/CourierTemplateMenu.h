// CourierTemplateMenu: the 36 waybill templates as a menu of 23 couriers,
// six of them with a submenu of variants (模板一 ...), then the shop's own.  Choosing a template
// opens its print window on it: caption, page, height, centred, modal.
#pragma once

#include <QMenu>
#include <functional>

#include "printing/PrintWindow.h"

namespace waybill {

// The template numbers in menu order.
const std::vector<int>& courierMenuOrder();

// What the last two entries of "自定义模板" do: "新建模板…" opens the
// designer, "管理模板…" the manager.  Without them the entries are left out.
struct OwnTemplateCommands {
  std::function<void()> newTemplate;
  std::function<void()> manage;
};

// Fills `menu` with the courier entries, each opening `window`, and at the
// end the submenu "自定义模板" of the shop's own templates.
void buildCourierTemplateMenu(QMenu* menu, PrintWindow* window, const OwnTemplateCommands& commands = {});
// That submenu (objectName OwnTemplates): each of the shop's templates in
// file-name order, opening `window` on it; a damaged file named with the
// reason, not to be chosen; then a separator, "新建模板…" and "管理模板…".
void addOwnTemplates(QMenu* menu, PrintWindow* window, const OwnTemplateCommands& commands = {});
// Fills that submenu again from the library, as it reads the folder now.
void fillOwnTemplates(QMenu* own, PrintWindow* window, const OwnTemplateCommands& commands);

}  // namespace waybill
