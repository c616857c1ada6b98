// For the tests of the shared table copies (records/core/SharedTables.h):
// the program shares a table read from a file left alone for some seconds;
// a test cannot wait that long, so while one of these lives the margin is
// short, and pauses of settle() stand for the file being left alone.
#pragma once

#include <QThread>
#include <chrono>

#include "records/core/SharedTables.h"

namespace testfiles {

struct ShortSettling {
  ShortSettling() { waybill::tables().setSettledAfter(std::chrono::milliseconds(50)); }
  ~ShortSettling() { waybill::tables().setSettledAfter(waybill::SharedTables::kSettled); }
  static void settle() { QThread::msleep(80); }
};

}  // namespace testfiles
