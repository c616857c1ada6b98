/*
 * Builds a modal dialog that chooses between the local data file and a PostgreSQL server, with the
 * boxes pre-filled from the current DatabaseChoice. choice() reads the boxes back into a
 * DatabaseChoice. testConnection() opens that choice read-only, using any password typed, and
 * shows the outcome under the button. OK runs save(), which checks the boxes, writes the choice
 * and then the password, and closes the dialog only when every step succeeded. The password box
 * always starts empty, so a stored password is replaced only when a new one is typed.
 */
#include "app/ConnectionDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/Look.h"
#include "records/core/FailureReason.h"
#include "records/server/PgBackend.h"

namespace waybill {

namespace {

// libpq's TLS modes, as the shop reads them.
const std::pair<const char*, const char*> kTlsModes[] = {
    {"prefer", "能加密就加密（prefer）"},
    {"require", "必须加密（require）"},
    {"verify-full", "加密并核对服务器证书（verify-full）"},
    {"disable", "不加密，仅限本机或可信局域网（disable）"},
};

// Gives a widget its object name and hands it back, so that creating and naming it fit in one
// assignment.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace

ConnectionDialog::ConnectionDialog(const DatabaseChoice& current, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("ConnectionDialog"));
  setWindowTitle(QStringLiteral("数据库连接"));
  setFont(ui::programFace());
  setModal(true);

  fileChoice_ = named(new QRadioButton(QStringLiteral("本机数据文件 data.mdb（一台电脑使用）"), this), "fileChoice");
  serverChoice_ = named(new QRadioButton(QStringLiteral("数据库服务器 PostgreSQL（几台电脑共用）"), this), "serverChoice");
  hostEdit_ = named(new QLineEdit(current.host, this), "hostEdit");
  portEdit_ = named(new QSpinBox(this), "portEdit");
  // The range is set before the value because a QSpinBox starts at 0..99. Without this, a stored
  // port of 5432 would be clamped to 99.
  portEdit_->setRange(1, 65535);
  portEdit_->setValue(current.port);
  databaseEdit_ = named(new QLineEdit(current.database, this), "databaseEdit");
  userEdit_ = named(new QLineEdit(current.user, this), "userEdit");
  passwordEdit_ = named(new QLineEdit(this), "passwordEdit");
  passwordEdit_->setEchoMode(QLineEdit::Password);
  passwordEdit_->setPlaceholderText(QStringLiteral("不改密码请留空"));
  sslCombo_ = named(new QComboBox(this), "sslCombo");
  for (const auto& [mode, text] : kTlsModes) sslCombo_->addItem(QString::fromUtf8(text), QString::fromLatin1(mode));
  // findData gives -1 for a stored mode that is not among the four entries, such as verify-ca.
  // std::max turns that into index 0, the "prefer" entry.
  sslCombo_->setCurrentIndex(std::max(0, sslCombo_->findData(current.sslMode)));
  testButton_ = named(new QPushButton(QStringLiteral("测试连接"), this), "testButton");
  // A QPushButton in a dialog is auto-default, so once focused it would take Enter. Turning that
  // off keeps Enter on OK.
  testButton_->setAutoDefault(false);
  testResult_ = named(new QLabel(this), "testResult");
  testResult_->setWordWrap(true);
  // Makes the result text selectable, so an error message can be copied.
  testResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* serverBox = new QGroupBox(QStringLiteral("服务器"), this);
  auto* form = new QFormLayout(serverBox);
  form->addRow(QStringLiteral("主机："), hostEdit_);
  form->addRow(QStringLiteral("端口："), portEdit_);
  form->addRow(QStringLiteral("数据库："), databaseEdit_);
  form->addRow(QStringLiteral("用户："), userEdit_);
  form->addRow(QStringLiteral("密码："), passwordEdit_);
  form->addRow(QStringLiteral("加密："), sslCombo_);
  form->addRow(testButton_, testResult_);
  auto* note = new QLabel(QStringLiteral("密码保存在本用户的 ~/.pgpass（只有本用户能读）。更改在重新打开本程序后生效；"
                                         "把现有记录搬到服务器请用“数据管理 → 复制到服务器…”。"),
                          this);
  note->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  // If save() fails it has already told the user why, and the dialog stays open with what was
  // typed.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (save()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(testButton_, &QPushButton::clicked, this, &ConnectionDialog::testConnection);
  // The two radio buttons share a parent and are auto-exclusive, so unchecking the server button
  // means the file is chosen and the server boxes are greyed out.
  connect(serverChoice_, &QRadioButton::toggled, this, [serverBox](bool on) { serverBox->setEnabled(on); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fileChoice_);
  layout->addWidget(serverChoice_);
  layout->addWidget(serverBox);
  layout->addWidget(note);
  layout->addWidget(buttons);
  (current.server ? serverChoice_ : fileChoice_)->setChecked(true);
  // When the file is chosen, serverChoice_ is never checked and its toggled signal never fires, so
  // the box must be disabled here explicitly.
  serverBox->setEnabled(current.server);
  ui::resizeWithinScreen(this, QSize(560, 470));
}

DatabaseChoice ConnectionDialog::choice() const {
  DatabaseChoice c;
  // Host, database and user are trimmed, so stray spaces never reach the connection string or the
  // password-file key.
  c.server = serverChoice_->isChecked();
  c.host = hostEdit_->text().trimmed();
  c.port = portEdit_->value();
  c.database = databaseEdit_->text().trimmed();
  c.user = userEdit_->text().trimmed();
  c.sslMode = sslCombo_->currentData().toString();
  return c;
}

// The password is returned as typed, untrimmed, since spaces can be part of it.
QString ConnectionDialog::password() const { return passwordEdit_->text(); }

bool ConnectionDialog::testConnection() {
  const DatabaseChoice c = choice();
  // open() can block while it contacts the server. The override cursor is restored before any of
  // the returns that follow.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StorageError error;
  // The boxes' password if one is typed, else the password file's.
  auto storage = server::PgBackend(c.connectionString(password())).open(StorageAccess::kReadOnly, error);
  QApplication::restoreOverrideCursor();
  if (storage) {
    testResult_->setText(QStringLiteral("连接成功：%1").arg(storage->location()));
    return true;
  }
  // An empty database is fine: the program makes its tables there.
  if (error.code == StorageError::Code::kNotOurs && error.message.contains(QStringLiteral("none of the program's"))) {
    testResult_->setText(QStringLiteral("连接成功：数据库是空的，第一次使用时会建立本程序的表。"));
    return true;
  }
  testResult_->setText(QStringLiteral("连接失败：") + chineseReason(error.message));
  return false;
}

// Steps run in order. First the server fields are checked, then the choice is written, then the
// password. A failed choice write leaves the password file untouched, but a failed password write
// comes after the choice has already been saved.
bool ConnectionDialog::save() {
  const DatabaseChoice c = choice();
  if (c.server && (c.host.isEmpty() || c.database.isEmpty())) {
    ui::tell(dialogs_, QStringLiteral("请填写服务器的主机和数据库。"), ui::Icon::kWarning);
    return false;
  }
  if (auto e = saveDatabaseChoice(c)) {
    ui::tell(dialogs_, failureText(QStringLiteral("数据库连接没有保存！"), *e), ui::Icon::kStop);
    return false;
  }
  // An empty password box leaves any earlier line in the password file as it was.
  if (c.server && !password().isEmpty())
    if (auto e = savePassword(c, password())) {
      ui::tell(dialogs_, failureText(QStringLiteral("密码没有保存！"), *e), ui::Icon::kStop);
      return false;
    }
  // When appliesNow_ is set, the caller tries the saved choice at once, so the note about the next
  // start is skipped.
  if (!appliesNow_) ui::tell(dialogs_, QStringLiteral("数据库连接已保存，重新打开本程序后生效。"), ui::Icon::kInformation);
  return true;
}

}  // namespace waybill
