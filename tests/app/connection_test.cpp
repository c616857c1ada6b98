// "数据库连接…": the choice of store, tried against a real server the test
// starts, kept without the password in a file of ours, and the password
// where libpq finds it (mode 0600).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/ConnectionDialog.h"
#include "app/DatabaseChoice.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/PgCluster.h"

using namespace waybill;

namespace {

// The fixture gives each test a new database on the shared server, owned by the login role clerk.
// It also points the config home and libpq's PGPASSFILE into a temporary folder, so the saved
// choice and the password file are written there.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cluster.ok()) << cluster.why();
    database = cluster.newDatabase();
    ASSERT_FALSE(database.empty());
    // The C++ literal holds the password p:a\ss, the same characters fill() types later. It has a
    // colon and a backslash, the two characters a line of libpq's password file has to escape.
    ASSERT_EQ(cluster.sql(database, "CREATE ROLE clerk LOGIN PASSWORD 'p:a\\ss'; "
                                    "GRANT ALL ON SCHEMA public TO clerk; ALTER DATABASE " + database + " OWNER TO clerk"),
              "");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    qputenv("PGPASSFILE", QFile::encodeName(dir.filePath("pgpass")));
  }
  // The variables are cleared so that no later test in the process reads paths into a temporary
  // folder that is already gone.
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("PGPASSFILE");
  }
  // The boxes filled as a shop's IT person would.
  void fill(ConnectionDialog& d, const QString& password) {
    d.findChild<QRadioButton*>("serverChoice")->setChecked(true);
    // The host is the cluster's socket directory; libpq takes a path as host and connects over the
    // Unix socket there.
    d.findChild<QLineEdit*>("hostEdit")->setText(QString::fromStdString(cluster.socketDir()));
    d.findChild<QSpinBox*>("portEdit")->setValue(5432);
    d.findChild<QLineEdit*>("databaseEdit")->setText(QString::fromStdString(database));
    d.findChild<QLineEdit*>("userEdit")->setText("clerk");
    d.findChild<QLineEdit*>("passwordEdit")->setText(password);
    auto* tls = d.findChild<QComboBox*>("sslCombo");
    // The combo's item data is the sslmode value, so findData picks the entry by that value rather
    // than by its caption.
    tls->setCurrentIndex(tls->findData("disable"));
  }
  QString tested(ConnectionDialog& d) {
    d.findChild<QPushButton*>("testButton")->click();
    return d.findChild<QLabel*>("testResult")->text();
  }

  testpg::Cluster& cluster = testpg::shared();
  std::string database;
  QTemporaryDir dir;
  ui::ScriptedDialogs dialogs;
};

TEST_F(ConnectionTest, TheServerIsTriedKeptWithoutItsPasswordAndOpensFromThePasswordFile) {
  // Nothing is saved in the new config folder yet, so the loaded choice is the file.
  ConnectionDialog d(loadDatabaseChoice(), dialogs);
  EXPECT_TRUE(d.findChild<QRadioButton*>("fileChoice")->isChecked());  // data.mdb unless chosen

  // A wrong password is tried first and then the right one in the same dialog: a failed attempt
  // must not stop the next one from succeeding.
  fill(d, "wrong");
  EXPECT_TRUE(tested(d).startsWith("连接失败：")) << tested(d).toStdString();
  fill(d, "p:a\\ss");
  EXPECT_TRUE(tested(d).startsWith("连接成功")) << tested(d).toStdString();

  ASSERT_TRUE(d.save());
  EXPECT_EQ(dialogs.takeTexts(), QStringList{"数据库连接已保存，重新打开本程序后生效。"});
  QFile kept(databaseChoicePath());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The saved choice must not hold the password, not even its first characters.
  EXPECT_FALSE(kept.readAll().contains("p:a"));
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(passwordFilePath()).constData(), &st), 0);
  // libpq ignores a password file that group or others can read, so 0600 is required for the next
  // start to connect.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next start: the saved choice, and the password from libpq's file.
  const DatabaseChoice choice = loadDatabaseChoice();
  EXPECT_TRUE(choice.server);
  EXPECT_EQ(choice, d.choice());
  // No password is passed here, so opening can only succeed through the line in the password file.
  auto backend = chosenBackend(choice, {});
  EXPECT_TRUE(backend->shared());
  StorageError error;
  EXPECT_TRUE(backend->open(StorageAccess::kReadWrite, error)) << error.message.toStdString();
  EXPECT_FALSE(backend->location().contains("p:a"));

  // A new password replaces the line; other lines stay.
  DatabaseChoice elsewhere = choice;
  elsewhere.host = "example.invalid";
  // savePassword returns nothing when it succeeds. The key differs only by host (.invalid never
  // resolves), and saving the first choice again must replace its line, leaving two lines rather
  // than three.
  ASSERT_FALSE(savePassword(elsewhere, "other"));
  ASSERT_FALSE(savePassword(choice, "p:a\\ss"));
  QFile pgpass(passwordFilePath());
  ASSERT_TRUE(pgpass.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(pgpass.readAll()).count('\n'), 2);
}

}  // namespace
