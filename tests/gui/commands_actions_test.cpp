// Open/close, pause/resume, the settings opener and clearing the receive pane.
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "gui/grid_recv.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

// What the open/close command shows.
struct LinkFace {
  // What a test compares after each open or close: the state flag, the looks of the toolbar button
  // and the menu item, and whether the setup and send commands are enabled.
  bool portOpen;
  QString glyph, hint, caption;
  int image;
  bool setupButton, setupMenu, sendButton, sendMenu;
};

// Reads the "glyph" property and tooltip of the B_com button, and the caption and "imageIndex"
// property of the N_actcom menu item, along with the enabled state of the setup and send button
// and menu entries.
LinkFace Face(Tf_main& w) {
  QAction* b = w.Act(QStringLiteral("B_com"));
  QAction* n = w.Act(QStringLiteral("N_actcom"));
  return {w.State().PortOpen,
          b->property("glyph").toString(),
          b->toolTip(),
          n->text(),
          n->property("imageIndex").toInt(),
          w.Act(QStringLiteral("B_setupcom"))->isEnabled(),
          w.Act(QStringLiteral("N_setupcom"))->isEnabled(),
          w.Act(QStringLiteral("Button_Send"))->isEnabled(),
          w.Act(QStringLiteral("N_Send"))->isEnabled()};
}

// Compares field by field, so a failure names the field that differs.
void ExpectFace(const LinkFace& a, const LinkFace& e) {
  EXPECT_EQ(a.portOpen, e.portOpen);
  EXPECT_EQ(a.glyph, e.glyph);
  EXPECT_EQ(a.hint, e.hint);
  EXPECT_EQ(a.caption, e.caption);
  EXPECT_EQ(a.image, e.image);
  EXPECT_EQ(a.setupButton, e.setupButton);
  EXPECT_EQ(a.setupMenu, e.setupMenu);
  EXPECT_EQ(a.sendButton, e.sendButton);
  EXPECT_EQ(a.sendMenu, e.sendMenu);
}

// Presses a key in the shown, active window.
void Press(Tf_main& w, Qt::Key key) {
  // keyClick only reaches the shortcuts of an active window, and processEvents lets the work the
  // key started finish before the caller checks.
  QTest::keyClick(&w, key);
  QCoreApplication::processEvents();
}

void ShowActive(Tf_main& w) {
  w.show();
  w.activateWindow();
  // An ASSERT inside a void helper ends only the helper, so the calling test goes on after a
  // failure here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST(CommandsLink, F4TwiceOpensAndClosesInEveryProgram) {
  struct Case {
    BuildProfile profile;
    QString open, close;
    bool sendClosed, sendOpen;  // send commands after the close / the open action
  };
  // Send commands: Net keeps them disabled both ways, Cast keeps them enabled both ways, and Line
  // enables them only while the port is open.
  const std::vector<Case> cases = {
      {BuildProfile::Net(), QStringLiteral("开始监听"), QStringLiteral("停止监听"), false, false},
      {BuildProfile::Cast(), QStringLiteral("开始监听"), QStringLiteral("停止监听"), true, true},
      {BuildProfile::Line(), QStringLiteral("打开串口"), QStringLiteral("关闭串口"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.title.toStdString());
    RecordingTransport transport;
    RecordingMessages messages;
    CountingClick click;
    Tf_main w(c.profile, &transport, WindowServices{&messages, &click, nullptr});
    // A direct close first puts each window in a known closed state. It reaches the transport, so
    // closes is reset afterwards before the F4 presses are counted.
    w.Action_closecom();
    const LinkFace closed{false, QStringLiteral("IDB_GO"), c.open, c.open, 0, true, true, c.sendClosed, c.sendClosed};
    // When open, the setup button is disabled but its menu item stays enabled.
    const LinkFace open{true, QStringLiteral("IDB_STOP"), c.close, c.close, 1, false, true, c.sendOpen, c.sendOpen};
    ExpectFace(Face(w), closed);
    ShowActive(w);
    transport.closes = 0;

    Press(w, Qt::Key_F4);
    ExpectFace(Face(w), open);
    EXPECT_EQ(transport.opens, 1);
    EXPECT_EQ(click.clicks, 1);
    // For profiles that have the connected flag, it is set here so the next close can be seen
    // clearing it.
    if (c.profile.hasConnectedFlag) w.State().Connected = true;

    Press(w, Qt::Key_F4);
    ExpectFace(Face(w), closed);
    EXPECT_EQ(transport.closes, 1);
    EXPECT_EQ(click.clicks, 2);
    EXPECT_FALSE(w.State().Connected);

    // The tool bar button runs the same toggle.
    w.Act(QStringLiteral("B_com"))->trigger();
    ExpectFace(Face(w), open);
    EXPECT_EQ(click.clicks, 3);
  }
}

TEST_F(WindowTest, CloseActionTwiceLeavesTheSameStateAndClosesAgain) {
  window->Action_closecom();
  const LinkFace first = Face(*window);
  window->Action_closecom();
  ExpectFace(Face(*window), first);
  // Each direct close reaches the transport even when the link is already closed, and neither
  // counts a click.
  EXPECT_EQ(transport.closes, 2);
  EXPECT_EQ(click.clicks, 0);
}

TEST(CommandsLink, FailedSerialOpenEndsClosedWithSendDisabled) {
  RecordingTransport transport;
  RecordingMessages messages;
  CountingClick click;
  Tf_main w(BuildProfile::Line(), &transport, WindowServices{&messages, &click, nullptr});
  w.Action_closecom();
  // The port cannot be opened: the transport gives the link up from inside
  // its open routine.
  transport.onOpen = [&] { transport.host->Action_closecom(); };
  w.B_comClick();
  ExpectFace(Face(w), {false, QStringLiteral("IDB_GO"), QStringLiteral("打开串口"), QStringLiteral("打开串口"), 0,
                       true, true, false, false});
}

TEST(CommandsLink, SettingsMenuItemStillOpensTheDialogWhileTheLinkIsOpen) {
  struct DialogTransport : RecordingTransport {
    int dialogs = 0;
    void ShowSettingsDialog() override { ++dialogs; }
  } transport;
  RecordingMessages messages;
  CountingClick click;
  Tf_main w(BuildProfile::Net(), &transport, WindowServices{&messages, &click, nullptr});
  w.Action_closecom();
  w.Act(QStringLiteral("B_setupcom"))->trigger();
  EXPECT_EQ(transport.dialogs, 1);
  // Opening disables the setup button, but the N_setupcom menu item still opens the dialog, and
  // both triggers count a click.
  w.Action_opencom();
  EXPECT_FALSE(w.Act(QStringLiteral("B_setupcom"))->isEnabled());
  w.Act(QStringLiteral("N_setupcom"))->trigger();
  EXPECT_EQ(transport.dialogs, 2);
  EXPECT_EQ(click.clicks, 2);

  Tf_main bare(BuildProfile::Net(), nullptr, WindowServices{&messages, &click, nullptr});
  // With a null transport there is no dialog to count, yet the click is still counted (the third).
  bare.B_setupcomClick();  // no transport: only the click
  EXPECT_EQ(click.clicks, 3);
}

TEST_F(WindowTest, F1PausesAndResumesTheDisplay) {
  ShowActive(*window);
  auto expectView = [&](bool paused, const char* glyph, const char* text, int image) {
    EXPECT_EQ(window->State().RecvViewPaused, paused);
    QAction* b = window->Act(QStringLiteral("B_watch"));
    QAction* n = window->Act(QStringLiteral("N_StopView"));
    EXPECT_EQ(b->property("glyph").toString(), QString::fromLatin1(glyph));
    EXPECT_EQ(b->toolTip(), QString::fromUtf8(text));
    EXPECT_EQ(n->text(), QString::fromUtf8(text));
    EXPECT_EQ(n->property("imageIndex").toInt(), image);
  };
  // Running: glyph IDB_GOON, image 16; paused: IDB_PAUSE, image 17. The text on both names the
  // action the next press takes.
  expectView(false, "IDB_GOON", "暂停接收显示", 16);
  Press(*window, Qt::Key_F1);
  expectView(true, "IDB_PAUSE", "继续接收显示", 17);
  EXPECT_EQ(click.clicks, 1);
  Press(*window, Qt::Key_F1);
  expectView(false, "IDB_GOON", "暂停接收显示", 16);
  EXPECT_EQ(click.clicks, 2);

  // The pause a keyword asks for: the same face, no click.
  window->Action_StopView();
  window->Action_StopView();
  expectView(true, "IDB_PAUSE", "继续接收显示", 17);
  EXPECT_EQ(click.clicks, 2);
  window->Act(QStringLiteral("B_watch"))->trigger();
  expectView(false, "IDB_GOON", "暂停接收显示", 16);
  EXPECT_EQ(transport.opens, 0);
}

TEST_F(WindowTest, ClearingTheGridLeavesNoSelectionOrScrollOnEmptyRows) {
  window->resize(900, 500);
  window->B_RecvBufModeClick();
  window->show();
  QApplication::processEvents();
  // The block fills 125 grid rows, 32 bytes to a row, which is enough for the shown view to
  // scroll.
  std::vector<std::uint8_t> block(4000, 0x55);  // 125 rows: the view scrolls down
  window->ProcessRecvData(block.data(), static_cast<int>(block.size()));
  window->FlushRecvDisplay();
  GridRecv* grid = window->Grid_Recv;
  grid->SelectRows(100);
  ASSERT_GT(grid->verticalScrollBar()->value(), 0);

  window->Act(QStringLiteral("N_recvclear"))->trigger();
  EXPECT_FALSE(grid->selectionModel()->hasSelection());
  // The current cell goes back to row 0, column 0, and both scroll bars go back to the top.
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
  EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
  EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
  // The next block is shown from the top again and followed as before.
  const std::uint8_t next[] = {0x68, 0x16};
  window->ProcessRecvData(next, 2);
  window->FlushRecvDisplay();
  // After a two-byte block the current cell is column 1 of row 0, so writing starts again at the
  // top left.
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 1));
}

TEST_F(WindowTest, ClearingTheLogLeavesTheGridAndClearingTheGridLeavesTheLog) {
  TerminalState& s = window->State();
  const std::uint8_t block[] = {0x68, 0x04, 0x07, 0x16};
  window->ProcessRecvData(block, 4);  // grid cells 1..4 of row 1, and one log line
  window->FlushRecvDisplay();
  const RecvGrid& grid = window->RecvEngineState().Grid();
  ASSERT_EQ(grid.CellText(1, 1), "68");
  ASSERT_EQ(window->RichEdit_Recv->LineCount(), 1);

  // Grid view: cells emptied, position back to the start, log untouched.
  s.RecvBufMode = true;
  window->Act(QStringLiteral("N_recvclear"))->trigger();
  EXPECT_EQ(grid.CellText(1, 1), "");
  EXPECT_EQ(grid.CellColour(1, 1), grid.PaneColour());
  // The write position goes back to row 1, column 0, while the last-frame record keeps row 1,
  // column 4 and length 4.
  EXPECT_EQ(s.GridRow, 1);
  EXPECT_EQ(s.GridCol, 0);
  EXPECT_EQ(s.LastFrameEndRow, 1);
  EXPECT_EQ(s.LastFrameEndCol, 4);
  EXPECT_EQ(s.LastFrameLen, 4);
  EXPECT_EQ(window->RichEdit_Recv->LineCount(), 1);

  // Log view: every line removed, the grid and its position untouched.
  s.RecvBufMode = false;
  window->ProcessRecvData(block, 4);
  window->FlushRecvDisplay();
  ShowActive(*window);
  // Ctrl+Q reaches the window only while it is active, which is why ShowActive comes first.
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(window->RichEdit_Recv->LineCount(), 0);
  EXPECT_EQ(window->RichEdit_Recv->toPlainText(), QString());
  // The second block was written from the reset position, filling cells 1..4 again, so the grid
  // ends at column 4 and clearing the log touches none of it.
  EXPECT_EQ(grid.CellText(1, 4), "16");
  EXPECT_EQ(s.GridRow, 1);
  EXPECT_EQ(s.GridCol, 4);
  // Neither the N_recvclear trigger nor Ctrl+Q counts a click.
  EXPECT_EQ(click.clicks, 0);
}

}  // namespace
}  // namespace kestrin::test
