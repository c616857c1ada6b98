// The program's commands without a window, for scripts:
//
//   waybill print --window W --template N [--pdf OUT.pdf | --printer NAME]
//                 [--db FILE] [--sender-row K] [--recipient-row K]
//
// prints what "直接打印" in window W on template N prints, from the data.mdb
// of the current folder (or FILE): the first sender row and, in the single
// windows, the first row of their list, unless rows are chosen.  The label
// windows (TRddForm, TPrdForm, TErdForm, TPerdForm) print without --template.
// Template numbers from 101 on are the shop's own (templates/TemplateLibrary.h).
// A batch window also takes [--number-from NUMBER [--number-step K]
// [--renumber | --keep-numbers]]: its sheets are numbered as the window's
// "起始单号" numbers them (sheets/WaybillNumbers.h), and rows that have a
// number are refused unless one of the last two options says what to do.
//
//   waybill import FILE [--sheet NAME] [--map 列=标题[+标题…],…]
//                               replaces the imported list by the file's
//                               orders (.xls, .xlsx, .csv, .txt), through the
//                               mapping given, remembered or proposed
//   waybill export FILE.xls     writes every recipient to a new spreadsheet
//                               (.xlsx when FILE ends so)
//   waybill shipping-export OUT.(xlsx|csv) [--courier NAME]
//                               writes the imported orders' waybill numbers
//                               for the platforms' bulk shipping
//   waybill backup NAME         copies data.mdb to NAME.bak
//   waybill restore FILE        replaces data.mdb by a backup of it
//
// do what the window's commands do, each with [--db FILE], print the
// program's message and exit 0, or 1 with the reason on standard error.
//
//   waybill recognize [FILE] [--sender-city CITY]
//                               reads recipients pasted as text (FILE or
//                               standard input; blocks apart at empty lines)
//                               and prints one JSON object a line of the
//                               columns recognised, with "unsure": [columns]
//                               when some need a look (records/recognize);
//                               CITY decides a district several cities share
#pragma once

#include <QStringList>

namespace waybill {

// True when the arguments name a command of this kind.
bool isHeadlessCommand(int argc, char** argv);
// Runs it; the exit status: 0 done, 1 failed, 2 bad arguments.
int runHeadless(const QStringList& args);

}  // namespace waybill
