// TMainForm: the borderless main window with its title, toolbar, three
// pages without tabs, status bar and menus.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "app/CourierTemplateMenu.h"
#include "platform/ui/Dialogs.h"
#include "printing/PrintWindow.h"
#include "printing/journal/JournalWindow.h"
#include "records/pages/ImportPage.h"
#include "records/pages/RecipientPage.h"
#include "records/core/RecordStore.h"
#include "records/pages/SenderPage.h"
#include "thermal/ThermalWindow.h"

namespace waybill {

class HelpWindow;

// What the main window needs of the world, so that tests can stand in.
struct Environment {
  QString programPath;                       // the executable; its folder holds the help
  QString helpFolder;                        // where the help is instead, when set
  QString desktopDir;                        // where the shortcut goes; empty: none
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  std::function<void(const QUrl&)> openUrl;  // the desktop's associated program
};

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window over an open store and runs its creation handler.
  TMainForm(RecordStore& store, ui::Dialogs& dialogs, Environment env);

  RecordStore& store() { return store_; }
  SenderPage* senderPage() const { return senderPage_; }
  RecipientPage* recipientPage() const { return recipientPage_; }
  ImportPage* importPage() const { return importPage_; }
  QStackedWidget* pages() const { return pages_; }
  QToolButton* button(const char* name) const;
  QMenu* menu(const char* name) const;
  // The point where a toolbar button's menu opens: below the toolbar.
  QPoint menuPoint(const QToolButton* b) const;

  // F1 and "使用帮助": the help in a window of the program (HelpWindow.h),
  // made at the first call and shown again at the next.
  void openHelp();
  // "数据导出", and the data menu's "数据备份" and "数据恢复".
  void exportRecipients();
  // "导出发货单": the imported orders' waybill numbers for the platforms,
  // after asking the courier and the file.
  void exportShipping();
  void backUp();
  void restore();
  // "数据库连接…": where the records are kept, from the next start on.
  void chooseDatabase();
  // "复制到服务器…": this computer's data.mdb into the chosen server.
  void copyToServer();
  // The data menu's last item, "打印记录": the journal of every sheet
  // printed, made when first opened and kept, with the reprints it prints
  // in the shifts and fonts the print and label windows hold now.
  void openJournal();
  JournalWindow* journalWindow();
  // The print windows, made at start-up in this order and kept hidden.
  PrintWindow* TDdForm() const { return printWindows_[0]; }
  PrintWindow* TEddForm() const { return printWindows_[1]; }
  PrintWindow* TPdForm() const { return printWindows_[2]; }
  PrintWindow* TPedForm() const { return printWindows_[3]; }
  const std::array<PrintWindow*, 4>& printWindows() const { return printWindows_; }
  // The thermal label windows, made after them: TRddForm, TPrdForm,
  // TErdForm, TPerdForm.
  const std::array<ThermalWindow*, 4>& thermalWindows() const { return thermalWindows_; }

  // The shop's own templates, from the end of the four courier menus'
  // "自定义模板": "新建模板…" opens the designer, "管理模板…" the manager, whose
  // "编辑…" opens the designer on a template file.  Each is shown through
  // runTemplateWindow (modal, then deleted, unless a test shows it
  // otherwise).
  void newTemplate();
  void manageTemplates();
  void editTemplate(const QString& path);
  std::function<void(QDialog*)> runTemplateWindow = [](QDialog* d) {
    d->exec();
    d->deleteLater();
  };
  // After a template file changed: the print windows let go of the pages
  // of the shop's templates, the library reads its folder again and the
  // four "自定义模板" submenus are filled anew.
  void reloadOwnTemplates();

 signals:
  // A menu is about to open at a screen point (tests watch this).
  void menuOpening(QMenu* menu, const QPoint& at);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void buildFrame();
  void buildToolbar();
  void buildMenus();
  void creationHandler();
  // Every connection to data.mdb, the batch windows' too: closed for a
  // restore, opened again when it fails.
  void closeAllConnections();
  void reopenAllConnections();
  void openMenu(QMenu* m, QToolButton* b);
  void printButton(QMenu* fromRecipients, QMenu* fromImport, bool thermal);
  OwnTemplateCommands ownTemplateCommands();

  RecordStore& store_;
  ui::Dialogs& dialogs_;
  Environment env_;
  QLabel* title_;
  QLabel* minimise_;
  QLabel* close_;
  QFrame* toolbar_;
  QStackedWidget* pages_;
  SenderPage* senderPage_;
  RecipientPage* recipientPage_;
  ImportPage* importPage_;
  bool shownOnce_ = false;
  std::array<PrintWindow*, 4> printWindows_{};
  std::array<ThermalWindow*, 4> thermalWindows_{};
  QPointer<QDialog> manager_;  // "管理模板", while it is open
  JournalWindow* journal_ = nullptr;
  HelpWindow* help_ = nullptr;  // made at the first F1
};

}  // namespace waybill
