#include "app/CourierTemplateMenu.h"

#include <QFileInfo>

#include "templates/TemplateLibrary.h"

namespace waybill {

const std::vector<int>& courierMenuOrder() {
  static const std::vector<int> order = {1,  14, 2,  36, 3,  15, 4,  27, 34, 5,  6,  7,  8,  26, 16, 9,  18, 22,
                                         32, 10, 28, 11, 12, 13, 31, 35, 17, 19, 20, 21, 23, 24, 25, 29, 30, 33};
  return order;
}

void buildCourierTemplateMenu(QMenu* menu, PrintWindow* window, const OwnTemplateCommands& commands) {
  const Catalogue& cat = Catalogue::builtIn();
  const auto& order = courierMenuOrder();
  for (size_t i = 0; i < order.size();) {
    const WaybillTemplate& first = cat.get(window->kind(), order[i]);
    // A courier's variants stand together in the order.
    size_t end = i + 1;
    while (end < order.size() && !first.variant.isEmpty() && cat.get(window->kind(), order[end]).courier == first.courier)
      ++end;
    auto leaf = [window](QMenu* into, const QString& text, const WaybillTemplate& t) {
      QAction* a = into->addAction(text);
      a->setData(t.number);
      QObject::connect(a, &QAction::triggered, window,
                       [window, caption = t.caption, n = t.number, h = t.windowHeight] { window->open(caption, n, h); });
    };
    if (end - i == 1) {
      leaf(menu, first.caption, first);
    } else {
      QMenu* sub = menu->addMenu(first.courier + QStringLiteral("快递单模板"));
      for (size_t k = i; k < end; ++k) {
        const WaybillTemplate& t = cat.get(window->kind(), order[k]);
        leaf(sub, t.variant, t);
      }
    }
    i = end;
  }
  addOwnTemplates(menu, window, commands);
}

void addOwnTemplates(QMenu* menu, PrintWindow* window, const OwnTemplateCommands& commands) {
  QMenu* own = menu->addMenu(QStringLiteral("自定义模板"));
  own->setObjectName(QStringLiteral("OwnTemplates"));
  fillOwnTemplates(own, window, commands);
}

void fillOwnTemplates(QMenu* own, PrintWindow* window, const OwnTemplateCommands& commands) {
  // The actions go with the menu's contents; the menu itself stays, so
  // whoever holds it (the courier menu) keeps a live submenu.  They are
  // deleted later, as this may run while one of them is being triggered
  // ("新建模板…" opens the designer, whose "保存" gets here), and leave the
  // menu at once, so that none is found in it any more.
  for (QAction* a : own->actions()) {
    own->removeAction(a);
    if (a->parent() == own) {
      a->setParent(nullptr);
      a->deleteLater();
    }
  }
  const TemplateLibrary& library = TemplateLibrary::instance();
  const auto& files = library.userFiles();
  for (size_t k = 0; k < files.size(); ++k) {
    if (files[k].loaded) {
      const WaybillTemplate& t = library.get(window->kind(), library.userNumber(k));
      QAction* a = own->addAction(t.caption);
      a->setData(t.number);
      QObject::connect(a, &QAction::triggered, window,
                       [window, caption = t.caption, n = t.number, h = t.windowHeight] { window->open(caption, n, h); });
    } else {
      // A damaged file is named with its reason and cannot be opened.
      QAction* a = own->addAction(QStringLiteral("%1（已损坏：%2）")
                                      .arg(QFileInfo(files[k].path).completeBaseName(), files[k].problem));
      a->setEnabled(false);
    }
  }
  if (files.empty()) own->addAction(QStringLiteral("（还没有自定义模板）"))->setEnabled(false);
  if (!commands.newTemplate && !commands.manage) return;
  own->addSeparator();
  if (commands.newTemplate) {
    QAction* a = own->addAction(QStringLiteral("新建模板…"));
    a->setObjectName(QStringLiteral("NewTemplate"));
    QObject::connect(a, &QAction::triggered, own, [f = commands.newTemplate] { f(); });
  }
  if (commands.manage) {
    QAction* a = own->addAction(QStringLiteral("管理模板…"));
    a->setObjectName(QStringLiteral("ManageTemplates"));
    QObject::connect(a, &QAction::triggered, own, [f = commands.manage] { f(); });
  }
}

}  // namespace waybill
