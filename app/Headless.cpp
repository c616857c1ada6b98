#include "app/Headless.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstring>

#include "app/DatabaseFile.h"
#include "platform/report/Output.h"
#include "platform/ui/ErrorText.h"
#include "printing/PrinterCorrection.h"
#include "printing/RecordSetSource.h"
#include "printing/journal/PrintJournal.h"
#include "printing/WaybillReport.h"
#include "records/core/Backup.h"
#include "records/core/RecordSet.h"
#include "records/core/RowSpool.h"
#include "records/core/Spreadsheet.h"
#include "records/core/waybill_schema.h"
#include "templates/TemplateLibrary.h"
#include "thermal/ThermalLabel.h"

namespace waybill {

bool isHeadlessCommand(int argc, char** argv) {
  if (argc < 2) return false;
  for (const char* command : {"print", "import", "export", "backup", "restore"})
    if (std::strcmp(argv[1], command) == 0) return true;
  return false;
}

namespace {

QTextStream& err() {
  static QTextStream s(stderr);
  return s;
}

int usage(const QString& why) {
  err() << "waybill: " << why << "\n"
        << "usage: waybill print --window TDdForm|TEddForm|TPdForm|TPedForm --template N\n"
        << "                     [--pdf OUT.pdf | --printer NAME] [--db FILE]\n"
        << "                     [--sender-row K] [--recipient-row K]\n"
        << "       waybill print --window TRddForm|TPrdForm|TErdForm|TPerdForm\n"
        << "                     [--pdf OUT.pdf | --printer NAME] [--db FILE]\n"
        << "                     [--sender-row K] [--recipient-row K]\n"
        << "       waybill import FILE.xls [--db FILE]\n"
        << "       waybill export FILE.xls [--db FILE]\n"
        << "       waybill backup NAME [--db FILE]\n"
        << "       waybill restore FILE [--db FILE]\n";
  err().flush();
  return 2;
}

int fail(const QString& why) {
  err() << "waybill: " << why << "\n";
  err().flush();
  return 1;
}


// The program's message on standard output, and the reason of a failure
// on standard error.
int report(bool ok, const QString& message, const std::optional<QString>& reason = std::nullopt) {
  QTextStream out(stdout);
  out << message << "\n";
  out.flush();
  if (reason) fail(*reason);
  return ok ? 0 : 1;
}

// import, export, backup and restore: one file argument and --db.
int runDataCommand(const QStringList& args) {
  const QString command = args[1];
  QString file, db;
  for (int i = 2; i < args.size(); ++i) {
    if (args[i] == "--db" && i + 1 < args.size()) db = args[++i];
    else if (file.isEmpty() && !args[i].startsWith("--")) file = args[i];
    else return usage(QStringLiteral("unknown or incomplete option ") + args[i]);
  }
  if (file.isEmpty()) return usage(QStringLiteral("%1 needs a file").arg(command));
  db = QFileInfo(db.isEmpty() ? defaultDatabasePath() : db).absoluteFilePath();
  clearStaleTemporaries(db);

  if (command == "backup") {
    auto error = backUpDatabase(db, backupFileName(file));
    return error ? report(false, QStringLiteral("数据备份失败，请重新备份！"), error)
                 : report(true, QStringLiteral("数据备份成功！"));
  }
  if (command == "restore") {
    auto error = restoreDatabase(file, db);
    return error ? report(false, QStringLiteral("数据恢复失败，请重新恢复！"), error)
                 : report(true, QStringLiteral("数据恢复成功！"));
  }
  QString error;
  auto connection = openRecordStorage(db, StorageAccess::kReadWrite, error);
  if (!connection) return fail(error);
  if (command == "import") {
    auto failed = importSpreadsheet(*connection, file);
    return failed ? report(false, QStringLiteral("批量导入EXCEL失败！"), failed)
                  : report(true, QStringLiteral("批量导入EXCEL成功！"));
  }
  RecordSet recipients(connection.get());
  if (auto e = recipients.requery(Query::all(QString::fromUtf8(kRecipientTable)))) return fail(*e);
  // The window has no message of its own for a failed export: it shows
  // the reason in the standard error box, whose text is printed here.
  if (auto e = exportRecordSet(recipients, exportFileName(file))) return report(false, ui::errorText(*e), e);
  return report(true, QStringLiteral("数据导出成功！"));
}

}  // namespace

int runHeadless(const QStringList& args) {
  if (args.size() > 1 && args[1] != "print") return runDataCommand(args);
  QString window, pdf, printer, db;
  int number = 0, senderRow = 0, recipientRow = 0;
  // args[0] is the program, args[1] the command.
  for (int i = 2; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&](QString& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    QString v;
    bool ok = true;
    if (a == "--window") ok = value(window);
    else if (a == "--pdf") ok = value(pdf);
    else if (a == "--printer") ok = value(printer);
    else if (a == "--db") ok = value(db);
    else if (a == "--template" && value(v)) number = v.toInt(&ok);
    else if (a == "--sender-row" && value(v)) senderRow = v.toInt(&ok);
    else if (a == "--recipient-row" && value(v)) recipientRow = v.toInt(&ok);
    else return usage(QStringLiteral("unknown or incomplete option ") + a);
    if (!ok) return usage(QStringLiteral("bad value for ") + a);
  }
  auto kind = windowByName(window);
  auto thermal = thermalWindowByName(window);
  if (!kind && !thermal) return usage(QStringLiteral("--window names one of the print or label windows"));
  if (kind && !TemplateLibrary::instance().has(number))
    return usage(QStringLiteral("--template is 1 to 36, or one of the shop's own from %1").arg(kFirstUserTemplate));
  if (thermal && number != 0) return usage(QStringLiteral("a label window has no --template"));
  if (pdf.isEmpty() == printer.isEmpty()) return usage(QStringLiteral("give either --pdf or --printer"));
  if (db.isEmpty()) db = defaultDatabasePath();
  clearStaleTemporaries(db);

  QString error;
  auto connection = openRecordStorage(db, StorageAccess::kReadWrite, error);
  if (!connection) return fail(error);
  RecordSet senders(connection.get());
  if (auto e = senders.requery(Query::all(QString::fromUtf8(kSenderTable)))) return fail(*e);
  const bool imported = thermal ? readsImportedList(*thermal)
                                : *kind == PrintWindowKind::TEddForm || *kind == PrintWindowKind::TPedForm;
  const bool batch = thermal ? isBatch(*thermal) : *kind == PrintWindowKind::TPdForm || *kind == PrintWindowKind::TPedForm;
  // The recipients are walked once, first to last: spooled, so that a
  // batch of 100,000 needs no more memory than one of 10,000.
  RowSpool recipients;
  if (auto e = recipients.fill(*connection, QString::fromUtf8(imported ? kImportTable : kRecipientTable))) return fail(*e);
  if (senderRow < 0 || (senderRow > 0 && senderRow >= senders.rowCount())) return fail(QStringLiteral("no sender row %1").arg(senderRow));
  senders.setCurrentRow(senders.rowCount() ? senderRow : -1);
  if (!batch) {
    if (recipientRow < 0 || (recipientRow > 0 && recipientRow >= recipients.rowCount()))
      return fail(QStringLiteral("no recipient row %1").arg(recipientRow));
    recipients.setCurrentRow(recipients.rowCount() ? recipientRow : -1);
  }

  // Every sheet is journalled as the windows' are, PDF files included.
  PrintJournal* journal = PrintJournal::shared();
  JournalJob job{window, number, pdf.isEmpty() ? printer : QFileInfo(pdf).absoluteFilePath(), pdf.isEmpty()};
  const qint64 journalJob = journal ? journal->beginJob(job) : 0;
  auto sheetDrawn = [&](int band, int page) {
    if (!journal) return;
    recipients.setCurrentRow(batch ? band : recipients.currentRow());
    JournalPage row;
    row.table = QString::fromUtf8(imported ? kImportTable : kRecipientTable);
    row.row = recipients.currentRow();
    row.rowKey = recipients.rowKey(row.row);
    row.name = recipients.field(QStringLiteral("姓名"));
    row.mobile = recipients.field(QStringLiteral("手机"));
    row.waybillNo = recipients.field(QStringLiteral("运单号"));
    row.address = recipients.field(QStringLiteral("地址"));
    for (int c = 0; c < recipients.columnNames().size(); ++c)
      row.recipient.emplace_back(recipients.columnNames()[c], recipients.value(row.row, c));
    for (int c = 0; c < senders.columnCount(); ++c)
      row.sender.emplace_back(senders.columnNames()[c], senders.value(senders.currentRow(), c));
    journal->addPage(journalJob, page, row);
  };
  auto output = [&](const report::Report& r) {
    if (pdf.isEmpty()) {
      report::PrintJob printJob;
      printJob.printerName = printer;
      printJob.title = QStringLiteral("waybill %1").arg(window);
      printJob.pageDrawn = sheetDrawn;
      // Paper from this printer gets its saved correction, as the windows'
      // prints do; a PDF file is never corrected.
      printJob.correction = savedCorrection(printer, number);
      report::PrintOutcome out = report::printReport(r, printJob);
      if (journal)
        journal->endJob(journalJob, out.queueJob,
                        QString::fromUtf8(!out.error.isEmpty() ? kJobAborted : out.queueJob ? kJobPending : kJobUnknown));
      return out.error;
    }
    const QString error = report::writePdf(r, pdf, [&](int done, int) {
      sheetDrawn(done - 1, done);
      return true;
    });
    if (journal) journal->endJob(journalJob, 0, QString::fromUtf8(error.isEmpty() ? kJobCompleted : kJobAborted));
    return error;
  };
  RowSpoolSource source(&recipients);
  auto field = [&](Role role, const QString& column) {
    return role == Role::kSender ? senders.field(column) : recipients.field(column);
  };
  QString written;
  if (thermal) {
    LabelContent content;
    content.field = field;
    content.addressLines = [field](int index) {
      const LabelItem* slot = findLabelItem(QStringLiteral("DBMemo%1").arg(index));
      return ThermalReport::addressLines(field(slot->role, QString::fromUtf8(slot->content)));
    };
    content.date = labelDate(QDate::currentDate());
    ThermalReport label(QPoint(), std::move(content));
    if (batch) label.report().source = &source;
    written = output(label.report());
  } else {
    const WaybillTemplate& t = TemplateLibrary::instance().get(*kind, number);
    WaybillReport waybill(t, WaybillLayout{}, [&](const FieldSlot& s) {
      return WaybillReport::memoLines(s, {}, field(s.role, s.column));
    });
    if (batch) waybill.report().source = &source;
    written = output(waybill.report());
  }
  if (!written.isEmpty()) return fail(written);
  if (recipients.readError()) return fail(*recipients.readError());
  return 0;
}

}  // namespace waybill
