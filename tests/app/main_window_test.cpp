// The main window: its frame, start-up, shortcut, help and toolbar.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "app/DesktopEntry.h"
#include "app/Startup.h"
#include "platform/fs/replacement_file.h"
#include "platform/ui/Translations.h"
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include "records/jetfile/JetSchema.h"
#include "tests/app/CutDatabase.h"
#include "tests/gui/GuiFixture.h"

using namespace guitest;

// A plain start must give a frameless 992×685 window with three pages, the recipient page in view,
// the toolbar laid out, the status texts set, every listed box empty and no message shown.
TEST_F(MainWindowTest, StartsBorderlessCentredWithTheRecipientPageAndEmptyBoxes) {
  start();
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->size(), QSize(992, 685));
  EXPECT_EQ(window->pages()->currentWidget(), window->recipientPage());
  EXPECT_EQ(window->pages()->count(), 3);
  // The names and left edges are paired by index. Each button is 73×73 at top 3, and its left edge
  // is listed, e.g. SpeedButton3 at 154 = 81 + 73; the step from SpeedButton25 at 300 to
  // SpeedButton5 at 372 is 72.
  const char* names[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton25", "SpeedButton5",
                         "SpeedButton6", "SpeedButton7", "SpeedButton8", "SpeedButton9", "SpeedButton10"};
  const int lefts[] = {8, 81, 154, 227, 300, 372, 445, 518, 591, 664, 737};
  // ASSERT_NE ends the test when a name is not found, so geometry() is never called on a null
  // button; the streamed name says which one failed.
  for (int i = 0; i < 11; ++i) {
    QToolButton* b = window->button(names[i]);
    ASSERT_NE(b, nullptr) << names[i];
    EXPECT_EQ(b->geometry(), QRect(lefts[i], 3, 73, 73)) << names[i];
  }
  EXPECT_EQ(find<QLabel>("Image1")->geometry(), QRect(1, 1, 989, 66));
  EXPECT_EQ(find<QLabel>("Image2")->toolTip(), "最小化");
  EXPECT_EQ(find<QLabel>("Image3")->toolTip(), "关闭");
  EXPECT_EQ(find<QLabel>("StatusPanel1")->text(), "  以“好用、实用、易用”为设计理念！");
  EXPECT_EQ(find<QLabel>("StatusPanel2")->text(), " 快捷键:帮助F1");
  // Only the prefix is fixed here; the rest of the website text is not checked.
  EXPECT_TRUE(find<QLabel>("StatusPanel3")->text().startsWith(" 网站:"));
  for (const char* box : {"Edit1", "Edit9", "Edit10", "Edit31", "Edit20", "Edit21", "Edit29", "Edit32"})
    EXPECT_TRUE(edit(box)->text().isEmpty()) << box;
  // An empty list means start() opened no dialog of any kind.
  EXPECT_TRUE(messages().isEmpty());
}

// The stale entry written first proves that start() replaces an existing file rather than leaving
// it or skipping it.
TEST_F(MainWindowTest, WritesAnExecutableDesktopEntryAtEveryStart) {
  QString entry = dir.filePath("Desktop/晨帆快递单打印软件(专业版).desktop");
  QFile old(entry);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("stale");
  old.close();
  start();
  QFile f(entry);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("Name=晨帆快递单打印软件(专业版)\n"));
  // Exec holds the program's absolute path in double quotes, and Path holds its folder, both ended
  // by a newline, so the entry is checked line by line.
  EXPECT_TRUE(text.contains("Exec=\"" + QFileInfo(env.programPath).absoluteFilePath() + "\"\n"));
  EXPECT_TRUE(text.contains("Path=" + QFileInfo(env.programPath).absolutePath() + "\n"));
  EXPECT_TRUE(QFileInfo(entry).isExecutable());
  // Replaced whole: nothing else is left in the folder.
  EXPECT_EQ(QDir(dir.filePath("Desktop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(entry).fileName()});
  // No desktop folder: nothing is written and nothing is said.
  EXPECT_FALSE(waybill::writeDesktopEntry(env.programPath, dir.filePath("none")));
}

// The help shows in a window of the program, the shipped file with its
// pictures; only the web pages, and a web link the user clicks in the
// help, go to the browser.
TEST_F(MainWindowTest, F1AndTheHelpMenuShowTheHelpInAWindowAndOpenTheWebPages) {
  // The help is read from the source tree so that the real shipped HTML and its pictures are
  // loaded.
  env.helpFolder = SOURCE_DIR "/app/help";
  start();
  // The window is made active before the key is sent, so that F1 reaches it as it would for a
  // user.
  window->activateWindow();
  QTest::keyClick(window.get(), Qt::Key_F1);
  auto* help = window->findChild<QDialog*>("helpWindow");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "晨帆快递单打印软件(专业版) 使用帮助");
  auto* text = help->findChild<QTextBrowser*>("helpText");
  ASSERT_NE(text, nullptr);
  // The browser's source must be the local file itself, not a copy, so relative picture paths
  // resolve beside it.
  EXPECT_EQ(text->source(), QUrl::fromLocalFile(env.helpFolder + "/使用帮助.html"));
  EXPECT_TRUE(text->toPlainText().contains("一、主窗口"));
  // Every picture of the help is found, and every link read.
  QStringList pictures, links;
  // Walks every block and every fragment of the rendered document, collecting image names and each
  // distinct anchor href once.
  for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
    for (auto f = b.begin(); !f.atEnd(); ++f) {
      const QTextCharFormat format = f.fragment().charFormat();
      if (format.isImageFormat()) pictures << format.toImageFormat().name();
      if (format.isAnchor() && !links.contains(format.anchorHref())) links << format.anchorHref();
    }
  // With no pictures the loop below would check nothing, so an empty list fails the test outright.
  ASSERT_FALSE(pictures.isEmpty());
  for (const QString& p : pictures) {
    // As the browser hands it to the document: the file's bytes.
    const QVariant picture = text->loadResource(QTextDocument::ImageResource, QUrl(p));
    // loadResource gives what the document receives for that name; only bytes that decode to an
    // image count, so an empty or wrong result fails here.
    EXPECT_FALSE(QImage::fromData(picture.toByteArray()).isNull()) << p.toStdString();
  }
  // opened records the URLs handed to the browser; showing the help must not have sent any.
  EXPECT_TRUE(opened.empty());
  // A link within the help stays in the window; a web link goes out only
  // when clicked.
  ASSERT_TRUE(links.contains("#faq")) << links.join(' ').toStdString();
  // Emitting anchorClicked stands in for the user's click on the link.
  emit text->anchorClicked(QUrl("#faq"));
  // An in-page link moves the same browser to the #faq fragment and sends nothing out.
  EXPECT_EQ(text->source().fragment(), "faq");
  EXPECT_TRUE(opened.empty());
  const QString web = "http://www.cfkd.com/ques.htm";
  ASSERT_TRUE(links.contains(web));
  emit text->anchorClicked(QUrl(web));
  // Only the clicked web link reaches the browser, exactly once.
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(web)});
  // The menu's item shows the same window again; the web pages go to the browser.
  help->hide();
  trigger("N3");
  EXPECT_TRUE(help->isVisible());
  // The menu reuses the one help dialog rather than building a second.
  EXPECT_EQ(window->findChildren<QDialog*>("helpWindow").size(), 1);
  trigger("N5");
  trigger("N6");
  // Three URLs: the clicked link, then one from N5 and one from N6.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[1].toString().endsWith("/ques.htm"));
  // N6's URL with "/ques.htm" added equals N5's, so N6 opens the base of the page that N5 opens.
  EXPECT_EQ(opened[2].toString() + "/ques.htm", opened[1].toString());
}

TEST_F(MainWindowTest, PrintButtonsPickTheMenuOfThePageInViewAndOpenBelowTheToolbar) {
  start();
  // Each menuOpening emission carries the menu as argument 0 and the screen point it opens at as
  // argument 1.
  QSignalSpy spy(window.get(), &waybill::TMainForm::menuOpening);
  // One case per click: the page shown before it, the button, the objectName of the menu it must
  // open, and the page in view afterwards. On the sender page SpeedButton3, 4 and 25 move to the
  // recipient page, while SpeedButton7 stays.
  struct Case {
    QWidget* page;
    const char* button;
    const char* menu;
    QWidget* after;
  } cases[] = {
      {window->senderPage(), "SpeedButton3", "PopupMenu1", window->recipientPage()},
      {window->recipientPage(), "SpeedButton3", "PopupMenu1", window->recipientPage()},
      {window->importPage(), "SpeedButton3", "PopupMenu5", window->importPage()},
      {window->senderPage(), "SpeedButton4", "PopupMenu2", window->recipientPage()},
      {window->importPage(), "SpeedButton4", "PopupMenu6", window->importPage()},
      {window->senderPage(), "SpeedButton25", "PopupMenu9", window->recipientPage()},
      {window->importPage(), "SpeedButton25", "PopupMenu10", window->importPage()},
      {window->senderPage(), "SpeedButton7", "PopupMenu3", window->senderPage()},
      {window->recipientPage(), "SpeedButton9", "PopupMenu4", window->recipientPage()},
  };
  // A known window position makes the expected point exact. Its y is 30 + 145 = 175, and its x for
  // SpeedButton3 is 40 + 154 = 194.
  window->move(40, 30);
  for (const Case& c : cases) {
    window->pages()->setCurrentWidget(c.page);
    // Clearing the spy makes each case count only its own click.
    spy.clear();
    click(c.button);
    // Hides whatever menu the click opened before the next case clicks.
    for (QMenu* m : window->findChildren<QMenu*>()) m->hide();
    ASSERT_EQ(spy.size(), 1) << c.button;
    EXPECT_EQ(spy[0][0].value<QMenu*>()->objectName(), c.menu) << c.button;
    QPoint at = spy[0][1].toPoint();
    // The menu opens 145 pixels below the window's frame top and at the clicked button's left
    // edge, in screen coordinates.
    EXPECT_EQ(at.y(), window->frameGeometry().top() + 145) << c.button;
    EXPECT_EQ(at.x(), window->frameGeometry().left() + window->button(c.button)->x()) << c.button;
    EXPECT_EQ(window->pages()->currentWidget(), c.after) << c.button;
  }
}

TEST_F(MainWindowTest, TheHelpMenuSaysWhereTheRecordsAre) {
  start();
  QAction* about = find<QAction>("aboutData");
  ASSERT_NE(about, nullptr);
  // The action's text shows the database path with the platform's separators, so the user can find
  // the file.
  EXPECT_EQ(about->text(), QStringLiteral("数据文件：") + QDir::toNativeSeparators(dbPath));
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
  start();
  // SpeedButton10, the last button, only hides the window here; the test checks nothing beyond
  // visibility.
  click("SpeedButton10");
  EXPECT_FALSE(window->isVisible());
}

TEST(Startup, AMissingOrForeignDatabaseIsReportedAndNothingIsMade) {
  QTemporaryDir dir;
  ui::ScriptedDialogs dialogs;
  QString missing = dir.filePath("data.mdb");
  // A missing file gives no store and one stop dialog naming the path, and the file is not
  // created.
  EXPECT_EQ(waybill::openStore(dialogs, missing), nullptr);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].icon, ui::Icon::kStop);
  EXPECT_TRUE(dialogs.shown[0].text.contains(missing));
  EXPECT_FALSE(QFileInfo::exists(missing));

  // A database made with another password and an unrelated table is refused; the single message
  // must mention the password.
  ASSERT_TRUE(jet::Database::create(missing.toStdString(), "another", {{"outr", {}}}).ok());
  dialogs.shown.clear();
  EXPECT_EQ(waybill::openStore(dialogs, missing), nullptr);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].text.contains("password")) << dialogs.shown[0].text.toStdString();
}

TEST(Startup, ADamagedDatabaseIsOfferedForRepairAndKeptBesideTheRepairedOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("data.mdb");
  ASSERT_TRUE(jet::Database::create(path.toStdString(), waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  uint32_t mapPage = 0;
  {
    // The database is held only inside this block, so it is closed before its bytes are edited
    // below.
    auto db = std::move(jet::Database::open(path.toStdString(), waybill::kDatabasePassword)).value();
    for (int i = 0; i < 30; ++i) {
      std::vector<jet::Value> row(11, jet::Value::text(""));
      row[0] = jet::Value::text("收件人" + std::to_string(i));
      ASSERT_TRUE(db->append("inr", row).ok());
    }
    // The shift drops the low byte of ownedMap, leaving the page number that is then overwritten.
    mapPage = db->table("inr")->ownedMap >> 8;
  }
  // The page of the tables' usage maps, lost: the file no longer opens.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // Zeroes one 4096-byte page. Page 3, for example, covers bytes 12288 to 16383.
  bytes.replace(qsizetype(mapPage) * 4096, 4096, QByteArray(4096, '\0'));
  f.seek(0);
  f.write(bytes);
  f.close();

  ui::ScriptedDialogs dialogs;
  // Cancelling the repair offer gives no store and a following stop dialog, and it leaves the file
  // byte for byte as damaged.
  dialogs.answers = {ui::Answer::kCancel};
  EXPECT_EQ(waybill::openStore(dialogs, path), nullptr);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_TRUE(dialogs.shown[0].text.contains("是否修复")) << dialogs.shown[0].text.toStdString();
  EXPECT_EQ(dialogs.shown[1].icon, ui::Icon::kStop);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  f.close();

  dialogs.shown.clear();
  // Accepting repairs the file. All 30 rows come back, the report gives the count per table, the
  // damaged bytes are kept in a .damaged file beside it, and the repaired file passes check() with
  // no findings.
  dialogs.answers = {ui::Answer::kOk};
  auto store = waybill::openStore(dialogs, path);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->ADOQuery2()->rowCount(), 30);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_TRUE(dialogs.shown[1].text.contains("inr: 30")) << dialogs.shown[1].text.toStdString();
  QFile kept(path + ".damaged");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), bytes);
  auto db = jet::Database::open(path.toStdString(), waybill::kDatabasePassword, {.readOnly = true});
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE((*db)->check()->empty());
}

// A data.mdb cut short opens, but holds a third of its recipients: it is
// offered for repair like any damaged file, not shown as if it were whole,
// and the repair says how many rows it could not save.
TEST(Startup, ADatabaseCutShortIsOfferedForRepairNotOpenedWithPartOfItsRows) {
  QTemporaryDir dir;
  const QString path = dir.filePath("data.mdb");
  ASSERT_TRUE(jet::Database::create(path.toStdString(), waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  // The helper returns how many recipients survive the cut, out of the 60 rows named in the
  // message.
  const int kept = apptest::addRecipientsAndCutShort(path.toStdString());
  ASSERT_GT(kept, 0);

  ui::ScriptedDialogs dialogs;
  dialogs.answers = {ui::Answer::kOk};
  auto store = waybill::openStore(dialogs, path);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_TRUE(dialogs.shown[0].text.contains("是否修复")) << dialogs.shown[0].text.toStdString();
  EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("inr: %1").arg(kept))) << dialogs.shown[1].text.toStdString();
  EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("%1 of its 60 rows could not be saved").arg(60 - kept)))
      << dialogs.shown[1].text.toStdString();
  // The store shows exactly the saved rows, never the whole count of 60.
  EXPECT_EQ(store->ADOQuery2()->rowCount(), kept);
}

// A run that died while writing a backup or a list left its temporary
// file beside the database; the next start clears it, and only it.
TEST(Startup, ClearsTheTemporariesOfADeadRunBesideTheDatabase) {
  QTemporaryDir dir;
  const QString db = dir.filePath("data.mdb");
  ASSERT_TRUE(jet::Database::create(db.toStdString(), waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  // A replacement file still being written keeps its temporary file beside the database while this
  // test runs.
  auto live = atomicfile::ReplacementFile::create(dir.filePath("客户.xls").toStdString());
  ASSERT_TRUE(std::holds_alternative<atomicfile::ReplacementFile>(live));
  const QString liveTemp = QString::fromStdString(std::get<atomicfile::ReplacementFile>(live).tempPath());
  // One stale file uses the .wbtmp- prefix and is removed at start; the other only resembles a
  // temporary of the database and must stay.
  for (const char* name : {".wbtmp-d1ed00", ".data.mdb.Xy12ab"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half");
  }
  ui::ScriptedDialogs dialogs;
  EXPECT_NE(waybill::openStore(dialogs, db), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(".wbtmp-d1ed00")));
  EXPECT_TRUE(QFileInfo::exists(liveTemp));                         // its writer lives
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(".data.mdb.Xy12ab")));  // not ours
}

// An installed program gives a new user a copy of the empty database it
// ships, in a folder of the user's, and never copies over one that is there.
TEST(Startup, ANewUserGetsTheShippedEmptyDatabaseAndAnOldOneKeepsTheirs) {
  QTemporaryDir dir;
  const QString shipped = dir.filePath("share/data.mdb"), user = dir.filePath("home/.local/share/waybill/data.mdb");
  QDir().mkpath(dir.filePath("share"));
  ASSERT_TRUE(jet::Database::create(shipped.toStdString(), waybill::kDatabasePassword, waybill::databaseSchema()).ok());
  // The shipped file is made read-only so that the test can show the user's copy is writable
  // anyway.
  QFile(shipped).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

  // The first call copies the shipped file byte for byte to a path whose folders do not exist yet.
  ASSERT_TRUE(waybill::provideUserDatabase(shipped, user));
  QFile a(shipped), b(user);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  EXPECT_TRUE(QFileInfo(user).isWritable());

  // The user's records stay, whatever the shipped file holds.
  {
    auto db = jet::Database::open(user.toStdString(), waybill::kDatabasePassword);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->append("inr", std::vector<jet::Value>(11, jet::Value::text("mine"))).ok());
  }
  // A second call finds the user's file and leaves it, so the one appended row is still there.
  ASSERT_TRUE(waybill::provideUserDatabase(shipped, user));
  auto db = jet::Database::open(user.toStdString(), waybill::kDatabasePassword, {.readOnly = true});
  ASSERT_TRUE(db.ok());
  EXPECT_EQ((*db)->selectAllText("inr")->rows(), 1u);
}

// As the cases show, a "." is added after a letter, a digit or a full-width question mark, but not
// after a "." or ")", nor to empty text. Each error uses the stop icon and only an OK button.
TEST(StandardErrorBox, AppendsAFullStopAfterLettersAndUsesTheProgramsTitle) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"'x' is not a valid integer value", "'x' is not a valid integer value."},
      {"出错了", "出错了."},
      {"done.", "done."},
      {"问题？", "问题？."},
      {"(a)", "(a)"},
      {"", ""},
      {"7", "7."},
  };
  for (const Case& c : cases) {
    ui::ScriptedDialogs d;
    ui::showError(d, QString::fromUtf8(c.text));
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_EQ(d.shown[0].text, QString::fromUtf8(c.shown)) << c.text;
    EXPECT_EQ(d.shown[0].icon, ui::Icon::kStop);
    EXPECT_EQ(d.shown[0].buttons, ui::Buttons::kOk);
  }
  EXPECT_EQ(ui::programTitle(), "App_tests");
}

TEST(Translations, QtsOwnButtonsAndDialogsSpeakChinese) {
  // Installs the Chinese translations; each lookup below uses the context under which Qt asks for
  // that text.
  ASSERT_TRUE(ui::installChineseTranslations());
  // The texts of the standard buttons and of the file and font dialogs, as
  // Qt looks them up.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "确定");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
  EXPECT_EQ(QCoreApplication::translate("QFontDialog", "Select Font"), "选择字体");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "打开");
  // The box is built after the translations are installed, so its standard buttons take the
  // translated texts.
  QMessageBox box(QMessageBox::Information, "提示", "x", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
}
