// The main window of the terminal, shared by the three programs. The class is
// split into files by concern:
//   tf_main.cpp          construction, layout, shared helpers
//   tf_main_code.cpp     send coding radios and the two conversions
//   tf_main_send.cpp     send path, send options page, send timer
//   tf_main_verify.cpp   check codes page and menu
//   tf_main_commands.cpp menus, tool bar, open/close, pause/resume, clear
//   tf_main_startup.cpp  start-up, INI file, close query, shutdown
//   tf_main_recv.cpp     receive processing, display modes, byte grid
//   tf_main_files.cpp    pane files, auto-save recording
//   tf_main_tools.cpp    calculator, ASCII table, help, the program's icon
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/ini_file.h"
#include "engine/record_file.h"
#include "engine/recv_engine.h"
#include "engine/terminal_state.h"
#include "gui/build_profile.h"
#include "gui/message_gate.h"
#include "gui/services.h"
#include "gui/transport_seam.h"

class QActionGroup;
class QCloseEvent;
class QGroupBox;
class QMenu;
class QMenuBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QFrame;
class QFileDialog;

namespace kestrin {

class StatusPanels;
class TSRichEdit;
class Tf_keywords;
class Tf_filter;
class Tf_trigger;
class Tf_saverecv;
class Tf_ascii;
class HelpWindow;
class GridRecv;
class LongTimer;

// "宋体" 12 pixels high, or the installed CJK family that stands in for it.
QFont PaneFont();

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
  MessageService& Messages() override { return *messages_; }

  // ---- TransportHost -------------------------------------------------------
  TerminalState& State() override { return state_; }
  void ProcessRecvData(const std::uint8_t* bytes, int count) override;
  void AppendLogLine(const QString& line) override;
  void Action_closecom() override;
  void SetSendCommandsEnabled(bool enabled) override;
  void SetSettingsStatusText(const QString& text) override;
  void SetWindowCaption(const QString& caption) override;
  QWidget* HostWindow() override { return this; }
  SendRun SendRunUnderWay() const override { return runUnderWay_; }
  bool SendRunFailed(SendRun run) override;  // tf_main_send.cpp

  // ---- shared helpers ------------------------------------------------------
  // The action of a menu item or tool button by its component name
  // (N_Send, B_com...), created on first use.
  QAction* Act(const QString& name);
  // Tool bar glyph by resource name (IDB_GO...), kept as property "glyph".
  void SetGlyph(QAction* action, const QString& glyph);
  // Menu image by ImageList1 index, kept as property "imageIndex".
  void SetMenuImage(QAction* action, int index);
  void PlayClick() override;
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
  // Sends line index (0-based) of the send pane; outside the pane it reads as
  // an empty line and nothing happens.
  void SendLine(int index);
  void Button_SendClick();   // Button_Send, N_Send (F2)
  void Timer_SendTimer();    // one tick of Timer_Send, by SendMode
  void Button_SendSetupClick();
  void Radio_SingleLineClick();
  void Radio_BlockClick();
  void Radio_RandomLineClick();
  void Check_TimeEnabledClick();
  void Check_FrameNumEnabledClick();
  void Check_RangeEnabledClick();
  void Edit_TimeChange();
  // The resets of a refused send; the timer is off before any box opens.
  void SendModeReset();
  void SendCopiesReset();
  // Timer_Send on or off. On with a period of 0 ms never ticks. Turning it
  // on starts a new run.
  void SetSendTimerOn(bool on);
  bool SendTimerOn() const { return sendTimerOn_; }
  // Random mode's source: returns a number from 0 to upper, both included.
  // Replaceable so that a test can fix the sequence.
  std::function<int(int upper)> SendRandom;

  QTimer* Timer_Send = nullptr;
  QFrame* Pa_SendSetup = nullptr;
  QGroupBox* Group_SendStyle = nullptr;   // "发送方式"
  QGroupBox* Group_SendOption = nullptr;  // "可选方式"
  QRadioButton* Radio_SingleLine = nullptr;
  QRadioButton* Radio_Block = nullptr;
  QRadioButton* Radio_RandomLine = nullptr;
  QCheckBox* Check_TimeEnabled = nullptr;
  QLineEdit* Edit_Time = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* Check_FrameNumEnabled = nullptr;
  QLineEdit* Edit_FrameNum = nullptr;
  QLabel* Label4 = nullptr;
  QCheckBox* Check_RangeEnabled = nullptr;
  QLineEdit* Edit_BeginFramePos = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_EndFramePos = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* Button_SendSetup = nullptr;
  bool sendTimerOn_ = false;
  // The runs of the send timer and of the trigger replies: the latest of
  // each and the latest of each whose failure has been reported. The
  // trigger rows stored before any OK (none, in the program) are run 1.
  std::uint64_t sendTimerRun_ = 0;
  std::uint64_t failedSendTimerRun_ = 0;
  std::uint64_t triggerRun_ = 1;
  std::uint64_t failedTriggerRun_ = 0;
  // The run handing its block to SendBytes now; none outside a handover.
  SendRun runUnderWay_;

  // ---- check codes (tf_main_verify.cpp) ------------------------------------
  QGroupBox* Group_Verify = nullptr;  // "添加校验码类别"
  QRadioButton* Radio_VerifySum = nullptr;
  QRadioButton* Radio_Verify101 = nullptr;
  QRadioButton* Radio_VerifyCDT = nullptr;
  QRadioButton* Radio_VerifyModBus = nullptr;
  QRadioButton* Radio_VerifyDNP = nullptr;
  QRadioButton* Radio_VerifySC1801 = nullptr;
  QPushButton* B_AddVerify = nullptr;  // "添加"; Esc while its tab shows
  // Adds the check code of the checked kind to the caret line of the send pane.
  void B_AddVerifyClick();
  // The six menu items: checks the item's kind, then clicks B_AddVerify.
  void N_VerifySumClick(QAction* sender);
  void Radio_VerifySumClick();
  void Radio_Verify101Click();
  void Radio_VerifyCDTClick();
  void Radio_VerifyModBusClick();
  void Radio_VerifyDNPClick();
  void Radio_VerifySC1801Click();

  // ---- commands, menus, tool bar (tf_main_commands.cpp) --------------------
  QMenuBar* MainMenu1 = nullptr;
  QMenu* Menu_Link = nullptr;     // "功能设定" / "端口监听" / "串口连接"
  QMenu* Menu_Frames = nullptr;   // "报文处理"
  QMenu* Menu_AddVerify = nullptr;  // submenu N_AddVerify "发报添加校验"
  QMenu* Menu_Setup = nullptr;    // "参数设置"
  QMenu* Menu_Options = nullptr;  // "选项"
  QMenu* Menu_View = nullptr;     // "显示"
  QMenu* Menu_Help = nullptr;     // "帮助"
  QMenu* PopupMenu1 = nullptr;    // both panes: copy, cut, paste, select all, undo
  // B_RecvFrameMode and B_RecvBufMode: exactly one is pressed.
  QActionGroup* RecvViewGroup = nullptr;
  void B_comClick();
  void Action_opencom();
  void B_watchClick();
  void Action_StopView();
  void Action_StartView();
  void B_setupcomClick();
  void N_recvclearClick();

  // ---- start-up, INI file, shutdown (tf_main_startup.cpp) ------------------
  void FormCreate();
  // Returns CanClose; closing always proceeds.
  bool FormCloseQuery();
  void FormDestroy();
  // Takes the pane lines and writes the INI file now, as the shutdown does,
  // and runs on: the desktop session asked the program to save. A refused
  // write opens its box only when allowBox, asked then and only then, says
  // so; else the reason goes to the standard error output and the
  // shutdown's write tries again.
  void StoreIniFile(const std::function<bool()>& allowBox);
  // The program ends without its user: no box of the window or its transport
  // opens from now on (shutdown included), nothing waits for an answer.
  void ShowNoMoreBoxes() { gate_->EndShowing(); }
  // Creates a form of the start-up order once and keeps it for the whole
  // run; null for a form this program does not have (yet).
  QWidget* CreateForm(const QString& name);
  std::unique_ptr<IniFile> Ini;
  std::array<std::string, kSavedPaneLines> SavedSendLines{};
  std::array<std::string, kSavedPaneLines> SavedRecvLines{};
  int SavedSendLineCount = 0;
  int SavedRecvLineCount = 0;
  bool CloseQueryDone = false;

  // ---- receive processing and display (tf_main_recv.cpp) -------------------
  // The byte grid, shown instead of RichEdit_Recv in the grid view.
  GridRecv* Grid_Recv = nullptr;
  QMenu* PopupMenu2 = nullptr;  // the grid's "复制" / "全选"
  // The auto-save file of a running recording; one record per hexadecimal
  // log line is written to it while State().AutoSaving is set.
  RecordFile AutoSaveFile;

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

  // The receive log keeps the newest lines that fit within this many
  // characters (line breaks and the empty line behind the last line counted)
  // and this many lines (the empty one counted); older lines are dropped from
  // the top.
  static constexpr int kRecvLogBudgetChars = 4'000'000;
  static constexpr int kRecvLogMaxLines = 100'000;
  // One redraw while data pour in inserts at most this many characters (line
  // breaks counted) and lines, so that the window keeps answering.
  static constexpr int kRecvLogSliceChars = 100'000;
  static constexpr int kRecvLogSliceLines = 2'500;
  // A longer line is shown as several lines of at most this many characters
  // (1365 hexadecimal pairs with their blanks): the text control lays out a
  // line as a whole, so one line of a 64 KiB block (196,607 characters) would
  // take it a fraction of a second on every redraw.
  static constexpr int kRecvLogLineChars = 4095;
  // Appends a line to the receive log, in a colour or the pane's text colour.
  // Lines are drawn in batches; every writer of the log goes through here so
  // that the order of lines holds.
  // A line of byte pairs (`bytePairs`) longer than a piece is cut behind a
  // blank, so that every piece begins on a pair.
  void AppendRecvLog(const QString& line, const QColor& colour = QColor(), bool bytePairs = false);
  // Draws what is pending at once (log lines, grid cells, current cell).
  // Call before reading or saving the log or the grid.
  void FlushRecvDisplay();
  // What the redraw timer does: the next slice of the log and the grid.
  void DrawRecvSlice();
  // Log lines received but not drawn yet.
  int RecvLogPendingLines() const;
  // Every line is drawn and the older lines that have to go are gone.
  bool RecvLogDrawn() const;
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
  void DrawRecvGrid();
  // Inserts at most maxChars and maxLines of the pending lines (at least
  // one line; with `timed`, fewer once the redraw has run long) and trims
  // the log back within its budget.
  void DrawRecvLog(qsizetype maxChars, qsizetype maxLines, bool timed);
  static bool FitsRecvLogBudget(qsizetype lineChars, qsizetype lines);
  void ShowGridPosition();
  void ShowCaretPosition(TSRichEdit* pane);

 public:

  // ---- dialogs: keyword, filter, trigger (tf_main_dialogs.cpp) -------------
  // The window owns the dialogs: each is created once, on first use, and
  // then shown and hidden, so its controls keep what the user left in them.
  Tf_keywords* f_keywords();
  Tf_filter* f_filter();
  Tf_trigger* f_trigger();
  void N_keyWordClick();  // only while the byte grid is shown
  void N_FilterClick();   // only while the log is shown
  void N_triggerClick();
  // Glyph of the tool button and image of the menu item: on when any row of
  // the table is on.
  void SetKeywordGlyph(bool on);
  void SetFilterGlyph(bool on);
  void SetTriggerGlyph(bool on);
  // Each OK of the trigger dialog starts a new run of the trigger replies.
  void StartTriggerRun() { ++triggerRun_; }
  // A reply of the latest run has failed (and switched the replies off).
  bool TriggerRunFailed() const { return failedTriggerRun_ == triggerRun_; }
  // Sends the reply of a matching trigger row. A box asked for meanwhile
  // switches the trigger replies off before it opens.
  void SendTriggerReply(const std::uint8_t* bytes, int count);
  // Every trigger row off, and the glyph and menu image with them; the
  // dialog keeps its ticks and texts, so that one OK turns them on again.
  void TriggerRepliesOff();
  // The keyword, filter or trigger dialog by its form name, else null.
  QWidget* CreateDialogForm(const QString& name);

  // ---- pane files and auto-save recording (tf_main_files.cpp) --------------
  void N_savesendClick();
  void PN_SaveSendAsClick();
  void N_loadsendClick();
  void N_saverecvClick();
  void PN_SaveRecvAsClick();
  void N_loadrecvClick();
  // The four file dialogs, created on first use and kept.
  QFileDialog* SaveSendDialog();
  QFileDialog* OpenSendDialog();
  QFileDialog* SaveRecvDialog();
  QFileDialog* OpenRecvDialog();
  Tf_saverecv* f_saverecv();
  void B_SaveRecvClick();
  void B_PauseSaveClick();
  void Timer_SaveRecvTimer();
  // Starts a recording for `minutes` into the file `name` (as typed) in the
  // current directory; status panel 3 names the file as typed. False with
  // the reason when the file cannot be created; nothing changes then.
  bool StartRecording(const QString& name, qint64 minutes, QString* error);
  // The path of a recording named `name` in the current directory.
  static std::string RecordingPath(const QString& name);
  // Ends a running recording: the file closed, the commands, status panel 3
  // and the timer back to idle.
  void EndRecording();
  // Times a recording; fires once, also after more than 24.8 days.
  LongTimer* Timer_SaveRecv = nullptr;
  // The name under which other programs find the running (or last)
  // recording: its full path, or its path from the current directory where
  // a folder's name is not text.
  QString AutoSaveOpenName;
  // ---- tools and help (tf_main_tools.cpp) ----------------------------------
  // The ASCII table window, created once and kept for the whole run.
  Tf_ascii* f_ascii();
  // The help viewer, created on first use and owned by the window.
  HelpWindow* f_help();
  void N_CalcClick();
  void N_ASCIIClick();
  void N_HelpFileClick();
  void N_AboutClick();
  // The desktop's calculator: the first of the usual calculators found on
  // the PATH, the one of the running desktop first; empty when none is.
  static QString FindCalculator();

 protected:
  // The close box: the close query decides, then the window closes.
  void closeEvent(QCloseEvent* event) override;  // tf_main_startup.cpp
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
  void ConnectDialogCommands(); // tf_main_dialogs.cpp
  void ConnectFileCommands();   // tf_main_files.cpp
  // tf_main_startup.cpp: the pane lines into SavedSendLines and
  // SavedRecvLines; the settings and those lines into the INI file.
  void KeepPaneLines();
  // The path whose write was refused, empty when every key went to the disk.
  std::string WriteIniFile();
  // Runs a file dialog offering the name chosen last in it; the chosen file,
  // or empty when cancelled.
  QString RunFileDialog(QFileDialog* dialog);
  bool SaveFile(const QString& path, std::string_view bytes);
  // Runs an open dialog and reads the chosen file into text with
  // read(path, maxLines, text, error); false when cancelled or when the file
  // cannot be read (reported).
  using PaneFileReader = bool (*)(const std::string& path, int maxLines, std::string& text, FileError* error);
  bool ReadChosenFile(QFileDialog* dialog, PaneFileReader read, int maxLines, QString& path, std::string& text);
  Tf_saverecv* saverecvForm_ = nullptr;
  std::array<QFileDialog*, 4> fileDialogs_{};
  void ConnectToolCommands();   // tf_main_tools.cpp
  Tf_ascii* asciiForm_ = nullptr;
  HelpWindow* helpWindow_ = nullptr;
  Tf_keywords* keywordsForm_ = nullptr;
  Tf_filter* filterForm_ = nullptr;
  Tf_trigger* triggerForm_ = nullptr;

  BuildProfile profile_;
  Transport* transport_;
  TerminalState state_;
  QHash<QString, QAction*> actions_;

  std::unique_ptr<MessageService> ownMessages_;
  // Every box of the window and its transport goes through the gate.
  std::unique_ptr<MessageGate> gate_;
  std::unique_ptr<ClickService> ownClick_;
  std::unique_ptr<LauncherService> ownLauncher_;
  MessageService* messages_;
  ClickService* click_;
  LauncherService* launcher_;
};

}  // namespace kestrin
