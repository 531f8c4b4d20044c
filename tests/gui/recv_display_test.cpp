// The receive side of the main window: display switches, captions, enabling,
// positions, the byte grid and blocks handed to the receive entry.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <fstream>
#include <sstream>

#include "engine/send_text.h"
#include "gui/caption_panel.h"
#include "gui/grid_recv.h"
#include "gui/status_panels.h"
#include "window_fixture.h"

namespace kestrin::test {
namespace {

// Tests for the main window's receive side, run through the fixture window. The tests trigger
// actions by object name, call click handlers directly, feed hex blocks to the receive entry, and
// read back state, status bar panels, captions, log lines and grid cells. Reading the log always
// goes through a flush first, because a fed block may still wait to be drawn. The fixture's click
// counter goes up once for each command run. The profile tests build their own windows with fresh
// recorders.
class RecvWindowTest : public WindowTest {
 protected:
  // Looks up one of the window's actions by its object name, passed as Latin-1 text.
  QAction* A(const char* name) { return window->Act(QString::fromLatin1(name)); }
  // Panel 1 shows the caret or grid position, and panel 2 shows the send and receive coding as
  // "send,receive".
  QString Panel(int i) { return window->StatusBar1->PanelText(i); }
  QString Caption() { return window->Pa_recv->Caption(); }
  // Parses hex text such as "01 02" into bytes and hands them to the receive entry as a single
  // block.
  void Feed(const std::string& hex) {
    const std::vector<std::uint8_t> b = HexBodyBytes(hex);
    window->ProcessRecvData(b.data(), static_cast<int>(b.size()));
  }
  // Flushes pending receive output before reading, so that a fed block that is not yet drawn still
  // shows up in the lines.
  QStringList LogLines() {
    window->FlushRecvDisplay();
    return window->RichEdit_Recv->Lines();
  }
  // Reads the foreground of the line's first text fragment. A missing or empty line gives an
  // invalid QColor, so a comparison fails instead of reading a fragment that does not exist.
  QColor LineColour(int line) {
    const QTextBlock block = window->RichEdit_Recv->document()->findBlockByNumber(line);
    if (!block.isValid() || block.text().isEmpty()) return QColor();  // no fragment to read
    return block.begin().fragment().charFormat().foreground().color();
  }
  // Enabled state of the six commands the view switch governs.
  struct Enabling { bool filter, keyword, allInOne; };
  // Also asserts that the menu and tool bar twins agree, so the tests only need the three tool bar
  // states.
  Enabling Enabled() {
    EXPECT_EQ(A("B_Filter")->isEnabled(), A("N_Filter")->isEnabled());
    EXPECT_EQ(A("B_KeyWord")->isEnabled(), A("N_keyWord")->isEnabled());
    EXPECT_EQ(A("B_AllInOne")->isEnabled(), A("N_AllInOne")->isEnabled());
    return {A("B_Filter")->isEnabled(), A("B_KeyWord")->isEnabled(), A("B_AllInOne")->isEnabled()};
  }
};

TEST_F(RecvWindowTest, StartState) {
  const TerminalState& s = window->State();
  // The time prefix, buffer view, ASCII receive and combined log all start off.
  EXPECT_FALSE(s.RecvAscii || s.ShowRecvTime || s.RecvBufMode || s.AllInOne);
  EXPECT_TRUE(window->RichEdit_Recv->isVisibleTo(window.get()));
  EXPECT_FALSE(window->Grid_Recv->isVisibleTo(window.get()));
  EXPECT_TRUE(A("B_RecvFrameMode")->isChecked());
  EXPECT_FALSE(A("B_RecvBufMode")->isChecked());
  EXPECT_EQ(Caption(), QStringLiteral("  接收报文"));
  const Enabling e = Enabled();
  EXPECT_TRUE(e.filter);
  EXPECT_FALSE(e.keyword);
  EXPECT_TRUE(e.allInOne);
  EXPECT_EQ(A("N_RecvASC")->text(), QStringLiteral("接收切换到ASCII方式"));
  EXPECT_EQ(A("N_RecvASC")->property("imageIndex").toInt(), 18);
  EXPECT_EQ(A("B_RecvASC")->property("glyph").toString(), QStringLiteral("IDB_RECVASC"));
  EXPECT_EQ(A("N_RecvShowMode")->text(), QStringLiteral("接收切换为缓冲区模式"));
  EXPECT_EQ(A("N_RecvShowMode")->property("imageIndex").toInt(), 23);
  EXPECT_EQ(A("N_AllInOne")->text(), QStringLiteral("接收与发送位于同一窗口"));
  EXPECT_EQ(A("N_AllInOne")->property("imageIndex").toInt(), 20);
  EXPECT_EQ(A("B_AllInOne")->property("glyph").toString(), QStringLiteral("IDB_ALLINONE"));
  EXPECT_EQ(A("B_AllInOne")->toolTip(), QStringLiteral("发送报文和接收报文位于同一窗口"));
  EXPECT_FALSE(A("B_AllInOne")->isChecked());
  EXPECT_FALSE(A("N_ShowRecvTime")->isChecked());
  EXPECT_FALSE(A("N_Top")->isChecked());
  EXPECT_TRUE(A("N_showtoolbar")->isChecked());
  // Panel 1 stays empty until a position is first shown.
  EXPECT_EQ(Panel(1), QString());
  EXPECT_EQ(Panel(2), QStringLiteral("HEX,HEX"));
}

TEST_F(RecvWindowTest, ReceiveCodingSwitchesEverythingInStep) {
  // Triggering the menu item turns ASCII receive on, and the tool bar action's glyph and tool tip
  // follow it. The tool bar action then turns it back off.
  A("N_RecvASC")->trigger();
  EXPECT_TRUE(window->State().RecvAscii);
  EXPECT_EQ(A("B_RecvASC")->property("glyph").toString(), QStringLiteral("IDB_RECVBYTE"));
  EXPECT_EQ(A("B_RecvASC")->toolTip(), QStringLiteral("接收切换到16进制方式"));
  EXPECT_EQ(A("N_RecvASC")->text(), QStringLiteral("接收切换到16进制方式"));
  EXPECT_EQ(A("N_RecvASC")->property("imageIndex").toInt(), 19);
  EXPECT_EQ(Panel(2), QStringLiteral("HEX,ASCII"));
  A("B_RecvASC")->trigger();
  EXPECT_FALSE(window->State().RecvAscii);
  EXPECT_EQ(A("B_RecvASC")->property("glyph").toString(), QStringLiteral("IDB_RECVASC"));
  EXPECT_EQ(A("B_RecvASC")->toolTip(), QStringLiteral("接收切换到ASCII方式"));
  EXPECT_EQ(A("N_RecvASC")->property("imageIndex").toInt(), 18);
  EXPECT_EQ(Panel(2), QStringLiteral("HEX,HEX"));
  // Each run of the command counts one click, whichever action it came from.
  EXPECT_EQ(click.clicks, 2);

  // While sending in ASCII.
  window->Radio_CodeASC->setChecked(true);
  // With the send side in ASCII, only the second half of panel 2 follows the receive switch.
  A("B_RecvASC")->trigger();
  EXPECT_EQ(Panel(2), QStringLiteral("ASCII,ASCII"));
  A("B_RecvASC")->trigger();
  EXPECT_EQ(Panel(2), QStringLiteral("ASCII,HEX"));

  // The actions are absolute: running one twice changes nothing more.
  window->Action_RecvASCDisabled();
  EXPECT_EQ(Panel(2), QStringLiteral("ASCII,HEX"));
}

TEST_F(RecvWindowTest, TimePrefixMenuItem) {
  // A fixed clock makes the prefix predictable: the time, two spaces, then the hex bytes.
  window->SetRecvClock([] { return TimeOfDay{9, 8, 7}; });
  A("N_ShowRecvTime")->trigger();
  EXPECT_TRUE(A("N_ShowRecvTime")->isChecked());
  EXPECT_TRUE(window->State().ShowRecvTime);
  Feed("01 02");
  // The direct handler toggles just like the menu item, so the prefix goes off and "03" is logged
  // bare.
  window->N_ShowRecvTimeClick();
  EXPECT_FALSE(A("N_ShowRecvTime")->isChecked());
  EXPECT_FALSE(window->State().ShowRecvTime);
  Feed("03");
  EXPECT_EQ(LogLines(), (QStringList{"09:08:07  01 02", "03"}));
  // The trigger and the direct handler call each count as one click.
  EXPECT_EQ(click.clicks, 2);
  // Clearing the log also drops lines that were not drawn yet.
  Feed("04");
  // "04" is still pending here; clearing must drop it too, or the next flush would show it.
  window->ClearRecvLog();
  EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(RecvWindowTest, ViewSwitchFromMenuAndToolBarLeaveTheSameState) {
  // Each step names the action to run, whether the grid should be shown afterwards, and the
  // running click total.
  struct Step { const char* action; bool grid; int clicks; };
  // Tool bar to the grid, the same again (click only), menu back, menu again, tool bar back.
  const std::vector<Step> steps = {
      {"B_RecvBufMode", true, 1}, {"B_RecvBufMode", true, 2}, {"N_RecvShowMode", false, 3},
      {"N_RecvShowMode", true, 4}, {"B_RecvFrameMode", false, 5}, {"B_RecvFrameMode", false, 6},
  };
  for (const Step& s : steps) {
    // Running the action for the view already shown still counts a click but changes nothing else,
    // as steps 2 and 6 show. N_RecvShowMode toggles between the two views.
    A(s.action)->trigger();
    SCOPED_TRACE(s.action);
    EXPECT_EQ(window->State().RecvBufMode, s.grid);
    EXPECT_EQ(window->Grid_Recv->isVisibleTo(window.get()), s.grid);
    EXPECT_EQ(window->RichEdit_Recv->isVisibleTo(window.get()), !s.grid);
    EXPECT_EQ(A("B_RecvBufMode")->isChecked(), s.grid);
    EXPECT_EQ(A("B_RecvFrameMode")->isChecked(), !s.grid);
    EXPECT_EQ(Caption(), s.grid ? QStringLiteral("  接收报文缓冲区") : QStringLiteral("  接收报文"));
    EXPECT_EQ(A("N_RecvShowMode")->text(), s.grid ? QStringLiteral("接收切换到帧模式") : QStringLiteral("接收切换到缓冲区模式"));
    EXPECT_EQ(A("N_RecvShowMode")->property("imageIndex").toInt(), s.grid ? 22 : 23);
    // The grid view enables the keyword pair and disables the filter and combined-log pairs; the
    // log view does the reverse.
    const Enabling e = Enabled();
    EXPECT_EQ(e.filter, !s.grid);
    EXPECT_EQ(e.keyword, s.grid);
    EXPECT_EQ(e.allInOne, !s.grid);
    EXPECT_EQ(click.clicks, s.clicks);
  }
}

TEST_F(RecvWindowTest, CombinedLogSwitchAndTheGridView) {
  // Turning the combined log on switches the caption, tool tip, menu text, glyph and image index
  // to the form that offers the way back.
  A("B_AllInOne")->trigger();
  EXPECT_TRUE(window->State().AllInOne);
  EXPECT_TRUE(A("B_AllInOne")->isChecked());
  EXPECT_EQ(Caption(), QStringLiteral("  发送和接收报文"));
  EXPECT_EQ(A("B_AllInOne")->toolTip(), QStringLiteral("接收窗口仅显示接收报文"));
  EXPECT_EQ(A("N_AllInOne")->text(), QStringLiteral("接收窗口仅显示接收报文"));
  EXPECT_EQ(A("B_AllInOne")->property("glyph").toString(), QStringLiteral("IDB_SEPARATE"));
  EXPECT_EQ(A("N_AllInOne")->property("imageIndex").toInt(), 21);

  // To the grid and back: the caption is the plain one, the switch still on.
  window->B_RecvBufModeClick();
  EXPECT_FALSE(A("B_AllInOne")->isEnabled());
  window->B_RecvFrameModeClick();
  EXPECT_EQ(Caption(), QStringLiteral("  接收报文"));
  EXPECT_TRUE(window->State().AllInOne);
  EXPECT_TRUE(A("B_AllInOne")->isChecked());
  EXPECT_TRUE(A("B_AllInOne")->isEnabled());

  // Turning the switch off restores the starting texts, glyph and image index.
  A("N_AllInOne")->trigger();
  EXPECT_FALSE(window->State().AllInOne);
  EXPECT_FALSE(A("B_AllInOne")->isChecked());
  EXPECT_EQ(Caption(), QStringLiteral("  接收报文"));
  EXPECT_EQ(A("N_AllInOne")->text(), QStringLiteral("发送报文和接收报文位于同一窗口"));
  EXPECT_EQ(A("B_AllInOne")->property("glyph").toString(), QStringLiteral("IDB_ALLINONE"));
  EXPECT_EQ(A("N_AllInOne")->property("imageIndex").toInt(), 20);
}

// ---- positions -----------------------------------------------------------------

TEST_F(RecvWindowTest, CaretPositionInBothPanes) {
  // Each case sets a pane's text, places an empty selection at the given line and column, and
  // expects panel 1's text.
  struct Case { TSRichEdit* pane; QString text; int line; int column; QString shown; };
  TSRichEdit* send = window->RichEdit_Send;
  TSRichEdit* recv = window->RichEdit_Recv;
  const QString sendText = QStringLiteral("a\nb\nc\nd\n68 04 07");
  const QString logText = QStringLiteral("14:05:09  68 04\n4:05:09  68 04\nRecv: \n");
  // In the send pane each byte takes three columns, so column c gives byte c/3+1; column 8 gives
  // byte 3. In the log a ten-character "hh:mm:ss  " prefix is skipped: column 10 shows the frame
  // alone, columns 11 and 12 give byte 1, and column 13 gives byte 2.
  const std::vector<Case> cases = {
      {send, QString(), 0, 0, QStringLiteral("第1帧第1字节")},
      {send, sendText, 4, 0, QStringLiteral("第5帧第1字节")},
      {send, sendText, 4, 2, QStringLiteral("第5帧第1字节")},
      {send, sendText, 4, 3, QStringLiteral("第5帧第2字节")},
      {send, sendText, 4, 8, QStringLiteral("第5帧第3字节")},
      {recv, logText, 0, 0, QStringLiteral("第1帧")},
      {recv, logText, 0, 10, QStringLiteral("第1帧")},
      {recv, logText, 0, 11, QStringLiteral("第1帧第1字节")},
      {recv, logText, 0, 12, QStringLiteral("第1帧第1字节")},
      {recv, logText, 0, 13, QStringLiteral("第1帧第2字节")},
      {recv, logText, 1, 9, QStringLiteral("第2帧第4字节")},  // one-digit hour: no prefix
      {recv, logText, 2, 6, QStringLiteral("第3帧第3字节")},  // "Recv: " has no prefix
  };
  for (const Case& c : cases) {
    c.pane->setPlainText(c.text);
    Select(c.pane, PosOf(c.pane, c.line, c.column), PosOf(c.pane, c.line, c.column));
    // Blanks the panel so that a stale text cannot pass the check.
    window->StatusBar1->SetPanelText(1, QString());
    // Shift moves nothing, so its press and its release both report the same caret.
    QTest::keyClick(c.pane, Qt::Key_Shift);  // a key that moves nothing: press and release
    EXPECT_EQ(Panel(1), c.shown) << c.text.toStdString() << " " << c.line << ":" << c.column;
  }
}

TEST_F(RecvWindowTest, CaretKeyPressShowsBeforeAndReleaseAfterTheMove) {
  TSRichEdit* send = window->RichEdit_Send;
  send->setPlainText(QStringLiteral("68 04 07"));
  // The caret sits after "68", before the space, at column 2.
  Select(send, 2, 2);
  // The press reports the caret before the move (column 2, byte 1); the release reports it after
  // moving to column 3 (byte 2).
  QTest::keyPress(send, Qt::Key_Right);
  EXPECT_EQ(Panel(1), QStringLiteral("第1帧第1字节"));
  QTest::keyRelease(send, Qt::Key_Right);
  EXPECT_EQ(Panel(1), QStringLiteral("第1帧第2字节"));
}

TEST_F(RecvWindowTest, GridPositionOfTheCurrentCell) {
  // Switches to the grid view so that the grid's handlers report positions.
  window->B_RecvBufModeClick();
  GridRecv* grid = window->Grid_Recv;
  struct Case { int row, col; QString shown; };
  // Rows and columns count from 1 and each row holds 32 bytes, so offset = (row-1)*32 + (col-1).
  // Row 2 gives 0x0020, and row 128, column 32 gives 127*32+31 = 0x0FFF.
  for (const Case& c : std::vector<Case>{{1, 1, "位置：0x0000"}, {2, 1, "位置：0x0020"}, {128, 32, "位置：0x0FFF"}}) {
    grid->MoveTo(c.row, c.col);
    window->Grid_RecvMouseDown();
    EXPECT_EQ(Panel(1), c.shown);
  }
  // A key press shows the cell before the move, its release the one after.
  grid->MoveTo(1, 1);
  QTest::keyPress(grid, Qt::Key_Right);
  EXPECT_EQ(Panel(1), QStringLiteral("位置：0x0000"));
  QTest::keyRelease(grid, Qt::Key_Right);
  EXPECT_EQ(Panel(1), QStringLiteral("位置：0x0001"));
  // Receiving moves the current cell to the newest byte.
  Feed("01 02 03");
  // After "01 02 03" the current cell is the third byte, offset 2, and the key handler reports it.
  window->Grid_RecvKeyDown();
  EXPECT_EQ(Panel(1), QStringLiteral("位置：0x0002"));
}

// ---- grid layout, select all, copy -------------------------------------------

TEST_F(RecvWindowTest, GridLayoutAndColours) {
  GridRecv* grid = window->Grid_Recv;
  QAbstractItemModel* model = grid->model();
  // 128 rows of 32 cells cover offsets 0x0000 to 0x0FFF. Each row header gives its row's start
  // offset, so row index 127 reads 127*32 = 0x0FE0.
  EXPECT_EQ(model->rowCount(), 128);
  EXPECT_EQ(model->columnCount(), 32);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("+0"));
  EXPECT_EQ(model->headerData(15, Qt::Horizontal).toString(), QStringLiteral("+F"));
  EXPECT_EQ(model->headerData(31, Qt::Horizontal).toString(), QStringLiteral("+1F"));
  EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("0000"));
  EXPECT_EQ(model->headerData(127, Qt::Vertical).toString(), QStringLiteral("0FE0"));
  // Columns are 22 pixels wide; the header pixel test below depends on this width.
  EXPECT_EQ(grid->columnWidth(0), 22);
  EXPECT_EQ(grid->rowHeight(0), 18);
  EXPECT_EQ(grid->verticalHeader()->width(), 30);
  EXPECT_FALSE(grid->showGrid());
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid->palette().color(QPalette::Highlight), QColor(0, 0, 255));
  EXPECT_EQ(grid->palette().color(QPalette::HighlightedText), QColor(Qt::white));

  // The newest byte's cell (index 1) turns yellow and becomes current, while the empty cell after
  // it is pale yellow.
  Feed("0A FF");
  window->FlushRecvDisplay();
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("0A"));
  EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("FF"));
  EXPECT_EQ(model->index(0, 2).data().toString(), QString());
  EXPECT_EQ(model->index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
  EXPECT_EQ(model->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 179));
  EXPECT_EQ(grid->currentIndex(), model->index(0, 1));

  // Clearing empties the cells; the next byte starts at row 1, column 1.
  window->ClearRecvGrid();
  EXPECT_EQ(model->index(0, 0).data().toString(), QString());
  Feed("55");
  window->FlushRecvDisplay();
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("55"));
}

TEST(RecvGridProfiles, KestrinLineKeepsTheDefaultSelectionColour) {
  RecordingTransport transport;
  RecordingMessages messages;
  CountingClick click;
  // Two windows of different profiles share one transport, recorder and click counter.
  Tf_main line(BuildProfile::Line(), &transport, WindowServices{&messages, &click, nullptr});
  Tf_main cast(BuildProfile::Cast(), &transport, WindowServices{&messages, &click, nullptr});
  // The Line profile leaves the highlight at the style default but sets its own base colour; the
  // Cast profile uses pure blue.
  EXPECT_NE(line.Grid_Recv->palette().color(QPalette::Highlight), QColor(0, 0, 255));
  EXPECT_EQ(line.Grid_Recv->palette().color(QPalette::HighlightedText), QColor(Qt::white));
  EXPECT_EQ(line.Grid_Recv->palette().color(QPalette::Base), QColor(248, 231, 223));
  EXPECT_EQ(cast.Grid_Recv->palette().color(QPalette::Highlight), QColor(0, 0, 255));
}

// The header texts fit their cells: painted, no text reaches the first or
// the last pixel column of its section (a wider font overprints the next).
TEST(RecvGridProfiles, HeaderTextsStayInsideTheirCells) {
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    RecordingTransport transport;
    RecordingMessages messages;
    CountingClick click;
    Tf_main window(profile, &transport, WindowServices{&messages, &click, nullptr});
    // The window is wide enough for all 32 sections to lie inside the viewport, which the ASSERT
    // below checks.
    window.resize(1400, 700);
    window.B_RecvBufModeClick();
    window.show();
    QApplication::processEvents();
    const QColor pane = profile.paneColor;
    QHeaderView* top = window.Grid_Recv->horizontalHeader();
    // Grabbing the viewport paints the header into an image whose pixels can be read.
    const QImage row = top->viewport()->grab().toImage();
    for (int section = 0; section < 32; ++section) {
      const int x0 = top->sectionViewportPosition(section);
      // A 22-pixel section spans x0 to x0+21, and both edge columns must be plain pane colour at
      // every y.
      ASSERT_LE(x0 + 21, row.width() - 1) << "section " << section << " not shown";
      for (int x : {x0, x0 + 21}) {
        for (int y = 0; y < row.height(); ++y) {
          ASSERT_EQ(row.pixelColor(x, y), pane) << profile.title.toStdString() << " header +"
                                                << std::hex << section << " at x " << std::dec << x - x0;
        }
      }
    }
    QHeaderView* left = window.Grid_Recv->verticalHeader();
    const QImage column = left->viewport()->grab().toImage();
    // The row header is 30 pixels wide, so its edge columns are x 0 and 29.
    ASSERT_EQ(column.width(), 30);
    for (int x : {0, 29}) {
      for (int y = 0; y < column.height(); ++y)
        ASSERT_EQ(column.pixelColor(x, y), pane) << profile.title.toStdString() << " offset column, y " << y;
    }
  }
}

TEST_F(RecvWindowTest, SelectAllAndCopy) {
  window->B_RecvBufModeClick();
  GridRecv* grid = window->Grid_Recv;
  // Nothing received: select all takes row 1 only; its copy is 32 blanks.
  window->Menu_SelectAllClick();
  const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
  EXPECT_EQ(selected.size(), 32);
  window->Menu_CopyClick();
  // Each copied row is its cells' texts, each followed by a space, then CR LF. Empty cells give a
  // single space each, so an empty row gives 32 spaces.
  EXPECT_EQ(QApplication::clipboard()->text(), QString(32, QLatin1Char(' ')) + QStringLiteral("\r\n"));

  // 68 04 in row 1, 07 16 in row 2; a 2 x 2 selection.
  std::string block = "68 04";
  // "68 04" plus 30 "00" fill row 1 exactly, so "07 16" start row 2.
  for (int i = 2; i < 32; ++i) block += " 00";
  block += " 07 16";
  Feed(block);
  window->FlushRecvDisplay();
  QItemSelection box(grid->model()->index(0, 0), grid->model()->index(1, 1));
  grid->selectionModel()->select(box, QItemSelectionModel::ClearAndSelect);
  window->Menu_CopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("68 04 \r\n07 16 \r\n"));

  // Select all now covers rows 1 and 2.
  window->Menu_SelectAllClick();
  // Two rows now hold data, giving 64 cells.
  EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 64);

  // Without a block the current cell alone is copied.
  grid->selectionModel()->clearSelection();
  // NoUpdate moves the current cell without selecting it, leaving Copy with no selection.
  grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0), QItemSelectionModel::NoUpdate);
  window->Menu_CopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("07 \r\n"));
}

TEST_F(RecvWindowTest, ToolBarAndAlwaysOnTop) {
  // The menu item and the direct handler each flip the tool bar's visibility and the check mark
  // together.
  A("N_showtoolbar")->trigger();
  EXPECT_TRUE(window->ToolBar1->isHidden());
  EXPECT_FALSE(A("N_showtoolbar")->isChecked());
  window->N_showtoolbarClick();
  EXPECT_FALSE(window->ToolBar1->isHidden());
  EXPECT_TRUE(A("N_showtoolbar")->isChecked());

  // The window is shown first because changing window flags in Qt hides a visible window. The
  // checks below expect it visible again, with the same size.
  window->show();
  const QRect before = window->geometry();
  A("N_Top")->trigger();
  EXPECT_TRUE(A("N_Top")->isChecked());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());
  window->N_TopClick();
  EXPECT_FALSE(A("N_Top")->isChecked());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry().size(), before.size());
  // Two tool bar toggles plus two stay-on-top toggles.
  EXPECT_EQ(click.clicks, 4);
}

// ---- blocks through the receive entry ---------------------------------------

TEST_F(RecvWindowTest, CombinedLogColoursAndTriggerEcho) {
  // Trigger row 0 has frame length 1 and reply 10 AB, and it answers the fed block.
  TriggerRow& t = window->State().Triggers[0];
  t.enabled = true;
  t.frameLength = 1;
  t.anyRunPos = 1;  // "**": answers every block
  t.replyLength = 2;
  t.reply[0] = 0x10;
  t.reply[1] = 0xAB;
  // The combined log puts a header line before each received and each sent block.
  window->B_AllInOneClick();
  Feed("01 02");
  window->AppendLogLine(QStringLiteral("Connected"));
  // Receive lines are green, the echoed reply is purple, and a plain log line keeps the pane's
  // text colour. The reply goes out once through the transport.
  EXPECT_EQ(LogLines(), (QStringList{"Recv: ", "01 02", "Send: ", "10 AB", "Connected"}));
  const QColor green(0, 128, 0), purple(128, 0, 128);
  EXPECT_EQ(LineColour(0), green);
  EXPECT_EQ(LineColour(1), green);
  EXPECT_EQ(LineColour(2), purple);
  EXPECT_EQ(LineColour(3), purple);
  EXPECT_EQ(LineColour(4), window->RichEdit_Recv->palette().color(QPalette::Text));
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0], std::string("\x10\xAB", 2));
}

TEST_F(RecvWindowTest, CharacterModeLineKeepsBytesInOneLine) {
  // Switches receive to ASCII, so blocks are logged as characters.
  window->B_RecvASCClick();
  Feed("41 42 0D 0A 43 00 44");
  Feed("D6 D0");  // GBK "中"
  const QStringList lines = LogLines();
  // Each block gives one line. The CR LF inside the first block does not split it, and its five
  // characters run from "AB" to "C".
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].size(), 5);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("AB")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("C")));
  EXPECT_EQ(lines[1], QStringLiteral("中"));
}

TEST_F(RecvWindowTest, KeywordPauseStopsTheViewAfterFinishingTheBlock) {
  // Keyword 0 matches byte 0x16 and pauses the view.
  KeywordRow& k = window->State().Keywords[0];
  k.enabled = true;
  k.length = 1;
  k.bytes[0] = 0x16;
  k.color = MakeRgb(255, 0, 0);
  k.pauseRecv = true;
  // The keyword is the block's last byte. The pause is set, but the block is still logged as one
  // whole line.
  Feed("68 16");
  EXPECT_TRUE(window->State().RecvViewPaused);
  EXPECT_EQ(LogLines(), (QStringList{"68 16"}));
}

TEST_F(RecvWindowTest, AutoSaveRecordsGoToTheFile) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + QStringLiteral("/recvdata.dat")).toStdString();
  // Creates the auto-save file; with AutoSaving set, each received record is written to it.
  ASSERT_TRUE(window->AutoSaveFile.Create(path, nullptr));
  window->State().AutoSaving = true;
  window->SetRecvClock([] { return TimeOfDay{14, 5, 9}; });
  // The first record has no time prefix; the prefix is turned on before "03".
  Feed("01 02");
  window->N_ShowRecvTimeClick();
  Feed("03");
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // Each record ends in CR LF and can be read back while the file is still open.
  EXPECT_EQ(got.str(), "01 02\r\n14:05:09  03\r\n");  // written at once, not at close
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

TEST_F(RecvWindowTest, GridShortcutsWhileItHasTheFocus) {
  // The window must be shown, exposed and active, and the grid focused, for the key shortcuts to
  // reach the grid.
  window->show();
  window->B_RecvBufModeClick();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->activateWindow();
  window->Grid_Recv->setFocus();
  // The clipboard is cleared so that only the copy made by Ctrl+C can pass the check.
  QApplication::clipboard()->clear();
  Feed("68 04");
  QTest::keyClick(window->Grid_Recv, Qt::Key_A, Qt::ControlModifier);
  // Only row 1 holds data, so Ctrl+A selects its 32 cells.
  EXPECT_EQ(window->Grid_Recv->selectionModel()->selectedIndexes().size(), 32);  // row 1 only
  QTest::keyClick(window->Grid_Recv, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("68 04 ")));
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

TEST_F(RecvWindowTest, LongLinesAreShownInPiecesWithNothingLost) {
  // 2000 bytes give a hexadecimal line of 5999 characters: shown as a first
  // piece of 1365 whole pairs and the rest, in the line's colour.
  std::vector<std::uint8_t> block(2000);
  // i*7 cut to a byte gives varied values.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  // With the combined log on, the pieces follow a "Recv: " header line.
  window->State().AllInOne = true;
  window->ProcessRecvData(block.data(), static_cast<int>(block.size()));
  const QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("Recv: "));
  // 2000 bytes give 2000*3-1 = 5999 characters. The first piece is 1365 pairs of "XX " (4095
  // characters ending in a space), and the other 1904 characters follow.
  EXPECT_EQ(lines[1].size(), Tf_main::kRecvLogLineChars);
  EXPECT_TRUE(lines[1].endsWith(QLatin1Char(' ')));
  // The pieces join back into the full hex text, so nothing is lost at the split.
  EXPECT_EQ(lines[1] + lines[2], QString::fromLatin1(BytesToHexText(block)));
  // The second piece keeps the receive colour.
  EXPECT_EQ(LineColour(2), QColor(0, 128, 0));

  // A line of exactly the limit stays one line.
  window->ClearRecvLog();
  window->State().AllInOne = false;
  // 1365 bytes give 1365*3-1 = 4094 characters, which fit in one line.
  window->ProcessRecvData(block.data(), 1365);
  EXPECT_EQ(LogLines().size(), 1);

  // Behind the time prefix too, every piece after the first begins on a pair.
  window->ClearRecvLog();
  window->SetRecvClock([] { return TimeOfDay{14, 5, 9}; });
  // Turns the time prefix on, since it was still off.
  window->N_ShowRecvTimeClick();
  window->ProcessRecvData(block.data(), static_cast<int>(block.size()));
  const QStringList timed = LogLines();
  ASSERT_EQ(timed.size(), 2);
  EXPECT_LE(timed[0].size(), Tf_main::kRecvLogLineChars);
  // The prefix takes 10 characters, so 10 + 1361*3 = 4093 fits and one more pair would make 4096.
  // The second piece therefore begins with byte 1361.
  EXPECT_TRUE(timed[1].startsWith(QString::fromLatin1(BytesToHexText(std::span(block).subspan(1361, 1)))));
  EXPECT_EQ(timed[0] + timed[1], QStringLiteral("14:05:09  ") + QString::fromLatin1(BytesToHexText(block)));
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

TEST_F(RecvWindowTest, ClickInTheGridIsNotUndoneByABlockNotDrawnYet) {
  // A sized, shown and exposed window gives visualRect a real point to click.
  window->resize(800, 600);
  window->show();
  window->B_RecvBufModeClick();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::processEvents();
  GridRecv* grid = window->Grid_Recv;
  // Offset 2*32+4 = 68, which is 0x44.
  const QModelIndex target = grid->model()->index(2, 4);  // row 3, column 5: offset 0x44
  const QPoint at = grid->visualRect(target).center();
  // The block is processed, its move of the current cell still waits to be
  // drawn when the click arrives.
  Feed("01 02 03");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  // This flush must not move the current cell back to the block's last byte.
  window->FlushRecvDisplay();
  EXPECT_EQ(grid->currentIndex(), target);
  EXPECT_EQ(Panel(1), QStringLiteral("位置：0x0044"));
  // A block after the click moves the current cell on as before.
  Feed("04");
  window->FlushRecvDisplay();
  // The next byte lands at offset 3 (row 1, column 4). The write position follows the received
  // bytes, not the clicked cell.
  EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 3));
}

}  // namespace
}  // namespace kestrin::test
