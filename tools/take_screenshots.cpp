// take_screenshots DATA.mdb OUTDIR: pictures of the windows for the README,
// drawn by the real windows over the given database: the main window, and
// the single print window on templates 1 and 18, the preview of template 1,
// the import page, the single thermal label window, the designer of the
// shop's own templates, the "自定义模板" submenu and the manager; and the
// calibration sheet of template 1 as it prints, rasterised from its PDF by
// poppler's pdftoppm.  The shop's templates are made in a temporary folder,
// never in the user's.
#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/MainUnit.h"
#include "platform/report/Fonts.h"
#include "platform/report/Report.h"
#include "platform/ui/Locations.h"
#include "printing/CalibrationSheet.h"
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  report::installFontSubstitutions();
  if (argc != 3) return 2;
  ui::ScriptedDialogs dialogs;
  QTemporaryDir ownTemplates;
  waybill::TemplateLibrary::instance().load(ownTemplates.path());
  QString error;
  auto store = waybill::RecordStore::open(QString::fromLocal8Bit(argv[1]), error);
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
  return 0;
}
