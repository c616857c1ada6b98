#include "app/Headless.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstring>
#include <numeric>

#include "app/DatabaseFile.h"
#include "platform/fs/standard_output.h"
#include "platform/ui/ErrorText.h"
#include "sheets/Couriers.h"
#include "sheets/PrinterCorrection.h"
#include "sheets/PrintSession.h"
#include "sheets/Sheet.h"
#include "sheets/WaybillNumbers.h"
#include "records/core/OrderImport.h"
#include "records/core/RecordSet.h"
#include "records/core/RowSpool.h"
#include "records/core/ShippingFile.h"
#include "records/core/Spreadsheet.h"
#include "records/core/Schema.h"
#include "records/jetfile/JetBackend.h"
#include "records/recognize/Recognizer.h"
#include "records/server/PgBackend.h"
#include "records/server/PgConnection.h"
#include "sheets/server/ServerJournal.h"
#include "templates/TemplateLibrary.h"

namespace waybill {

bool isHeadlessCommand(int argc, char** argv) {
  if (argc < 2) return false;
  for (const char* command :
       {"print", "import", "export", "shipping-export", "backup", "restore", "recognize", "copy-to-server"})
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
        << "  batch windows (TPdForm, TPedForm, TPrdForm, TPerdForm) also take\n"
        << "                     [--number-from NUMBER [--number-step K]\n"
        << "                      [--renumber | --keep-numbers]]\n"
        << "    NUMBER is the waybill number of the first form; each sheet gets the\n"
        << "    next one (K apart, 1 unless given), printed in its 运单号 field and\n"
        << "    written to its row's 运单号.  Rows that have a number already are\n"
        << "    refused unless --renumber (new numbers) or --keep-numbers (they keep\n"
        << "    theirs and take none) says what to do with them.\n"
        << "       waybill import FILE.(xls|xlsx|csv|txt) [--sheet NAME] [--map 列=标题[+标题…],…] [--merge]\n"
        << "                     [--db FILE]\n"
        << "       waybill export FILE.(xls|xlsx) [--db FILE]\n"
        << "       waybill shipping-export OUT.(xlsx|csv) [--courier NAME] [--db FILE]\n"
        << "       waybill backup NAME [--db FILE]\n"
        << "       waybill restore FILE [--db FILE]\n"
        << "       waybill recognize [FILE] [--sender-city CITY]\n"
        << "       waybill copy-to-server URL [--db FILE]\n"
        << "  every command that takes --db FILE takes --server URL instead: the shop's\n"
        << "  database on a PostgreSQL server, as a libpq connection URI\n"
        << "  (postgresql://USER@HOST:PORT/DATABASE; the password from ~/.pgpass).\n";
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

// An import: the file's sheet through its mapping (the one given, else
// the one remembered or proposed for its titles, which is printed), or as
// the imported list always imported an .xls of its eleven titles.  With
// `merge`, the orders of one recipient import as one parcel each, which is
// said.
int runImport(RecordStorage& storage, const QString& file, const QString& sheetName, const QString& mapText,
              bool merge) {
  const QString failed = QStringLiteral("批量导入EXCEL失败！");
  std::optional<ImportMapping> given;
  if (!mapText.isEmpty()) {
    QString error;
    given = ImportMapping::parse(mapText, error);
    if (!given) return usage(QStringLiteral("--map: ") + error);
  }
  auto merged = [](const std::vector<std::vector<int>>& parcels) {
    std::size_t orders = 0;
    for (const auto& group : parcels) orders += group.size();
    if (!parcels.empty())
      QTextStream(stdout) << QStringLiteral("合并：%1 条订单合并为 %2 个包裹").arg(orders).arg(parcels.size()) << "\n";
    return parcels;
  };
  OrderFile orders;
  if (auto e = OrderFile::open(file, {}, orders)) return report(false, failed, e);
  if (sheetName.isEmpty() && mapText.isEmpty())
    if (auto sheet = orders.standardSheet()) {
      auto e = importSheet(storage, *sheet, {}, merge ? merged(sameRecipientRows(*sheet)) : std::vector<std::vector<int>>{});
      return e ? report(false, failed, e) : report(true, QStringLiteral("批量导入EXCEL成功！"));
    }
  int index = 0;
  if (!sheetName.isEmpty()) {
    index = int(orders.sheetNames.indexOf(sheetName));
    for (int i = 0; index < 0 && i < orders.sheetNames.size(); ++i)
      if (orders.sheetNames[i].compare(sheetName, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0)
      return report(false, failed,
                    QStringLiteral("文件里没有工作表“%1”（有：%2）").arg(sheetName, orders.sheetNames.join(QStringLiteral("、"))));
  }
  OrderSheet sheet;
  if (auto e = orders.read(index, sheet)) return report(false, failed, e);
  const RememberedMappings remembered;
  const ImportMapping mapping = given ? *given : mappingFor(sheet.titles, remembered);
  QTextStream(stdout) << QStringLiteral("导入设置：") << mapping.text() << "\n";
  if (QString rounded = roundedNumbersNote(sheet, mapping); !rounded.isEmpty()) fail(rounded);
  std::vector<std::vector<int>> parcels;
  if (merge && mappingProblem(sheet, mapping).isEmpty()) parcels = merged(sameRecipientOrders(sheet, mapping));
  if (auto e = importOrders(storage, sheet, mapping, {}, parcels)) return report(false, failed, e);
  // The user's own choice is kept for the next file with these titles.
  if (given)
    if (QString e = remembered.remember(sheet.titles, mapping); !e.isEmpty()) fail(e);
  return report(true, QStringLiteral("批量导入EXCEL成功！"));
}

// The store a command works on: the server of --server, the data.mdb of
// --db, or the program's own.  With a server, the print journal is the
// server's too: what a command prints joins the shop's history, and what
// it looks up there (the courier of the imported list) is the shop's.
std::shared_ptr<StorageBackend> commandBackend(const QString& db, const QString& server) {
  if (!server.isEmpty()) {
    server::useServerJournal(server);
    return std::make_shared<server::PgBackend>(server);
  }
  const QString path = QFileInfo(db.isEmpty() ? defaultDatabasePath() : db).absoluteFilePath();
  clearStaleTemporaries(path);
  return std::make_shared<JetBackend>(path);
}

// data.mdb's three tables into an empty database on a server, in one
// transaction, saying how many rows of each went.
int runCopyToServer(const QString& url, const QString& db) {
  clearStaleTemporaries(db);
  std::vector<server::CopyCount> counts;
  if (auto e = server::copyToServer(db, url, counts))
    return report(false, QStringLiteral("复制到服务器失败！"), e->message);
  QStringList said;
  for (const server::CopyCount& c : counts) said << QStringLiteral("%1 %2 条").arg(c.table).arg(c.rows);
  return report(true, QStringLiteral("已复制到服务器 %1：%2").arg(server::describeTarget(url), said.join(QStringLiteral("，"))));
}

// import, export, shipping-export, backup and restore: one file argument
// and --db, and the options of each.
int runDataCommand(const QStringList& args) {
  const QString command = args[1];
  QString file, db, server, sheetName, mapText, courier;
  bool merge = false;
  for (int i = 2; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--db" && hasValue) db = args[++i];
    else if (args[i] == "--server" && hasValue && command != "copy-to-server") server = args[++i];
    else if (command == "import" && args[i] == "--merge") merge = true;
    else if (command == "import" && args[i] == "--sheet" && hasValue) sheetName = args[++i];
    else if (command == "import" && args[i] == "--map" && hasValue) mapText = args[++i];
    else if (command == "shipping-export" && args[i] == "--courier" && hasValue) courier = args[++i];
    else if (file.isEmpty() && !args[i].startsWith("--")) file = args[i];
    else return usage(QStringLiteral("unknown or incomplete option ") + args[i]);
  }
  if (!db.isEmpty() && !server.isEmpty()) return usage(QStringLiteral("give either --db or --server"));
  if (command == "copy-to-server") {
    if (file.isEmpty()) return usage(QStringLiteral("copy-to-server needs the server's URL"));
    return runCopyToServer(file, QFileInfo(db.isEmpty() ? defaultDatabasePath() : db).absoluteFilePath());
  }
  if (file.isEmpty()) return usage(QStringLiteral("%1 needs a file").arg(command));
  auto backend = commandBackend(db, server);

  if (command == "backup") {
    auto error = backend->backUp(backupFileName(file));
    return error ? report(false, QStringLiteral("数据备份失败，请重新备份！"), error->message)
                 : report(true, QStringLiteral("数据备份成功！"));
  }
  if (command == "restore") {
    auto error = backend->restore(file);
    return error ? report(false, QStringLiteral("数据恢复失败，请重新恢复！"), error->message)
                 : report(true, QStringLiteral("数据恢复成功！"));
  }
  // Only an import writes the store; the exports read it, and so work on a
  // write-protected data.mdb or a read-only mount.
  StorageError error;
  auto connection = backend->open(command == "import" ? StorageAccess::kReadWrite : StorageAccess::kReadOnly, error);
  if (!connection) return fail(error.message);
  if (command == "import") return runImport(*connection, file, sheetName, mapText, merge);
  if (command == "shipping-export") {
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) && !file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
      return usage(QStringLiteral("the shipping file is OUT.xlsx or OUT.csv"));
    // Without one, the courier the imported orders were last printed for.
    if (courier.isEmpty()) courier = lastImportedListCourier(PrintJournal::shared());
    if (courier.isEmpty()) return usage(QStringLiteral("--courier NAME: no sheet was printed from the imported list to take the courier from"));
    RecordSet imported(connection.get());
    if (auto e = imported.requery(Query::all(QString::fromUtf8(kImportTable)))) return fail(*e);
    ShippingCount count;
    if (auto e = exportShipping(imported, courier, file, count)) return report(false, ui::errorText(*e), e);
    return report(true, shippingMessage(count));
  }
  const QString exportFailed = QStringLiteral("数据导出失败！");
  RecordSet recipients(connection.get());
  if (auto e = recipients.requery(Query::all(QString::fromUtf8(kRecipientTable)))) return report(false, exportFailed, e);
  if (auto e = exportRecordSet(recipients, exportFileName(file))) return report(false, exportFailed, e);
  return report(true, QStringLiteral("数据导出成功！"));
}

// The rows a batch prints, one band each, when the rows that have a number
// keep it and are not printed again.
class RowSubset : public report::RecordSource {
 public:
  RowSubset(RowSpool* rows, std::vector<int> which) : rows_(rows), which_(std::move(which)) {}
  bool isOpen() const override { return rows_->isOpen(); }
  int rowCount() const override { return int(which_.size()); }
  void moveTo(int band) override {
    band_ = band;
    rows_->setCurrentRow(rowOf(band));
  }
  int band() const { return band_; }
  // An empty batch still prints its one blank sheet, on no row.
  int rowOf(int band) const { return band >= 0 && band < rowCount() ? which_[size_t(band)] : -1; }

 private:
  RowSpool* rows_;
  std::vector<int> which_;
  int band_ = -1;
};

// The numbers of a batch, from `first` by `step`, and the rows it prints:
// every row of `rows`, or with `keep` those still without a number (a
// numbered row was printed before, on a form of its own number).  Rows
// that have a number are refused unless the command said what to do with
// them: a number on a sent parcel is never replaced unasked.
std::optional<QString> planNumbers(RowSpool& rows, const QString& first, int step, bool renumber, bool keep,
                                   std::optional<NumberPlan>& plan, std::vector<int>& printed) {
  QString error;
  auto numbers = WaybillNumbers::from(first, step, error);
  if (!numbers) return error;
  const int column = rows.columnIndex(QString::fromUtf8(kWaybillNoColumn));
  int numbered = 0;
  printed.clear();
  for (int row = 0; row < rows.rowCount(); ++row) {
    const bool has = !rows.value(row, column).trimmed().isEmpty();
    numbered += has ? 1 : 0;
    if (!(has && keep)) printed.push_back(row);
  }
  if (rows.readError()) return *rows.readError();
  if (numbered > 0 && !renumber && !keep)
    return QStringLiteral("有 %1 条记录已有运单号，未打印。加 --renumber 换成新单号，或加 --keep-numbers 保留原单号、不再打印。")
        .arg(numbered);
  std::vector<int> bands(printed.size());
  std::iota(bands.begin(), bands.end(), 0);
  plan = NumberPlan::make(*numbers, bands, nullptr, error);
  if (!plan) return error;
  return std::nullopt;
}

// Recipients pasted as text, from FILE or standard input: each block between
// empty lines is one, printed as one line of JSON keyed by the columns found,
// with the columns the shop should check under "unsure".  --sender-city
// decides a district name several cities share when a paste names no city.
// It needs no database, so it takes no --db.
int runRecognize(const QStringList& args) {
  QString file, senderCity;
  for (int i = 2; i < args.size(); ++i) {
    if (args[i] == "--sender-city") {
      if (i + 1 >= args.size()) return usage(QStringLiteral("--sender-city needs a city"));
      senderCity = args[++i];
    } else if (file.isEmpty() && !args[i].startsWith(QStringLiteral("--"))) {
      file = args[i];
    } else {
      return usage(QStringLiteral("recognize takes at most one file and --sender-city CITY"));
    }
  }
  QFile in;
  if (!file.isEmpty()) {
    in.setFileName(file);
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
  } else if (!in.open(stdin, QIODevice::ReadOnly)) {
    return fail(QStringLiteral("cannot read standard input"));
  }
  QTextStream out(stdout);
  for (const QString& block : recipientBlocks(QString::fromUtf8(in.readAll())))
    out << QString::fromUtf8(recipientJson(recognizeRecipient(block, senderCity))) << "\n";
  out.flush();
  return 0;
}

// print: one sheet or a batch of a window, to a PDF or a printer.
int runPrint(const QStringList& args) {
  QString window, pdf, printer, db, server, numberFrom;
  int number = 0, senderRow = 0, recipientRow = 0, numberStep = 0;
  bool renumber = false, keepNumbers = false;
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
    else if (a == "--server") ok = value(server);
    else if (a == "--template" && value(v)) number = v.toInt(&ok);
    else if (a == "--sender-row" && value(v)) senderRow = v.toInt(&ok);
    else if (a == "--recipient-row" && value(v)) recipientRow = v.toInt(&ok);
    else if (a == "--number-from") ok = value(numberFrom);
    else if (a == "--number-step" && value(v)) numberStep = v.toInt(&ok);
    else if (a == "--renumber") renumber = true;
    else if (a == "--keep-numbers") keepNumbers = true;
    else return usage(QStringLiteral("unknown or incomplete option ") + a);
    if (!ok) return usage(QStringLiteral("bad value for ") + a);
  }
  const SheetWindow* sheetOf = sheetWindow(window);
  if (!sheetOf) return usage(QStringLiteral("--window names one of the print or label windows"));
  const SheetWindow& w = *sheetOf;
  if (w.waybill() && !TemplateLibrary::instance().has(number))
    return usage(QStringLiteral("--template is 1 to 36, or one of the shop's own from %1").arg(kFirstUserTemplate));
  if (!w.waybill() && number != 0) return usage(QStringLiteral("a label window has no --template"));
  if (pdf.isEmpty() == printer.isEmpty()) return usage(QStringLiteral("give either --pdf or --printer"));
  const bool numbering = !numberFrom.isEmpty();
  if (!numbering && (numberStep != 0 || renumber || keepNumbers))
    return usage(QStringLiteral("--number-step, --renumber and --keep-numbers go with --number-from"));
  if (numbering && !w.batch) return usage(QStringLiteral("--number-from numbers the sheets of a batch window"));
  if (renumber && keepNumbers) return usage(QStringLiteral("give either --renumber or --keep-numbers"));
  if (!db.isEmpty() && !server.isEmpty()) return usage(QStringLiteral("give either --db or --server"));
  // A print writes the store only to number its rows.
  StorageError opening;
  auto connection =
      commandBackend(db, server)->open(numbering ? StorageAccess::kReadWrite : StorageAccess::kReadOnly, opening);
  if (!connection) return fail(opening.message);
  QString error;
  RecordSet senders(connection.get());
  if (auto e = senders.requery(Query::all(QString::fromUtf8(kSenderTable)))) return fail(*e);
  // The recipients are walked once, first to last: spooled, so that a
  // batch of 100,000 needs no more memory than one of 10,000.
  const QString table = QString::fromUtf8(w.table);
  RowSpool recipients;
  if (auto e = recipients.fill(*connection, table)) return fail(*e);
  if (senderRow < 0 || (senderRow > 0 && senderRow >= senders.rowCount())) return fail(QStringLiteral("no sender row %1").arg(senderRow));
  senders.setCurrentRow(senders.rowCount() ? senderRow : -1);
  if (!w.batch) {
    if (recipientRow < 0 || (recipientRow > 0 && recipientRow >= recipients.rowCount()))
      return fail(QStringLiteral("no recipient row %1").arg(recipientRow));
    recipients.setCurrentRow(recipients.rowCount() ? recipientRow : -1);
  }

  std::optional<NumberPlan> plan;
  std::vector<int> printed(size_t(w.batch ? recipients.rowCount() : 0));
  std::iota(printed.begin(), printed.end(), 0);
  if (numbering) {
    if (auto e = planNumbers(recipients, numberFrom, numberStep == 0 ? 1 : numberStep, renumber, keepNumbers, plan,
                             printed))
      return fail(*e);
  }
  RowSubset source(&recipients, printed);

  SheetContent content;
  content.field = [&](Role role, const QString& column) {
    if (role == Role::kSender) return senders.field(column);
    if (plan && column == QString::fromUtf8(kWaybillNoColumn))
      if (auto n = plan->of(source.band())) return *n;
    return recipients.field(column);
  };
  content.labelDate = labelDate(QDate::currentDate());
  auto sheet = Sheet::make(w, number, WaybillLayout{}, std::move(content), w.batch ? &source : nullptr, error);
  if (!sheet) return fail(error);

  // Every sheet is journalled as the windows' are, PDF files included.
  PrintSession session(PrintJournal::shared(), report::cupsQueue());
  SheetPrint print;
  print.report = &sheet->report();
  print.job = JournalJob{window, number, {}, pdf.isEmpty()};
  print.rowOf = [&](int band) {
    return journalPage(table, recipients, w.batch ? source.rowOf(band) : recipients.currentRow(), senders);
  };
  print.title = QStringLiteral("waybill %1").arg(window);
  // Paper from this printer gets its saved correction, as the windows'
  // prints do.
  if (pdf.isEmpty()) print.correction = savedCorrection(printer, number);
  if (plan) {
    print.numbers = &*plan;
    print.numberStorage = connection.get();
  }
  const QString written = session.print(print, pdf.isEmpty() ? SheetOutput::printer(printer) : SheetOutput::pdf(pdf)).error;
  if (plan) {
    const auto& numbered = session.numbered();
    if (session.numberingError()) return fail(QStringLiteral("单号未能写入记录：") + *session.numberingError());
    QTextStream out(stdout);
    out << (numbered.empty() ? QStringLiteral("没有记录编号。")
                             : QStringLiteral("已为 %1 条记录编号：%2 至 %3。")
                                   .arg(numbered.size())
                                   .arg(numbered.front().second, numbered.back().second))
        << "\n";
  }
  if (!written.isEmpty()) return fail(written);
  if (recipients.readError()) return fail(*recipients.readError());
  return 0;
}

}  // namespace

int runHeadless(const QStringList& args) {
  int status = 0;
  if (args.size() > 1 && args[1] == "recognize") status = runRecognize(args);
  else if (args.size() > 1 && args[1] != "print") status = runDataCommand(args);
  else status = runPrint(args);
  // What a command prints is part of its work (all recognize does): a
  // full disk under standard output fails the command, and says so.
  const std::string unwritten = atomicfile::closeStandardOutput();
  if (unwritten.empty()) return status;
  fail(QString::fromStdString(unwritten));
  return status != 0 ? status : 1;
}

}  // namespace waybill
