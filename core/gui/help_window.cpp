/*
 * Turns help locations of the form file::/page#anchor into qrc URLs within the compiled help
 * pages, and shows them in a browser window with contents, back and forward buttons.
 * ResolveLocation is static and returns an empty URL when the set's folder lacks the start page or
 * the page is missing. DisplayTopic then falls back to the start page, positions the window once,
 * and sets the source only after showing it.
 */
#include "gui/help_window.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// The help pages live in the resource library; referencing its initialiser
// keeps them linked into every program.
static void InitHelpResources() {
  // Guards Q_INIT_RESOURCE so the resources are registered only on the first call, from either
  // ResolveLocation or the constructor.
  static bool done = false;
  if (done) return;
  Q_INIT_RESOURCE(kestrin_help);
  done = true;
}

namespace kestrin {

const QString HelpWindow::kHelpFile = QStringLiteral("Kestrin.chm");
const QString HelpWindow::kStartPage = QStringLiteral("Kestrin工业通讯软件帮助系统.htm");
const QString HelpWindow::kContactAnchor = QStringLiteral("联系作者");

QUrl HelpWindow::ResolveLocation(const QString& location) {
  InitHelpResources();
  const QString text = location.trimmed();
  // Example: "Kestrin.chm::/Page.htm#sec" splits into file "Kestrin.chm", topic "Page.htm" after
  // leading slashes are dropped, and anchor "sec".
  const qsizetype split = text.indexOf(QLatin1String("::"));
  const QString file = split < 0 ? text : text.left(split);
  QString topic = split < 0 ? QString() : text.mid(split + 2);
  while (topic.startsWith(QLatin1Char('/'))) topic.remove(0, 1);
  QString anchor;
  if (const qsizetype hash = topic.indexOf(QLatin1Char('#')); hash >= 0) {
    anchor = topic.mid(hash + 1);
    topic.truncate(hash);
  }
  // completeBaseName drops the extension, so "Kestrin.chm" maps to the folder ":/help/Kestrin/".
  const QString folder = QStringLiteral(":/help/%1/").arg(QFileInfo(file).completeBaseName());
  if (file.isEmpty() || !QFile::exists(folder + kStartPage)) return {};
  if (topic.isEmpty()) topic = kStartPage;
  // A topic containing ".." is refused, so a resolved page always lies in the set's own folder.
  if (topic.contains(QLatin1String("..")) || !QFile::exists(folder + topic)) return {};
  QUrl url;
  url.setScheme(QStringLiteral("qrc"));
  // Dropping the leading ':' gives the qrc path, such as "/help/Kestrin/Page.htm".
  url.setPath(folder.mid(1) + topic);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  return url;
}

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  InitHelpResources();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Kestrin 帮助"));
  resize(880, 680);

  Browser = new QTextBrowser(this);
  Browser->setObjectName(QStringLiteral("HelpBrowser"));
  Browser->setOpenExternalLinks(false);  // the pages link only to each other
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("HelpToolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* home = bar->addAction(QStringLiteral("目录"));
  QAction* back = bar->addAction(QStringLiteral("后退"));
  QAction* forward = bar->addAction(QStringLiteral("前进"));
  // Both start disabled; the browser's backwardAvailable and forwardAvailable signals enable them
  // once there is history.
  back->setEnabled(false);
  forward->setEnabled(false);
  // The help file alone resolves to its start page.
  connect(home, &QAction::triggered, this, [this] { Browser->setSource(ResolveLocation(kHelpFile)); });
  connect(back, &QAction::triggered, Browser, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, Browser, &QTextBrowser::forward);
  connect(Browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this,
          [this] { setWindowTitle(QStringLiteral("Kestrin 帮助 - %1").arg(Browser->documentTitle())); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(Browser);
}

void HelpWindow::DisplayTopic(const QString& location) {
  QUrl url = ResolveLocation(location);
  if (url.isEmpty()) url = ResolveLocation(kHelpFile);
  if (!placed_) {
    // First shown centred on the program's window; then where the user left it.
    placed_ = true;
    if (const QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
  // Shown first: the browser scrolls to an anchor only once it is visible.
  Browser->setSource(url);
}

}  // namespace kestrin
