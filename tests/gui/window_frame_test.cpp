// The main window's frame in the three programs.
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include "gui/caption_panel.h"
#include "gui/status_panels.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

// One row per program profile: the title it expects, the Base colour of both panes, and the tab
// shown first.
struct FrameCase {
  BuildProfile profile;
  QString caption;
  QColor pane;
  QString firstTab;
};

// Each case builds its own window from its own recording services, with no launcher. So nothing
// carries over between profiles.
TEST(WindowFrame, PerProgramCaptionColoursAndFirstTab) {
  const std::vector<FrameCase> cases = {
      {BuildProfile::Net(), QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -服务器"),
       QColor(255, 255, 179), QStringLiteral("发送设置")},
      {BuildProfile::Cast(), QStringLiteral("KestrinCast-工业以太网通讯UDP调试工具（V1.11版)"),
       QColor(216, 228, 248), QStringLiteral("编码方式")},
      {BuildProfile::Line(), QStringLiteral("KestrinLine-工业串口通讯调试工具（V1.11版)"),
       QColor(248, 231, 223), QStringLiteral("编码方式")},
  };
  for (const FrameCase& c : cases) {
    RecordingTransport transport;
    RecordingMessages messages;
    CountingClick click;
    // The launcher is null here, which shows a window can be built without one.
    Tf_main window(c.profile, &transport, WindowServices{&messages, &click, nullptr});
    EXPECT_EQ(window.windowTitle(), c.caption);
    EXPECT_EQ(window.RichEdit_Send->palette().color(QPalette::Base), c.pane);
    EXPECT_EQ(window.RichEdit_Recv->palette().color(QPalette::Base), c.pane);
    // Checks the current tab's caption rather than a fixed index. For Net it is the first tab; for
    // Cast and Line it is the coding tab.
    EXPECT_EQ(window.Page_Send->tabText(window.Page_Send->currentIndex()), c.firstTab);
    EXPECT_EQ(window.Pa_Send->Caption(), QStringLiteral("  发送报文"));
    EXPECT_EQ(window.Pa_recv->Caption(), QStringLiteral("  接收报文"));
    EXPECT_EQ(window.StatusBar1->PanelText(2), QStringLiteral("HEX,HEX"));
    EXPECT_FALSE(window.StatusBar1->PanelText(4).isEmpty());
    // Constructing the window makes it the transport's host; no call after construction is needed.
    EXPECT_EQ(transport.host, &window);
  }
}

TEST_F(WindowTest, LayoutTabsAndStatusPanels) {
  ASSERT_EQ(window->Page_Send->count(), 3);
  EXPECT_EQ(window->Page_Send->tabText(0), QStringLiteral("发送设置"));
  EXPECT_EQ(window->Page_Send->tabText(1), QStringLiteral("编码方式"));
  EXPECT_EQ(window->Page_Send->tabText(2), QStringLiteral("添加校验"));
  // These are fixed pixel sizes. Layout or style changes that alter them will fail here.
  EXPECT_EQ(window->Page_Send->height(), 129);
  EXPECT_EQ(window->SeSkinSplitter1->handleWidth(), 3);
  EXPECT_EQ(window->ToolBar1->iconSize(), QSize(32, 32));
  const int widths[5] = {280, 120, 70, 300, 200};
  // The panel index is streamed into the failure message so it names the panel whose width is
  // wrong.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(window->StatusBar1->Panel(i)->width(), widths[i]) << i;
  EXPECT_TRUE(window->StatusBar1->Panel(4)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(window->StatusBar1->Panel(0)->alignment() & Qt::AlignLeft);
  EXPECT_EQ(window->RichEdit_Send->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(window->RichEdit_Recv->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(window->RichEdit_Send->font().pixelSize(), 12);
}

TEST(WindowFrame, LogTextColourPerProgram) {
  RecordingMessages messages;
  CountingClick click;
  // Both windows get a null transport. Only the text colour of the receive pane is checked, so no
  // link is needed.
  Tf_main net(BuildProfile::Net(), nullptr, WindowServices{&messages, &click, nullptr});
  Tf_main cast(BuildProfile::Cast(), nullptr, WindowServices{&messages, &click, nullptr});
  EXPECT_EQ(cast.RichEdit_Recv->palette().color(QPalette::Text), QColor(0, 128, 0));
  // Green log text belongs to the Cast program only; the Net window must use some other colour.
  EXPECT_NE(net.RichEdit_Recv->palette().color(QPalette::Text), QColor(0, 128, 0));
}

}  // namespace
}  // namespace kestrin::test
