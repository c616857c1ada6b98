// take_screenshots DATA.mdb OUTDIR: pictures of the windows for the README,
// drawn by the real windows over the given database: the main window, and
// the single print window on templates 1 and 18, the preview of template 1,
// the import page, the single thermal label window, the designer of the
// shop's own templates, the "自定义模板" submenu and the manager; the
// calibration sheet of template 1 as it prints, rasterised from its PDF by
// poppler's pdftoppm; and the print journal "打印记录".  The shop's
// templates and the journal are made in temporary folders, never in the
// user's.
#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/ConnectionDialog.h"
#include "app/MainUnit.h"
#include "records/jetfile/JetBackend.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "platform/ui/Locations.h"
#include "platform/ui/Look.h"
#include "sheets/CalibrationSheet.h"
#include "printing/journal/JournalWindow.h"
#include "platform/xls/writer.h"
#include "records/core/Duplicates.h"
#include "records/core/Schema.h"
#include "records/pages/DuplicatesDialog.h"
#include "records/pages/ImportSettings.h"
#include "records/pages/RecipientPage.h"
#include "templates/TemplateLibrary.h"
#include "templates/designer/TemplateDesigner.h"
#include "templates/designer/TemplateManager.h"

namespace {

// The designer as a shop uses it: the drawn form of template 1 taken as the
// picture, marked for calibration, the boxes of template 1 on it, one
// selected; saved, and a second template beside it.
bool shootDesigner(waybill::TMainForm& main, ui::ScriptedDialogs& dialogs, const QDir& out) {
  auto* d = new waybill::TemplateDesigner(waybill::TemplateLibrary::instance().folder(), dialogs, &main);
  d->startFrom(1);
  dialogs.fileNames = {QDir(ui::locations::shippedFilesFolder()).filePath(QStringLiteral("forms/template-1.jpg"))};
  if (!d->choosePicture()) return false;
  d->findChild<QLineEdit*>(QStringLiteral("CaptionEdit"))->setText(QStringLiteral("EMS（本店）"));
  d->show();
  d->findChild<QPushButton*>(QStringLiteral("MarkButton"))->click();
  d->pressAt(d->pictureTransform().map(QPointF(120, 100)));
  d->pressAt(d->pictureTransform().map(QPointF(560, 100)));
  d->select(4);
  QApplication::processEvents();
  if (!d->grab().save(out.filePath(QStringLiteral("template-designer.png")))) return false;
  if (!d->save()) return false;
  delete d;
  waybill::TemplateDesigner second(waybill::TemplateLibrary::instance().folder(), dialogs, &main);
  second.startFrom(16);
  second.findChild<QLineEdit*>(QStringLiteral("CaptionEdit"))->setText(QStringLiteral("顺丰（仓库）"));
  if (!second.save()) return false;
  // And a file of a newer program, which the menus and the manager name
  // with the reason it cannot be opened.
  QFile newer(QDir(waybill::TemplateLibrary::instance().folder()).filePath(QStringLiteral("新版.wbt")));
  if (!newer.open(QIODevice::WriteOnly) || newer.write("waybill-template 2\n") < 0) return false;
  newer.close();
  main.reloadOwnTemplates();
  return true;
}

// The first courier menu open on its "自定义模板" submenu, both in one picture.
bool shootOwnMenu(waybill::TMainForm& main, const QDir& out) {
  QMenu* menu = main.menu("PopupMenu1");
  QMenu* own = menu->findChild<QMenu*>(QStringLiteral("OwnTemplates"));
  menu->popup(main.mapToGlobal(QPoint(154, 145)));
  QApplication::processEvents();
  const QRect entry = menu->actionGeometry(own->menuAction());
  own->popup(menu->mapToGlobal(QPoint(menu->width() - 4, entry.top())));
  QApplication::processEvents();
  const QRect both = menu->geometry().united(own->geometry());
  QImage picture(both.size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.drawPixmap(menu->geometry().topLeft() - both.topLeft(), menu->grab());
  p.drawPixmap(own->geometry().topLeft() - both.topLeft(), own->grab());
  p.end();
  own->hide();
  menu->hide();
  return picture.save(out.filePath(QStringLiteral("own-templates-menu.png")));
}

bool shootManager(waybill::TMainForm& main, ui::ScriptedDialogs& dialogs, const QDir& out) {
  waybill::TemplateManager manager(waybill::TemplateLibrary::instance().folder(), dialogs, &main);
  manager.show();
  QApplication::processEvents();
  return manager.grab().save(out.filePath(QStringLiteral("template-manager.png")));
}

// "打印记录" over a journal of a morning's work: a batch of 顺丰 forms the
// printer stopped part-way, labels, and an EMS form kept as a PDF; the
// sheets not printed chosen for "重新打印".
bool shootJournal(waybill::TMainForm& main, ui::ScriptedDialogs& dialogs, const QDir& out) {
  QTemporaryDir folder;
  QString error;
  auto journal = waybill::PrintJournal::open(folder.filePath(QStringLiteral("print-journal.sqlite")), error);
  if (!journal) return false;
  auto sheet = [](const char* name, const char* mobile, const char* waybillNo, const char* address) {
    waybill::JournalPage p;
    p.table = QStringLiteral("inr");
    p.name = QString::fromUtf8(name);
    p.mobile = QString::fromUtf8(mobile);
    p.waybillNo = QString::fromUtf8(waybillNo);
    p.address = QString::fromUtf8(address);
    p.recipient = {{QStringLiteral("姓名"), p.name}, {QStringLiteral("手机"), p.mobile},
                   {QStringLiteral("运单号"), p.waybillNo}, {QStringLiteral("地址"), p.address}};
    return p;
  };
  auto job = [&](const waybill::JournalJob& where, const std::vector<waybill::JournalPage>& pages,
                 const char* result) {
    const qint64 id = journal->beginJob(where);
    for (size_t i = 0; i < pages.size(); ++i) journal->addPage(id, int(i + 1), pages[i]);
    journal->endJob(id, 0, QString::fromLatin1(result));
    return id;
  };
  job({QStringLiteral("TDdForm"), 1, QStringLiteral("/home/shop/文档/EMS-刘洋.pdf"), false},
      {sheet("刘洋", "13912345678", "EA123456789CN", "江苏省南京市鼓楼区中山北路 88 号")}, waybill::kJobCompleted);
  job({QStringLiteral("TPrdForm"), 0, QStringLiteral("Xprinter-XP-420B"), true},
      {sheet("陈静", "13600001111", "SF1402238891", "广东省深圳市南山区科技园南区 6 栋"),
       sheet("赵磊", "18800002222", "SF1402238892", "北京市朝阳区建国路 93 号万达广场 B 座")},
      waybill::kJobCompleted);
  const qint64 batch = job({QStringLiteral("TPdForm"), 9, QStringLiteral("HP-LaserJet-1020"), true},
                           {sheet("王芳", "13800138000", "SF1402239001", "浙江省杭州市西湖区文三路 478 号"),
                            sheet("李娜", "13700137000", "SF1402239002", "上海市浦东新区张杨路 500 号"),
                            sheet("张伟", "13500135000", "SF1402239003", "四川省成都市武侯区人民南路四段 1 号"),
                            sheet("周敏", "15900159000", "SF1402239004", "湖北省武汉市洪山区珞喻路 1037 号")},
                           waybill::kJobAborted);
  journal->updateResult(batch, QString::fromLatin1(waybill::kJobAborted), 2);
  waybill::JournalWindow window([&] { return journal.get(); }, dialogs, {}, &main);
  window.runModal = [](QDialog* d) { d->show(); };
  window.open();
  window.table()->selectRow(0);
  window.table()->selectionModel()->select(window.model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::processEvents();
  return window.grab().save(out.filePath(QStringLiteral("print-journal.png")));
}

// The calibration sheet of template 1, for the default printer, at 100 dpi.
bool shootCalibrationSheet(waybill::PrintWindow& w, const QDir& out) {
  QTemporaryDir scratch;
  const QString pdf = scratch.filePath(QStringLiteral("sheet.pdf"));
  const waybill::WaybillTemplate& t = w.templateOf(1);
  QString printer = QPrinterInfo::defaultPrinterName();
  if (printer.isEmpty()) printer = QStringLiteral("默认打印机");
  if (!report::writePdf(*waybill::calibrationSheet(waybill::waybillPage(t), printer, t.caption), pdf).isEmpty())
    return false;
  const QString stem = out.filePath(QStringLiteral("calibration-sheet"));
  const QStringList args = {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, stem};
  return QProcess::execute(QStringLiteral("pdftoppm"), args) == 0;
}

}  // namespace

// "导入设置" over a morning's Taobao export: a caption above the titles,
// the order numbers kept as ="…", mobiles behind +86, postcodes after the
// addresses.
bool shootImportSettings(waybill::TMainForm& main, const QDir& out) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("淘宝订单导出.xls"));
  const std::vector<std::vector<std::string>> rows = {
      {"淘宝订单导出 2026-12-12"},
      {"订单编号", "买家会员名", "收货人姓名", "联系手机 ", "收货地址", "宝贝标题", "宝贝总数量", "买家留言", "订单状态"},
      {"=\"547971358919361808\"", "tb_zhangwei", "张伟", "'+86 138 0013 8000", "浙江省 杭州市 西湖区 文三路478号(310012)",
       "明前龙井 250g", "2", "周末也可以送", "买家已付款"},
      {"=\"547971358919361809\"", "lina_sh", "李娜", "13912345678-1234", "上海市 浦东新区 世纪大道100号(200120)",
       "帆布包", "1", "", "买家已付款"},
      {"=\"547971358919361810\"", "wangfang88", "王芳", "'+86 137 0013 7000", "广东省 广州市 天河区 体育西路1号(510620)",
       "保温杯 500ml", "3", "送人的，不要放发票", "买家已付款"},
      {"=\"547971358919361811\"", "chen_gang", "陈刚", "13600136000", "四川省 成都市 武侯区 人民南路四段9号(610041)",
       "明前龙井 250g", "1", "", "买家已付款"},
      {"=\"547971358919361812\"", "liu_yang", "刘洋", "13500135000-0927", "湖北省 武汉市 洪山区 珞喻路1037号(430074)",
       "手账本", "5", "", "买家已付款"},
  };
  if (!xls::writeSheet(path.toStdString(), "订单", rows).ok()) return false;
  waybill::OrderFile orders;
  if (waybill::OrderFile::open(path, {}, orders)) return false;
  waybill::RememberedMappings none(folder.filePath(QStringLiteral("mappings.json")));
  waybill::ImportSettings settings(std::move(orders), none, &main);
  settings.show();
  QApplication::processEvents();
  return settings.grab().save(out.filePath(QStringLiteral("import-settings.png")));
}

// "智能识别" on the recipient page, after a chat message was pasted and
// recognised: the boxes filled, the city a guess between the four cities
// that have a 鼓楼区, marked for the user to check.
bool shootRecognize(waybill::TMainForm& main, const QDir& out) {
  waybill::RecipientPage* page = main.recipientPage();
  page->showAction();
  auto* paste = page->findChild<QPlainTextEdit*>(QStringLiteral("recognizeEdit"));
  paste->setPlainText(QStringLiteral("收货人: 陈静  手机号码: 139-1234-5678\n所在地区: 鼓楼区  详细地址: 中山北路200号3栋1单元502"));
  page->recognizePaste();
  QApplication::processEvents();
  const bool saved = main.grab().save(out.filePath(QStringLiteral("recipient-recognize.png")));
  page->showAction();
  paste->clear();
  return saved;
}

// "查找重复" over a small list in which two customers came twice, once
// written differently.
bool shootDuplicates(waybill::TMainForm& main, const QDir& out) {
  const std::vector<std::vector<QString>> rows = {
      {"张伟", "杭州", "", "310012", "浙江省杭州市西湖区文三路478号", "13800138000", "", "茶叶", "2", "", ""},
      {"李娜", "上海", "", "", "上海市浦东新区世纪大道100号", "13912345678-1234", "", "帆布包", "1", "", ""},
      {"张伟", "", "", "", "杭州 西湖区 文三路478号", "+86 138 0013 8000", "", "茶叶", "1", "", ""},
      {"王芳", "广州", "", "510620", "广东省广州市天河区体育西路1号", "13700137000", "", "保温杯", "3", "", ""},
      {"李娜", "上海", "", "200120", "上海浦东新区世纪大道100号", "13912345678-1234", "", "", "1", "", "周末送"},
  };
  std::vector<waybill::DuplicatesDialog::Group> groups;
  for (std::vector<int> group : waybill::sameRecipients(int(rows.size()), [&](int r) { return waybill::recipientFields(rows[size_t(r)]); })) {
    std::vector<std::vector<QString>> values;
    for (int r : group) values.push_back(rows[size_t(r)]);
    groups.push_back({std::move(group), waybill::proposedKeep(values)});
  }
  QStringList columns;
  for (const std::string& c : waybill::recipientColumns()) columns << QString::fromStdString(c);
  waybill::DuplicatesDialog dialog(columns, std::move(groups), [&](int r) { return rows[size_t(r)]; }, &main);
  dialog.show();
  QApplication::processEvents();
  return dialog.grab().save(out.filePath(QStringLiteral("duplicates.png")));
}

// "数据库连接", filled in for a shop's server as its README section shows.
bool shootConnection(QWidget& main, ui::Dialogs& dialogs, const QDir& out) {
  waybill::DatabaseChoice shop;
  shop.server = true;
  shop.host = QStringLiteral("192.168.1.10");
  shop.database = QStringLiteral("waybill");
  shop.user = QStringLiteral("waybill_shop");
  waybill::ConnectionDialog dialog(shop, dialogs, &main);
  dialog.show();
  QApplication::processEvents();
  return dialog.grab().save(out.filePath(QStringLiteral("database-connection.png")));
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  report::installFontSubstitutions();
  // As the program looks: its face for menus and dialogs, Qt's texts in Chinese.
  ui::installProgramLook();
  if (argc != 3) return 2;
  ui::ScriptedDialogs dialogs;
  QTemporaryDir ownTemplates;
  waybill::TemplateLibrary::instance().load(ownTemplates.path());
  QString error;
  auto store = waybill::openDatabaseFile(QString::fromLocal8Bit(argv[1]), error);
  if (!store) return 1;
  waybill::Environment env;
  env.programPath = QCoreApplication::applicationFilePath();
  waybill::TMainForm main(*store, dialogs, env);
  main.show();
  QApplication::processEvents();
  QDir out(QString::fromLocal8Bit(argv[2]));
  waybill::PrintWindow* w = main.TDdForm();
  w->runModal = [](QDialog* d) { d->show(); };
  struct Shot {
    int number;
    const char* name;
  } shots[] = {{1, "print-window-template-1.png"}, {18, "print-window-template-18.png"}};
  for (const Shot& s : shots) {
    const waybill::WaybillTemplate& t = w->templateOf(s.number);
    w->open(t.caption, s.number, t.windowHeight);
    QApplication::processEvents();
    if (!w->grab().save(out.filePath(QString::fromLatin1(s.name)))) return 1;
  }
  // The preview runs modally: picture it once it has drawn its page, then
  // close it, which returns from the button's click.
  const waybill::WaybillTemplate& first = w->templateOf(1);
  w->open(first.caption, 1, first.windowHeight);
  bool previewed = false;
  QTimer::singleShot(1500, [&] {
    if (QWidget* preview = QApplication::activeModalWidget(); preview && preview != w) {
      previewed = preview->grab().save(out.filePath(QStringLiteral("preview.png")));
      preview->close();
    }
  });
  w->findChild<QToolButton*>(QStringLiteral("SpeedButton3"))->click();
  if (!previewed) return 1;
  w->hide();
  main.importPage()->showAction();
  QApplication::processEvents();
  if (!main.grab().save(out.filePath(QStringLiteral("import-page.png")))) return 1;

  waybill::ThermalWindow* label = main.thermalWindows()[0];
  label->runModal = [](QDialog* d) { d->show(); };
  label->open(QStringLiteral("热敏快递单模板"));
  QApplication::processEvents();
  if (!label->grab().save(out.filePath(QStringLiteral("label-window.png")))) return 1;
  label->hide();

  if (!shootCalibrationSheet(*w, out)) return 1;
  if (!shootDesigner(main, dialogs, out) || !shootOwnMenu(main, out) || !shootManager(main, dialogs, out)) return 1;
  if (!shootJournal(main, dialogs, out)) return 1;
  if (!shootImportSettings(main, out)) return 1;
  if (!shootRecognize(main, out)) return 1;
  if (!shootDuplicates(main, out)) return 1;
  if (!shootConnection(main, dialogs, out)) return 1;
  return 0;
}
