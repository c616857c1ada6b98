// "打印机校正" from the windows: the line at a print window's and a label
// window's foot says the correction in force for its printer and template,
// and its dialog saves, clears and prints the calibration sheet.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "sheets/windows/CorrectionDialog.h"
#include "sheets/windows/CorrectionLine.h"
#include "sheets/PrinterCorrection.h"
#include "tests/gui/GuiFixture.h"

using namespace guitest;
using namespace waybill;
using report::PaperCorrection;

namespace {

// The window tests with the user's data folder in the test's own.
class CorrectionWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg")));
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    qputenv("XDG_DATA_HOME", saved);
  }

  // Types into a spin box as the user does: all selected, then the keys.
  static void typeInto(QDialog* d, const char* name, const QString& text) {
    auto* box = d->findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
    ASSERT_TRUE(box) << name;
    box->selectAll();
    QTest::keyClicks(box, text);
    box->interpretText();
  }
  static void press(QDialog* d, const char* name) {
    auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->click();
  }
  // Clicks "校正…" on `line` and lets `answer` work the dialog; returns
  // whether the dialog was accepted.
  static bool correct(CorrectionLine* line, const std::function<void(QDialog*)>& answer) {
    bool accepted = false;
    line->runModal = [&](QDialog* d) {
      answer(d);
      accepted = d->result() == QDialog::Accepted;
    };
    line->findChild<QToolButton*>("correctionButton")->click();
    return accepted;
  }

  QByteArray saved;
};

}  // namespace

TEST_F(CorrectionWindowTest, APrintWindowShowsItsCorrectionAndTheDialogSavesAndClearsIt) {
  start();
  PrintWindow* w = window->TPdForm();
  w->printerName = "票据打印机";
  w->runModal = [](QDialog*) {};
  const WaybillTemplate& t = w->templateOf(9);
  w->open(t.caption, 9, t.windowHeight);
  CorrectionLine* line = w->findChild<CorrectionLine*>("correctionLine");
  ASSERT_EQ(line, w->correctionLine());
  EXPECT_EQ(line->text(), "打印机校正：无");
  EXPECT_EQ(line->findChild<QLabel*>("correctionStatus")->text(), line->text());
  // Below the toolbar, at the window's foot.
  EXPECT_GE(line->geometry().top(), 79);
  EXPECT_EQ(line->geometry().bottom(), w->height() - 1);
  std::vector<QRect> onScreen;
  for (size_t slot = 0; slot < t.fieldSlots.size(); ++slot) onScreen.push_back(w->memo(slot)->geometry());

  EXPECT_TRUE(correct(line, [&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "打印机校正");
    EXPECT_EQ(d->findChild<QLabel*>("printerLabel")->text(), "票据打印机");
    EXPECT_TRUE(d->findChild<QLabel*>("templateLabel")->text().startsWith(t.caption));
    typeInto(d, "dxSpinBox", "1.5");
    typeInto(d, "dySpinBox", "-0.8");
    typeInto(d, "scaleXSpinBox", "1.003");
    typeInto(d, "scaleYSpinBox", "1.003");
    press(d, "saveButton");
  }));
  EXPECT_EQ(savedCorrection("票据打印机", 9), (PaperCorrection{1.5, -0.8, 1.003, 1.003}));
  EXPECT_EQ(line->text(), "打印机校正：右移 1.5 mm，下移 -0.8 mm，缩放 1.003 × 1.003");
  // The screen stays as laid out: only paper is corrected.
  for (size_t slot = 0; slot < t.fieldSlots.size(); ++slot) EXPECT_EQ(w->memo(slot)->geometry(), onScreen[slot]) << slot;

  // Another template of the window has none; back on 9 it shows again.
  w->open(w->templateOf(1).caption, 1, w->templateOf(1).windowHeight);
  EXPECT_EQ(line->text(), "打印机校正：无");
  w->open(t.caption, 9, t.windowHeight);
  EXPECT_EQ(line->text(), "打印机校正：右移 1.5 mm，下移 -0.8 mm，缩放 1.003 × 1.003");

  // The dialog starts at what is saved; 取消 changes nothing.
  EXPECT_FALSE(correct(line, [&](QDialog* d) {
    EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>("dxSpinBox")->value(), 1.5);
    EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>("scaleYSpinBox")->value(), 1.003);
    typeInto(d, "dxSpinBox", "3");
    press(d, "cancelButton");
  }));
  EXPECT_EQ(savedCorrection("票据打印机", 9).dxMm, 1.5);

  // 清除 forgets it.
  EXPECT_TRUE(correct(line, [&](QDialog* d) { press(d, "clearButton"); }));
  EXPECT_EQ(savedCorrection("票据打印机", 9), PaperCorrection{});
  EXPECT_EQ(line->text(), "打印机校正：无");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CorrectionWindowTest, TheLabelWindowHasTheLabelsOwnCorrection) {
  start();
  ASSERT_EQ(saveCorrection("标签机", 9, {1, 1, 1, 1}), "");
  ThermalWindow* w = window->thermalWindows()[0];
  w->printerName = "标签机";
  w->runModal = [](QDialog* d) { d->show(); };
  w->open("热敏快递单模板");
  QApplication::processEvents();
  CorrectionLine* line = w->correctionLine();
  EXPECT_EQ(line->text(), "打印机校正：无");
  EXPECT_TRUE(correct(line, [&](QDialog* d) {
    EXPECT_TRUE(d->findChild<QLabel*>("templateLabel")->text().contains("100.0 × 180.4 mm"));
    typeInto(d, "dySpinBox", "2.3");
    press(d, "saveButton");
  }));
  EXPECT_EQ(savedCorrection("标签机", 0), (PaperCorrection{0, 2.3, 1, 1}));
  EXPECT_EQ(savedCorrection("标签机", 9), (PaperCorrection{1, 1, 1, 1}));
  EXPECT_EQ(line->text(), "打印机校正：右移 0.0 mm，下移 2.3 mm，缩放 1.000 × 1.000");
  // The line keeps to the foot of the window as it is resized.
  w->resize(900, 700);
  QApplication::processEvents();
  EXPECT_EQ(line->geometry().bottom(), w->height() - 1);
  w->hide();
}

// What cannot be done goes to the standard error box and leaves the dialog
// open: a correction file that cannot be written, a printer that is none.
TEST_F(CorrectionWindowTest, FailuresGoToTheErrorBoxAndKeepTheDialogOpen) {
  start();
  ASSERT_TRUE(QDir().mkpath(printerCorrectionsPath()));  // a folder where the file goes
  PrintWindow* w = window->TDdForm();
  w->printerName = "没有这台打印机";
  w->runModal = [](QDialog*) {};
  w->open(w->templateOf(1).caption, 1, w->templateOf(1).windowHeight);
  bool stayed = false;
  EXPECT_FALSE(correct(w->correctionLine(), [&](QDialog* d) {
    typeInto(d, "dxSpinBox", "1");
    press(d, "saveButton");
    press(d, "clearButton");
    press(d, "printSheetButton");
    stayed = d->result() != QDialog::Accepted;
  }));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(dialogs.shown.size(), 3u);
  for (const ui::Message& m : dialogs.shown) EXPECT_EQ(m.icon, ui::Icon::kStop) << m.text.toStdString();
  EXPECT_TRUE(dialogs.shown[2].text.contains("没有这台打印机"));
  EXPECT_EQ(w->correctionLine()->text(), "打印机校正：无");
}

// The line and the status line beside it keep to a strip of their own at
// the window's foot: no part of any form, nor of the label's view, lies
// under them.
TEST_F(CorrectionWindowTest, TheWindowsFootCoversNoPartOfTheForm) {
  start();
  ASSERT_EQ(saveCorrection("票据打印机", 9, {1.5, -0.8, 1.003, 1.003}), "");  // the line at its widest
  for (PrintWindow* w : {window->TDdForm(), window->TPdForm()}) {
    w->printerName = "票据打印机";
    w->runModal = [](QDialog*) {};
    for (int n = 1; n <= 36; ++n) {
      const WaybillTemplate& t = w->templateOf(n);
      w->open(t.caption, n, t.windowHeight);
      QWidget* page = w->memo(0)->parentWidget();
      const QRect form(page->mapTo(w, QPoint(t.screenOffset, 0)), QSize(t.bandWidth, t.bandHeight));
      QWidget* foot = w->findChild<QWidget*>("windowFoot");
      EXPECT_FALSE(w->correctionLine()->geometry().intersects(form)) << n;
      EXPECT_FALSE(foot->geometry().intersects(form)) << n;
      EXPECT_TRUE(foot->geometry().contains(w->correctionLine()->geometry())) << n;
      EXPECT_EQ(foot->geometry().bottom(), w->height() - 1) << n;
      // The whole form shows above the foot.
      EXPECT_LE(form.bottom(), foot->geometry().top() - 1) << n;
    }
  }
  ThermalWindow* label = window->thermalWindows()[0];
  label->runModal = [](QDialog* d) { d->show(); };
  label->open("热敏快递单模板");
  QApplication::processEvents();
  const QRect view = label->findChild<QWidget*>("ScrollBox1")->geometry();
  EXPECT_FALSE(label->correctionLine()->geometry().intersects(view));
  EXPECT_FALSE(label->findChild<QWidget*>("windowFoot")->geometry().intersects(view));
  EXPECT_EQ(view.bottom() + 1, label->findChild<QWidget*>("windowFoot")->geometry().top());
  label->hide();
}
