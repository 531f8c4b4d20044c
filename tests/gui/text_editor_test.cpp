// Finding the desktop's text editor: the default application for plain text
// from its desktop entry, else a usual editor on PATH, else nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gui/services.h"

namespace kestrin::test {
namespace {

class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid() && system.isValid());
    lookup.dataDirs = {home.path(), system.path()};
    lookup.defaultTextApp = [this] { return defaultApp; };
    lookup.findExecutable = [this](const QString& name) {
      if (name.startsWith(QLatin1Char('/'))) return installed.contains(name) ? name : QString();
      return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
  }
  void Entry(const QTemporaryDir& dataDir, const QString& relative, const QByteArray& text) {
    const QString path = dataDir.filePath(QStringLiteral("applications/") + relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QTemporaryDir home, system;
  DesktopLookup lookup;
  QString defaultApp;
  QStringList installed;
  const QString file = QStringLiteral("/work/rec; rm -rf ~/记录.dat");
};

TEST_F(TextEditorTest, TheDefaultApplicationForPlainText) {
  Entry(system, QStringLiteral("org.example.Edit.desktop"),
        "[Desktop Entry]\nName=Edit\nIcon=edit\nExec=\"/opt/Example Edit/edit\" --new-window %U\n");
  Entry(home, QStringLiteral("org.example.Edit.desktop"), "[Desktop Entry]\nName=Mine\nExec=myedit -n %f\n");
  defaultApp = QStringLiteral("org.example.Edit.desktop");
  installed = {QStringLiteral("/opt/Example Edit/edit"), QStringLiteral("myedit"), QStringLiteral("gedit")};

  // The user's own entry comes first.
  auto command = FindTextEditor(file, lookup);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->program, QStringLiteral("/usr/bin/myedit"));
  EXPECT_EQ(command->arguments, (QStringList{"-n", file}));

  QFile::remove(home.filePath(QStringLiteral("applications/org.example.Edit.desktop")));
  command = FindTextEditor(file, lookup);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->program, QStringLiteral("/opt/Example Edit/edit"));
  EXPECT_EQ(command->arguments, (QStringList{"--new-window", file}));

  // A vendor prefix may be a folder.
  Entry(system, QStringLiteral("kde/kwrite.desktop"), "[Desktop Entry]\nExec=kwrite %U\n");
  defaultApp = QStringLiteral("kde-kwrite.desktop");
  installed << QStringLiteral("kwrite");
  command = FindTextEditor(file, lookup);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->program, QStringLiteral("/usr/bin/kwrite"));
}

TEST_F(TextEditorTest, FallsBackToAUsualEditorAndElseToNothing) {
  installed = {QStringLiteral("mousepad"), QStringLiteral("kate")};
  // No default set, a default without an entry, an entry whose program is
  // missing or whose Exec line cannot be read, a name that is a path.
  Entry(system, QStringLiteral("gone.desktop"), "[Desktop Entry]\nExec=notinstalled %f\n");
  Entry(system, QStringLiteral("bad.desktop"), "[Desktop Entry]\nExec=kate %z\n");
  for (const char* id : {"", "missing.desktop", "gone.desktop", "bad.desktop", "../gone.desktop"}) {
    SCOPED_TRACE(id);
    defaultApp = QString::fromLatin1(id);
    const auto command = FindTextEditor(file, lookup);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, QStringLiteral("/usr/bin/kate"));  // the first of the usual ones installed
    EXPECT_EQ(command->arguments, QStringList{file});
  }
  installed.clear();
  EXPECT_FALSE(FindTextEditor(file, lookup).has_value());
}

}  // namespace
}  // namespace kestrin::test
