// waybill: the program.  Started without arguments it opens data.mdb in the
// current folder (the desktop entry starts it in its own folder) and shows
// the main window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/ConnectionDialog.h"
#include "app/DatabaseChoice.h"
#include "app/DesktopEntry.h"
#include "app/Headless.h"
#include "app/MainUnit.h"
#include "app/Startup.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Locations.h"
#include "platform/ui/Look.h"
#include "platform/report/Fonts.h"
#include "records/core/Schema.h"
#include "sheets/server/ServerJournal.h"

int main(int argc, char** argv) {
  if (waybill::isHeadlessCommand(argc, argv)) {
    // No window: a display is not needed, only fonts.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("waybill"));
    report::installFontSubstitutions();
    return waybill::runHeadless(QApplication::arguments());
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("waybill"));
  report::installFontSubstitutions();
  ui::installProgramLook();
  ui::DesktopDialogs dialogs;

  // The program never makes its database (an installed one copies the
  // shipped empty one for a new user): without one it says so and ends.
  // data.mdb unless the shop chose a server ("数据库连接…").  A server that
  // cannot be reached opens the connection's settings, so that a wrong
  // address or password is mended here instead of ending the program.
  std::unique_ptr<waybill::RecordStore> store;
  waybill::DatabaseChoice choice;
  for (;;) {
    choice = waybill::loadDatabaseChoice();
    store = choice.server ? waybill::openStore(dialogs, waybill::chosenBackend(choice, {}))
                          : waybill::openStore(dialogs, waybill::defaultDatabasePath());
    if (store || !choice.server) break;
    waybill::ConnectionDialog settings(choice, dialogs);
    settings.setAppliesNow(true);
    if (settings.exec() != QDialog::Accepted) break;
  }
  if (!store) return 1;
  // The shop's print journal is on its server: one history of every
  // computer's printing.
  if (choice.server) waybill::server::useServerJournal(choice.connectionString());
  waybill::Environment env;
  env.programPath = QCoreApplication::applicationFilePath();
  env.helpFolder = ui::locations::shippedFilesFolder();
  env.desktopDir = waybill::desktopDirectory();
  waybill::TMainForm window(*store, dialogs, env);
  window.show();
  return app.exec();
}
