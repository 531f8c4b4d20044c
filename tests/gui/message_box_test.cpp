// The real message box service: which window a box belongs to, whether it
// stays on top with it, and its width against its caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <functional>
#include <vector>

#include "gui/program_main.h"
#include "gui/services.h"

namespace kestrin::test {
namespace {

struct SeenBox {
  bool shown = false;
  QWidget* parent = nullptr;
  bool onTop = false;
  bool active = false;
  int width = 0;
  QString title;
};

// Runs `ask` and, once the box's loop runs, notes what the box looks like and
// presses the button `press`.
SeenBox Observe(const std::function<void()>& ask, QMessageBox::StandardButton press) {
  SeenBox seen;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.shown = true;
    seen.parent = box->parentWidget();
    seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.active = QApplication::activeModalWidget() == box;
    seen.width = box->width();
    seen.title = box->windowTitle();
    box->button(press)->click();
  });
  timer.start(0);
  ask();
  return seen;
}

TEST(MessageBoxService, BelongsToTheOpenModalDialogElseToTheWindow) {
  QWidget window;
  window.show();
  QtMessageService messages(&window);

  // No dialog open: the main window's box.
  SeenBox seen = Observe([&] { messages.Warning(QStringLiteral("请输入正整数!")); }, QMessageBox::Ok);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.parent, &window);
  EXPECT_FALSE(seen.onTop);

  // A modal dialog that stays on top (the settings dialogs): the box belongs
  // to it and stays on top as well, for a plain box and for a question.
  QDialog dialog(&window);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.setModal(true);
  bool answer = false;
  for (bool question : {false, true}) {
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
      seen = Observe(
          [&] {
            if (question) answer = messages.AskYesNo(QStringLiteral("是否保存?"));
            else messages.Error(QStringLiteral("接收端口请输入正整数(1-65535)!"));
          },
          question ? QMessageBox::Yes : QMessageBox::Ok);
      EXPECT_TRUE(dialog.isVisible()) << "the box must not close its dialog";
      dialog.reject();
    });
    inside.start(0);
    dialog.exec();
    ASSERT_TRUE(seen.shown) << question;
    EXPECT_EQ(seen.parent, &dialog) << question;
    EXPECT_TRUE(seen.onTop) << question;
    EXPECT_TRUE(seen.active) << question;
  }
  EXPECT_TRUE(answer);

  // Once the dialog has closed, boxes go back to the main window.
  seen = Observe([&] { messages.Information(QStringLiteral("OK")); }, QMessageBox::Ok);
  EXPECT_EQ(seen.parent, &window);
}

TEST(MessageBoxService, ShortTextStillLeavesRoomForTheCaption) {
  const QString previous = QApplication::applicationName();
  QApplication::setApplicationName(QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具"));
  QWidget window;
  QtMessageService messages(&window);
  const SeenBox seen = Observe([&] { messages.Warning(QStringLiteral("!")); }, QMessageBox::Ok);
  QApplication::setApplicationName(previous);
  ASSERT_TRUE(seen.shown);
  QFont bold = window.font();
  bold.setBold(true);
  // The caption and the frame's icon and three buttons, square glyphs at
  // least a text line high, side by side in the title bar.
  const QFontMetrics title(bold);
  EXPECT_GE(seen.width, title.horizontalAdvance(seen.title) + 4 * title.height());
}

// The texts of Qt's own that the programs show: standard buttons of a box
// and labels of a file dialog, each with the context and source text under
// which Qt looks it up.
struct QtText {
  const char* context;
  const char* source;
  QString shown;
};

std::vector<QtText> ShownQtTexts() {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("KestrinNet"), QStringLiteral("存在同名文件,是否替换?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
  QFileDialog files(nullptr, QString(), QString(), QStringLiteral("发报文件 (*.snd)"));
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptSave);
  return {{"QPlatformTheme", "&Yes", box.button(QMessageBox::Yes)->text()},
          {"QPlatformTheme", "&No", box.button(QMessageBox::No)->text()},
          {"QPlatformTheme", "OK", box.button(QMessageBox::Ok)->text()},
          {"QFileDialog", "Look in:", files.labelText(QFileDialog::LookIn)},
          {"QPlatformTheme", "Cancel", files.labelText(QFileDialog::Reject)}};
}

bool HasHanCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// Once Qt's Chinese catalogue is installed, each of these texts is the
// catalogue's own translation, in Chinese, in place of Qt's English.
TEST(QtOwnTexts, StandardButtonsAndFileDialogsSpeakChinese) {
  const std::vector<QtText> english = ShownQtTexts();
  QTranslator* chinese = InstallQtChineseTexts(*QCoreApplication::instance());
  ASSERT_NE(chinese, nullptr) << "Qt's Chinese translations are not installed";
  const std::vector<QtText> shown = ShownQtTexts();
  std::vector<QString> catalogue;
  for (const QtText& t : shown) catalogue.push_back(chinese->translate(t.context, t.source));
  QCoreApplication::removeTranslator(chinese);
  delete chinese;

  ASSERT_EQ(shown.size(), english.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].source);
    EXPECT_FALSE(catalogue[i].isEmpty()) << "the catalogue has no text for it";
    EXPECT_EQ(shown[i].shown.toStdString(), catalogue[i].toStdString());
    EXPECT_NE(shown[i].shown.toStdString(), english[i].shown.toStdString());
    EXPECT_TRUE(HasHanCharacter(shown[i].shown)) << shown[i].shown.toStdString();
  }
}

}  // namespace
}  // namespace kestrin::test
