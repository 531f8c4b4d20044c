// The help viewer: our own HTML pages, compiled into the program, shown in a
// window of the program. A help set keeps the name of the help file the menu
// commands ask for ("Kestrin.chm"); its pages are the resources under
// ":/help/<name without extension>/", and a location names a page and an
// anchor in the help file's own form: "Kestrin.chm::/<page>#<anchor>".
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace kestrin {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  // The help file of the three programs, its start page and the anchor of the
  // contact section on that page.
  static const QString kHelpFile;
  static const QString kStartPage;
  static const QString kContactAnchor;

  explicit HelpWindow(QWidget* owner);

  // The page a location points to: the help file alone means its start page.
  // An empty URL when the location names no help set of the program.
  static QUrl ResolveLocation(const QString& location);

  // Shows the window in front at the location; a location that names no
  // page of the help shows the start page.
  void DisplayTopic(const QString& location);

  QTextBrowser* Browser = nullptr;

 private:
  bool placed_ = false;
};

}  // namespace kestrin
