// HelpWindow: the help, 使用帮助.html beside the program, shown in a window
// of the program's own, so that F1 needs no browser.  Its pictures come
// from the help's folder and its links to other parts of the help are
// followed in the window; a link to a web page goes to the desktop's
// browser, and only when the user clicks it.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QTextBrowser;

namespace waybill {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  // `openUrl` opens a web page in the desktop's browser.
  HelpWindow(std::function<void(const QUrl&)> openUrl, QWidget* parent = nullptr);

  // Shows the help file `file` (its title as the window's caption) and
  // brings the window to the front.  A file that is not there shows a
  // line that says so.
  void open(const QString& file);
  QTextBrowser* browser() const { return browser_; }

 private:
  void follow(const QUrl& link);

  std::function<void(const QUrl&)> openUrl_;
  QTextBrowser* browser_;
  bool placed_ = false;
};

}  // namespace waybill
