// The calculator, the ASCII table window, the help viewer and the About page;
// the program's icon on its main window.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include "dialog_fixture.h"
#include "engine/ascii_table.h"
#include "gui/help_window.h"
#include "gui/tf_ascii.h"
#include "gui/tf_filter.h"
#include "gui/tf_keywords.h"

namespace kestrin::test {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

class ToolsTest : public DialogTest {};

TEST_F(ToolsTest, CalculatorIsTheDesktopsOwnOrTheFirstUsualOneWithNoArguments) {
  struct Case {
    QStringList installed;  // executables on the PATH
    QByteArray desktop;     // XDG_CURRENT_DESKTOP
    QString started;        // empty: nothing started
  };
  const std::vector<Case> cases = {
      {{"xcalc", "gnome-calculator"}, "", "gnome-calculator"},
      {{"xcalc", "gnome-calculator", "kcalc"}, "KDE", "kcalc"},
      {{"gnome-calculator", "mate-calc"}, "MATE", "mate-calc"},
      {{"gnome-calculator", "galculator"}, "XFCE", "galculator"},
      {{"xcalc", "kcalc"}, "GNOME", "kcalc"},  // the desktop's own is missing
      {{"qalculate-gtk", "xcalc"}, "", "qalculate-gtk"},
      {{}, "GNOME", ""},
  };
  for (const Case& c : cases) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    for (const QString& name : c.installed) {
      QFile f(bin.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("#!/bin/sh\n");
      f.close();
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A file of a calculator's name that cannot be run does not count.
    QFile plain(bin.filePath(c.installed.isEmpty() ? QStringLiteral("xcalc") : QStringLiteral("unrelated")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    launcher.launched.clear();
    click.clicks = 0;
    window->Act("N_Calc")->trigger();
    EXPECT_EQ(click.clicks, 1);
    if (c.started.isEmpty()) {
      EXPECT_TRUE(launcher.launched.empty()) << c.desktop.toStdString();
      continue;
    }

    ASSERT_EQ(launcher.launched.size(), 1u) << c.started.toStdString();
    EXPECT_EQ(launcher.launched[0].first, bin.filePath(c.started));
    EXPECT_TRUE(launcher.launched[0].second.isEmpty());
  }
}

TEST_F(ToolsTest, AsciiTableIsOneNonModalWindowWithTheTableText) {
  Tf_ascii* created = qobject_cast<Tf_ascii*>(window->CreateForm(QStringLiteral("Tf_ascii")));
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->isVisible());
  window->show();
  window->Act("N_ASCII")->trigger();
  window->Act("N_ASCII")->trigger();
  EXPECT_EQ(click.clicks, 2);
  EXPECT_EQ(window->findChildren<Tf_ascii*>().size(), 1);
  Tf_ascii* table = window->f_ascii();
  EXPECT_EQ(table, created);
  EXPECT_TRUE(table->isVisible());
  EXPECT_FALSE(table->isModal());
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(table->windowTitle(), QStringLiteral("ASCII表"));
  EXPECT_EQ(table->pos(), QPoint(306, 205));
  EXPECT_EQ(table->frameGeometry().size(), QSize(271, 396));

  QStringList expected;
  for (const std::string& line : AsciiTableLines()) expected << QString::fromLatin1(line.c_str());
  EXPECT_EQ(table->Memo1->toPlainText(), expected.join('\n'));
  EXPECT_EQ(table->Memo1->document()->blockCount(), 129);
  EXPECT_TRUE(table->Memo1->isReadOnly());
  EXPECT_EQ(table->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(table->Memo1->palette().color(QPalette::Base), window->Profile().paneColor);

  // Closed, it is hidden and shown again with the same text.
  table->close();
  EXPECT_FALSE(table->isVisible());
  window->N_ASCIIClick();
  EXPECT_TRUE(table->isVisible());
  EXPECT_EQ(table->Memo1->toPlainText(), expected.join('\n'));
}

TEST_F(ToolsTest, AsciiTableFontPerProgram) {
  struct Case {
    BuildProfile profile;
    int pixels;
  };
  for (const Case& c : {Case{BuildProfile::Net(), 12}, Case{BuildProfile::Cast(), 11}, Case{BuildProfile::Line(), 12}}) {
    Open(c.profile);
    EXPECT_EQ(window->f_ascii()->Memo1->font().pixelSize(), c.pixels) << c.profile.title.toStdString();
  }
  Open(BuildProfile::Cast());
  EXPECT_EQ(window->f_ascii()->Memo1->font().family(), QStringLiteral("MS Sans Serif"));
}

TEST_F(ToolsTest, EscAnywhereClosesTheTableOnlyInKestrinLine) {
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    Open(profile);
    window->show();
    window->N_ASCIIClick();
    Tf_ascii* table = window->f_ascii();
    ASSERT_TRUE(table->isVisible());
    const int clicks = click.clicks;
    QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
    QTest::keyClick(table->Memo1, Qt::Key_Escape);
    const bool closes = profile.kind == BuildProfile::Kind::Line;
    EXPECT_EQ(table->isVisible(), !closes) << profile.title.toStdString();
    EXPECT_EQ(click.clicks, clicks) << "the table's Esc plays no click";
    table->close();
  }
}

TEST_F(ToolsTest, KestrinLineTableHookLastsUntilADialogTakesTheEsc) {
  Open(BuildProfile::Line());
  window->show();
  Tf_ascii* table = window->f_ascii();
  // Shown and closed: the hook stays; showing again and Esc in the main
  // window's pane still closes it, and the Esc still reaches the pane.
  window->N_ASCIIClick();
  table->close();
  window->N_ASCIIClick();
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_FALSE(table->isVisible());
  // Esc with the table already hidden changes nothing.
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_FALSE(table->isVisible());

  // A modal dialog takes the single hook: after it, Esc leaves the table open.
  window->N_ASCIIClick();
  window->Act("N_RecvShowMode")->trigger();  // the keyword dialog needs the grid view
  Tf_keywords* keywords = window->f_keywords();
  RunModal(keywords, [&] { window->N_keyWordClick(); }, [&] {
    EXPECT_TRUE(table->isVisible());
    QTest::keyClick(keywords, Qt::Key_Escape);  // the dialog's hook closes the dialog
    EXPECT_FALSE(keywords->isVisible());
  });
  EXPECT_TRUE(table->isVisible());
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_TRUE(table->isVisible());
  // Bringing the open table to the front is no new showing; showing it
  // again after a close takes the hook back.
  window->N_ASCIIClick();
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_TRUE(table->isVisible());
  table->close();
  window->N_ASCIIClick();
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  EXPECT_FALSE(table->isVisible());
}

class HelpTest : public WindowTest {
 protected:
  static QUrl Page(const QString& page) { return QUrl(QStringLiteral("qrc:/help/Kestrin/") + page); }
  // Whether the heading "联系作者" is within the browser's visible area.
  static bool ContactHeadingShown(QTextBrowser* browser) {
    for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next()) {
      if (b.text() != QStringLiteral("联系作者")) continue;
      const QRect r = browser->cursorRect(QTextCursor(b));
      return r.top() >= 0 && r.bottom() <= browser->viewport()->height();
    }
    return false;
  }
};

TEST_F(HelpTest, HelpFileOpensTheStartPageWithAClick) {
  window->show();
  window->Act("N_HelpFile")->trigger();
  EXPECT_EQ(click.clicks, 1);
  EXPECT_TRUE(launcher.launched.empty());
  HelpWindow* help = window->f_help();
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser->source(), Page(HelpWindow::kStartPage));
  EXPECT_EQ(help->Browser->verticalScrollBar()->value(), 0);
  EXPECT_FALSE(help->Browser->toPlainText().isEmpty());
}

TEST_F(HelpTest, AboutOpensTheContactSectionWithoutAClick) {
  window->show();
  window->Act("N_About")->trigger();
  EXPECT_EQ(click.clicks, 0);
  HelpWindow* help = window->f_help();
  ASSERT_TRUE(help->isVisible());
  QUrl contact = Page(HelpWindow::kStartPage);
  contact.setFragment(QStringLiteral("联系作者"));
  EXPECT_EQ(help->Browser->source(), contact);
  EXPECT_GT(help->Browser->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(ContactHeadingShown(help->Browser));

  // Scrolled away and asked again: back at the contact section, one window.
  help->Browser->verticalScrollBar()->setValue(0);
  ASSERT_FALSE(ContactHeadingShown(help->Browser));
  window->N_AboutClick();
  EXPECT_TRUE(ContactHeadingShown(help->Browser));
  EXPECT_EQ(window->findChildren<HelpWindow*>().size(), 1);
  // The help command then shows the start page from its top.
  window->N_HelpFileClick();
  EXPECT_EQ(help->Browser->verticalScrollBar()->value(), 0);
}

TEST(HelpLocation, ResolvesTheHelpFilesPagesAndAnchors) {
  struct Case {
    QString location;
    QString url;  // empty: not a location of the help
  };
  const QString start = QStringLiteral("qrc:/help/Kestrin/Kestrin工业通讯软件帮助系统.htm");
  const std::vector<Case> cases = {
      {"Kestrin.chm", start},
      {"Kestrin.chm::/Kestrin工业通讯软件帮助系统.htm#联系作者 ", start + "#联系作者"},
      {"Kestrin.chm::/line.htm", "qrc:/help/Kestrin/line.htm"},
      {"Kestrin.chm::line.htm#x", "qrc:/help/Kestrin/line.htm#x"},
      {"Kestrin.chm::/missing.htm", ""},
      {"Kestrin.chm::/../kestrin.qrc", ""},
      {"Other.chm", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const QUrl url = HelpWindow::ResolveLocation(c.location);
    EXPECT_EQ(url, c.url.isEmpty() ? QUrl() : QUrl(c.url)) << c.location.toStdString();
  }
}

// Every link between the help pages leads to a page that exists and, where it
// names one, to an anchor on that page.
TEST(HelpPages, LinksAndAnchorsResolve) {
  HelpWindow::ResolveLocation(HelpWindow::kHelpFile);  // loads the pages
  const QString root = QStringLiteral(":/help/Kestrin/");
  QHash<QString, QString> pages;
  for (QDirIterator it(root); it.hasNext();) {
    const QString path = it.next();
    if (!path.endsWith(QLatin1String(".htm"))) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    pages.insert(QFileInfo(path).fileName(), QString::fromUtf8(f.readAll()));
  }
  ASSERT_TRUE(pages.contains(HelpWindow::kStartPage));
  EXPECT_TRUE(pages[HelpWindow::kStartPage].contains(QStringLiteral("name=\"联系作者\"")));

  const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  QSet<QString> linked{HelpWindow::kStartPage};
  for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
    EXPECT_TRUE(page.value().contains(QStringLiteral("<title>"))) << page.key().toStdString();
    for (auto m = href.globalMatch(page.value()); m.hasNext();) {
      const QString target = m.next().captured(1);
      if (target.contains(QLatin1Char(':'))) continue;  // outside the help
      const qsizetype hash = target.indexOf(QLatin1Char('#'));
      const QString file = hash < 0 ? target : target.left(hash);
      const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
      const QString where = page.key() + " -> " + target;
      if (file.endsWith(QLatin1String(".css"))) {
        EXPECT_TRUE(QFile::exists(root + file)) << where.toStdString();
        continue;
      }
      const QString pageName = file.isEmpty() ? page.key() : file;
      ASSERT_TRUE(pages.contains(pageName)) << where.toStdString();
      linked.insert(pageName);
      if (!anchor.isEmpty()) {
        EXPECT_TRUE(pages[pageName].contains(QStringLiteral("name=\"%1\"").arg(anchor))) << where.toStdString();
      }
    }
  }
  // No page is left without a way to reach it.
  for (const QString& name : pages.keys()) EXPECT_TRUE(linked.contains(name)) << name.toStdString();
}

TEST_F(ToolsTest, EachProgramShowsItsOwnIcon) {
  QList<QImage> icons;
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    Open(profile);
    const QImage image = window->windowIcon().pixmap(QSize(48, 48)).toImage();
    ASSERT_FALSE(image.isNull()) << profile.title.toStdString();
    for (const QImage& other : icons) EXPECT_NE(image, other) << profile.title.toStdString();
    icons << image;
    // The program's dialogs and tool windows show it too.
    EXPECT_EQ(window->f_ascii()->windowIcon().cacheKey(), window->windowIcon().cacheKey());
  }
}

}  // namespace
}  // namespace kestrin::test
