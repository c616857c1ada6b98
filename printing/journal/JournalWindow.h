// JournalWindow: "打印记录", from the main window's "数据管理" menu.  It lists
// the print journal (printing/journal/PrintJournal.h) newest first,
// narrowed by a day, a template, and literal parts of the name and the
// waybill number; prints the chosen sheets again as they were; writes the
// list to an .xls file; and sets how many days the journal keeps.
//
// A reprint prints each chosen sheet once more, from the values the
// journal kept, with its own template (or the label), in the shifts and
// font the window that printed it holds now in this session, to the
// printer that window prints to.  The sheets are journalled as a new job
// of that same window and template, so that they stay under the template's
// filter and can themselves be printed again.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"
#include "sheets/WaybillReport.h"
#include "printing/journal/JournalTable.h"
#include "sheets/PrintSession.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QToolButton;

namespace waybill {

// The entries as the table shows them: one row each, the columns of
// JournalTable.h, texts made only for the rows in view.
class JournalModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setEntries(std::vector<JournalEntry> entries);
  const std::vector<JournalEntry>& entries() const { return entries_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<JournalEntry> entries_;
};

class JournalWindow : public QDialog {
  Q_OBJECT
 public:
  // What the session's window of a class holds now: a print window's
  // shifts and font (a label window's shift, in layout.shift), and the
  // printer its "直接打印" uses (empty: the default printer).
  struct WindowSettings {
    WaybillLayout layout;
    QString printerName;
  };
  using SettingsOf = std::function<std::optional<WindowSettings>(const QString& windowClass)>;

  // `journal` gives the journal to list, or null when there is none (the
  // window then lists nothing and says so).  `settingsOf` answers nothing
  // for a window the session does not have: its template's own layout and
  // the default printer then.
  JournalWindow(std::function<PrintJournal*()> journal, ui::Dialogs& dialogs, SettingsOf settingsOf,
                QWidget* parent = nullptr);

  // Asks the printers' queues about pending jobs, lists the journal, and
  // shows the window through `runModal`.  The first time, a notice of a
  // damaged journal set aside is shown.
  void open();
  std::function<void(QDialog*)> runModal = [](QDialog* d) { d->exec(); };

  // Reads the journal anew through the filters as they stand.  Typing in a
  // text filter does this by itself after a pause.
  void refresh();
  // While the window shows and a job it lists waits in a printer's queue,
  // the queue is asked this often, and the list read again once the job
  // has its result.
  int pollMs = 2000;
  JournalModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  // The entries of the selected rows, in the table's order.
  std::vector<const JournalEntry*> selectedEntries() const;

  // "重新打印", "导出", and "清理…": the sheets printed before the days to
  // keep removed, after a question.
  void reprintSelected();
  void exportList();
  void pruneNow();

  // Where a reprint job goes and what the journal calls it: the printer
  // unless a test writes PDFs instead.
  using Output = SheetOutput;
  std::function<Output(const QString& printerName)> output;

  // The most entries listed; the filters narrow a longer journal.
  static constexpr int kListLimit = 100000;

 private:
  void buildToolbar();
  void buildFilters(QBoxLayout* layout);
  void fillTemplates(const std::vector<std::pair<QString, int>>& used);
  // The computers the filter offers; shown only for a journal of more
  // than one (a shop's server), as one computer's needs no choice.
  void fillComputers(const std::vector<QString>& used);
  JournalFilter filter() const;
  bool unfiltered() const;
  void updateButtons();

  std::function<PrintJournal*()> journal_;
  ui::Dialogs& dialogs_;
  SettingsOf settingsOf_;
  JournalModel* model_;
  QTableView* table_ = nullptr;
  QDateEdit* day_ = nullptr;
  QCheckBox* allDays_ = nullptr;
  QComboBox* template_ = nullptr;
  QLabel* computerLabel_ = nullptr;
  QComboBox* computer_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* waybillNo_ = nullptr;
  QSpinBox* keepDays_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* status_ = nullptr;  // what the last reprint sent where
  QToolButton* reprint_ = nullptr;
  QTimer typing_;
  // Asks the queues about the jobs still waiting, while the window shows.
  void followQueue();
  QTimer queue_;
};

}  // namespace waybill
