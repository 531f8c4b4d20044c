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
#include <memory>
#include <string>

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

namespace kestrin {

class StatusPanels;
class TSRichEdit;
class Tf_keywords;
class Tf_filter;
class Tf_trigger;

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
  void ConnectDialogCommands(); // tf_main_dialogs.cpp
  Tf_keywords* keywordsForm_ = nullptr;
  Tf_filter* filterForm_ = nullptr;
  Tf_trigger* triggerForm_ = nullptr;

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
