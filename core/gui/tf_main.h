// The main window of the terminal, shared by the three programs. The class is
// split into files by concern:
//   tf_main.cpp          construction, layout, shared helpers
//   tf_main_code.cpp     send coding radios and the two conversions
//   tf_main_send.cpp     send path, send options page, send timer
//   tf_main_verify.cpp   check codes page and menu
//   tf_main_commands.cpp menus, tool bar, open/close, pause/resume, clear
//   tf_main_startup.cpp  start-up, INI file, close query, shutdown
//   tf_main_recv.cpp     receive processing, display modes, byte grid
#pragma once

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/recv_engine.h"
#include "engine/terminal_state.h"
#include "gui/build_profile.h"
#include "gui/services.h"
#include "gui/transport_seam.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QFrame;
class QMenu;

namespace kestrin {

class StatusPanels;
class TSRichEdit;
class GridRecv;

// Services handed to the window; a null entry gets the real service.
struct WindowServices {
  MessageService* messages = nullptr;
  ClickService* click = nullptr;
  LauncherService* launcher = nullptr;
};

// A panel with a caption bar above its contents ("  发送报文").
class CaptionPanel;

class Tf_main : public QMainWindow, public TransportHost {
  Q_OBJECT
 public:
  Tf_main(const BuildProfile& profile, Transport* transport, WindowServices services = {},
          QWidget* parent = nullptr);
  ~Tf_main() override;

  const BuildProfile& Profile() const { return profile_; }
  Transport* transport() const { return transport_; }
  MessageService& Messages() { return *messages_; }

  // ---- TransportHost -------------------------------------------------------
  TerminalState& State() override { return state_; }
  void ProcessRecvData(const std::uint8_t* bytes, int count) override;
  void AppendLogLine(const QString& line) override;
  void Action_closecom() override;
  void SetSendCommandsEnabled(bool enabled) override;
  void SetSettingsStatusText(const QString& text) override;
  void SetWindowCaption(const QString& caption) override;
  QWidget* HostWindow() override { return this; }

  // ---- shared helpers ------------------------------------------------------
  // The action of a menu item or tool button by its component name
  // (N_Send, B_com...), created on first use.
  QAction* Act(const QString& name);
  // Tool bar glyph by resource name (IDB_GO...), kept as property "glyph".
  void SetGlyph(QAction* action, const QString& glyph);
  // Menu image by ImageList1 index, kept as property "imageIndex".
  void SetMenuImage(QAction* action, int index);
  void PlayClick();
  // Hands bytes to the transport's send entry; nothing without a transport.
  void SendBytes(const std::uint8_t* bytes, int count);

  // ---- panes and layout ----------------------------------------------------
  TSRichEdit* RichEdit_Send = nullptr;
  TSRichEdit* RichEdit_Recv = nullptr;
  QTabWidget* Page_Send = nullptr;
  QToolBar* ToolBar1 = nullptr;
  StatusPanels* StatusBar1 = nullptr;
  QSplitter* SeSkinSplitter1 = nullptr;
  CaptionPanel* Pa_Send = nullptr;
  CaptionPanel* Pa_recv = nullptr;
  QWidget* Page_SendSetup = nullptr;  // "发送设置"
  QWidget* Page_Code = nullptr;       // "编码方式"
  QWidget* Page_Verify = nullptr;     // "添加校验"

  // ---- send coding and conversions (tf_main_code.cpp) ----------------------
  QFrame* Pa_Code = nullptr;
  QGroupBox* Group_Code = nullptr;
  QRadioButton* Radio_Code16 = nullptr;
  QRadioButton* Radio_CodeASC = nullptr;
  QPushButton* Button_ConvertASC = nullptr;
  QPushButton* Button_Convert16 = nullptr;
  void Radio_Code16Click();
  void Radio_CodeASCClick();
  void Button_ConvertASCClick();
  void Button_Convert16Click();
  // Sends a body as characters with its escapes, `copies` times in one call.
  void SendEscapedText(const std::string& body, int copies);
  // Writes a validated hexadecimal body FramesPerSend times into SendBuffer.
  void SendLineStrToByte(const std::string& body);
  std::array<std::uint8_t, kMaxBlock> SendBuffer{};

  // ---- send path, send options, send timer (tf_main_send.cpp) --------------
  // Validation while typing of an integer edit (copies, range, filter
  // positions): a whole number from 1 to 32767, else a message and "1".
  void Edit_FrameNumChange(QLineEdit* sender);

  // ---- check codes (tf_main_verify.cpp) ------------------------------------

  // ---- commands, menus, tool bar (tf_main_commands.cpp) --------------------

  // ---- start-up, INI file, shutdown (tf_main_startup.cpp) ------------------

  // ---- receive processing and display (tf_main_recv.cpp) -------------------
  // The byte grid, shown instead of RichEdit_Recv in the grid view.
  GridRecv* Grid_Recv = nullptr;
  QMenu* PopupMenu2 = nullptr;  // the grid's "复制" / "全选"
  // The auto-save file of a running recording; one record per hexadecimal
  // log line is written to it while State().AutoSaving is set.
  std::ofstream AutoSaveFile;

  // Receive coding, time prefix, view and combined log switches.
  void B_RecvASCClick();
  void Action_RecvASCEnabled();
  void Action_RecvASCDisabled();
  void N_ShowRecvTimeClick();
  void Action_RecvSwitchToBufMode();
  void Action_RecvSwitchToFrameMode();
  void B_RecvFrameModeClick();
  void B_RecvBufModeClick();
  void N_RecvShowModeClick();
  void B_AllInOneClick();
  // Caret position of a pane, and the grid's current cell, in status panel 1.
  void RichEdit_SendMouseDown(TSRichEdit* sender);
  void RichEdit_SendKeyDown(TSRichEdit* sender);
  void Grid_RecvMouseDown();
  void Grid_RecvKeyDown();
  void N_showtoolbarClick();
  void N_TopClick();
  void Menu_SelectAllClick();
  void Menu_CopyClick();
  // The pause action (minimal: sets RecvViewPaused).
  void Action_StopView();

  // The receive log keeps its newest lines within this many characters (and
  // this many lines); older lines are dropped from the top.
  static constexpr int kRecvLogBudgetChars = 4'000'000;
  static constexpr int kRecvLogMaxLines = 100'000;
  // Appends a line to the receive log, in a colour or the pane's text colour.
  // Lines are drawn in batches; every writer of the log goes through here so
  // that the order of lines holds.
  void AppendRecvLog(const QString& line, const QColor& colour = QColor());
  // Draws what is pending at once (log lines, grid cells, current cell).
  // Call before reading or saving the log or the grid.
  void FlushRecvDisplay();
  // Empties the byte grid (every cell empty, pane colour; GridRow 1, GridCol 0).
  void ClearRecvGrid();
  // Removes every line of the log, those not drawn yet included.
  void ClearRecvLog();
  const RecvEngine& RecvEngineState() const;
  // Replaces the clock of the time prefix (tests).
  void SetRecvClock(std::function<TimeOfDay()> clock);

 private:
  struct RecvSide;
  std::shared_ptr<RecvSide> recv_;
  void ScheduleRecvFlush();
  void ShowGridPosition();
  void ShowCaretPosition(TSRichEdit* pane);

 public:

 protected:
  // Lines acted on by the conversions: the caret line and k - 1 more, k being
  // the number of line breaks in the selection (1 when there is none).
  std::pair<int, int> SelectedLineRange() const;

 private:
  void BuildLayout();
  void BuildCodePage(QWidget* page);
  void BuildSendSetupPage(QWidget* page);
  void BuildVerifyPage(QWidget* page);
  void BuildMenusAndToolBar();  // tf_main_commands.cpp
  void BuildRecvView();         // tf_main_recv.cpp

  BuildProfile profile_;
  Transport* transport_;
  TerminalState state_;
  QHash<QString, QAction*> actions_;

  std::unique_ptr<MessageService> ownMessages_;
  std::unique_ptr<ClickService> ownClick_;
  std::unique_ptr<LauncherService> ownLauncher_;
  MessageService* messages_;
  ClickService* click_;
  LauncherService* launcher_;
};

}  // namespace kestrin
