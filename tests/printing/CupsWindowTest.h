// What the window tests over the real cups-pdf queue share: the queue as
// the default printer (else the test is skipped), a print journal of the
// test's own in its temporary data folder, and the shop's sender.
#pragma once

#include <QPrinterInfo>

#include "sheets/PrintJournal.h"
#include "tests/gui/GuiFixture.h"

class CupsWindowTest : public guitest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (QPrinterInfo::defaultPrinterName() != "CUPS-PDF") GTEST_SKIP() << "no cups-pdf default printer (tools/cups-setup.sh)";
    qputenv("XDG_DATA_HOME", dir.filePath("xdg").toUtf8());
    waybill::PrintJournal::resetShared();
    seed("outr", {{"晨帆网店", "广州", "", "", "广州市天河区体育西路1号", "13600001111", "", "王芳", "", "", "", ""}});
  }
  // The batch window for table inr, open on template `number` (modal to
  // no one).
  waybill::PrintWindow* openBatchWindow(int number) {
    waybill::PrintWindow* w = window->TPdForm();
    const waybill::WaybillTemplate& t = w->templateOf(number);
    w->runModal = [](QDialog*) {};
    w->open(t.caption, number, t.windowHeight);
    return w;
  }
  void TearDown() override {
    waybill::PrintJournal::resetShared();
    qunsetenv("XDG_DATA_HOME");
    MainWindowTest::TearDown();
  }
};
