#include "app/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/ui/Look.h"
#include "platform/ui/WindowFrame.h"
#include "records/core/Product.h"

namespace waybill {

HelpWindow::HelpWindow(std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent), openUrl_(std::move(openUrl)) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QString::fromUtf8(kProductFullName) + QStringLiteral(" 使用帮助"));
  setFont(ui::programFace());
  // Beside the main window, which stays usable: not modal.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("helpText"));
  // Every link is looked at first: the help's own pages stay here, a web
  // page goes to the browser.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::follow);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    if (!title.isEmpty()) setWindowTitle(title);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("helpCloseButton"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_, 1);
  layout->addWidget(buttons);
  ui::resizeWithinScreen(this, QSize(900, 700));
}

void HelpWindow::open(const QString& file) {
  if (QFileInfo::exists(file)) {
    browser_->setSearchPaths({QFileInfo(file).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(file));
  } else {
    browser_->setHtml(QStringLiteral("<p>找不到帮助文件“%1”，请重新安装本软件。</p>").arg(file.toHtmlEscaped()));
  }
  // Centred on the screen, not on the main window, which is lower than
  // the help is high.
  if (!placed_) ui::centreOnScreen(this);
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void HelpWindow::follow(const QUrl& link) {
  const QUrl target = browser_->source().resolved(link);
  if (target.isLocalFile() || target.scheme().isEmpty()) {
    browser_->setSource(target);
    return;
  }
  openUrl_(target);
}

}  // namespace waybill
