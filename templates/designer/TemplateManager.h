// TemplateManager: the window "管理模板", the shop's own templates as the
// folder holds them, damaged files too (named with their reason), and what
// can be done with each: rename, change in the designer, duplicate, delete,
// export as one file (templates/TemplatePackage.h) and import such a file.
// It changes files only; whoever opened it reads the folder again when it
// says so (changed()).
#pragma once

#include <QDialog>

#include "platform/ui/Dialogs.h"
#include "templates/TemplatePackage.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace waybill {

// What the manager says when an import is refused.
QString importRefusal(const PackageProblem& p);

class TemplateManager : public QDialog {
  Q_OBJECT
 public:
  TemplateManager(const QString& folder, ui::Dialogs& dialogs, QWidget* parent = nullptr);

  // Reads the folder again; the same file stays selected when it is there.
  void refresh();
  QListWidget* list() const { return list_; }
  // The template file selected, empty for none.
  QString selectedPath() const;
  void selectPath(const QString& path);

  void renameSelected();
  void duplicateSelected();
  void deleteSelected();
  void exportSelected();
  void importPackage();
  void editSelected();

 signals:
  // A file of the folder was written or removed.
  void changed();
  // "编辑…": the designer should open this template file.
  void editRequested(const QString& path);

 private:
  void selectionChanged();
  bool selectedLoaded() const;
  QStringList captions() const;

  QString folder_;
  ui::Dialogs& dialogs_;
  QListWidget* list_;
  QLineEdit* caption_;
  QPushButton* rename_;
  QPushButton* edit_;
  QPushButton* duplicate_;
  QPushButton* delete_;
  QPushButton* export_;
};

}  // namespace waybill
