// What the tests of the designer and the manager share: the main window's
// fixture with the shop's templates in a folder of the test's own
// ($XDG_DATA_HOME pointing into its temporary folder), and helpers that
// drive a dialog through its widgets by object name.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDir>
#include <QGraphicsView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "platform/report/Fonts.h"
#include "templates/TemplateLibrary.h"
#include "tests/gui/GuiFixture.h"

namespace designertest {

template <class W>
W* child(QWidget* in, const char* name) {
  W* w = in->findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Clicks the button `name` of a dialog.
inline void press(QWidget* in, const char* name) {
  auto* b = child<QAbstractButton>(in, name);
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
  QTest::mouseClick(b, Qt::LeftButton);
}

// Types into a box as a user does: Latin text as keys, Chinese as an input
// method commits it; then Return unless told not to.
inline void typeInto(QWidget* box, const QString& text, bool enter = true) {
  box->setFocus();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) spin->selectAll();
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
  QWidget* target = box;
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) target = spin->findChild<QLineEdit*>();
  for (QChar c : text) {
    if (c.unicode() < 0x7F) {
      QTest::keyClicks(box, QString(c));
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QApplication::sendEvent(target, &commit);
    }
  }
  if (enter) QTest::keyClick(box, Qt::Key_Return);
}

class DesignerTest : public guitest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    static const bool fonts = [] {
      report::installFontSubstitutions();
      return true;
    }();
    (void)fonts;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg")));
    folder = waybill::userTemplateFolder();
    waybill::TemplateLibrary::instance().load(folder);
  }
  void TearDown() override {
    // The windows go before the templates they show.
    MainWindowTest::TearDown();
    waybill::TemplateLibrary::instance().load(dir.filePath("none"));
  }

  QMenu* ownMenu(const char* courierMenu) {
    return window->menu(courierMenu)->findChild<QMenu*>(QStringLiteral("OwnTemplates"));
  }
  // The entries of a "自定义模板" submenu, as their texts.
  QStringList ownEntries(const char* courierMenu) {
    QStringList out;
    for (QAction* a : ownMenu(courierMenu)->actions()) out << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
  }

  QString folder;  // the shop's templates
};

// A picture file the test draws: white, with what `draw` paints on it.
template <class Draw>
QString drawPicture(const QString& path, QSize size, const char* format, Draw draw) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  draw(p);
  p.end();
  img.save(path, format);
  return path;
}

}  // namespace designertest
