// "数据库连接": where the program keeps its records.  data.mdb on this
// computer (the default), or a PostgreSQL server the shop's computers
// share, with "测试连接" to try it before it is kept.  The choice takes
// effect at the next start; the password goes to libpq's password file,
// never into a file of ours (app/DatabaseChoice.h).
#pragma once

#include <QDialog>
#include <functional>

#include "app/DatabaseChoice.h"
#include "platform/ui/Dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QPushButton;

namespace waybill {

class ConnectionDialog : public QDialog {
  Q_OBJECT
 public:
  ConnectionDialog(const DatabaseChoice& current, ui::Dialogs& dialogs, QWidget* parent = nullptr);

  DatabaseChoice choice() const;
  QString password() const;
  // Tries the server the boxes name; the outcome is also shown under them.
  bool testConnection();
  // Saves the choice and the password; false (and said) when it could not.
  bool save();
  // At start-up, when the chosen server could not be reached: what is saved
  // is tried at once, not at the next start.
  void setAppliesNow(bool now) { appliesNow_ = now; }

 private:
  ui::Dialogs& dialogs_;
  QRadioButton* fileChoice_;
  QRadioButton* serverChoice_;
  QLineEdit* hostEdit_;
  QSpinBox* portEdit_;
  QLineEdit* databaseEdit_;
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QComboBox* sslCombo_;
  QPushButton* testButton_;
  QLabel* testResult_;
  bool appliesNow_ = false;
};

}  // namespace waybill
