// What differs between the three programs in the terminal: data, not code.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace kestrin {

struct BuildProfile {
  enum class Kind { Net, Cast, Line };
  Kind kind = Kind::Net;

  QString title;            // application title
  QString iniFileName;      // INI file in the current directory
  QString caption;          // window caption (KestrinNet's is set by its TCP role)
  QColor paneColor;         // panes, grid, tab pages, dialog panels
  QColor recvTextColor;     // log text colour; invalid = the window text colour
  int firstSendTab = 0;     // 0 "发送设置", 1 "编码方式", 2 "添加校验"
  QStringList formOrder;    // forms created at start-up, in order
  bool defaultCharset = false;  // switch the pane fonts to the default character set

  // Link menu and open/close texts.
  QString linkMenuTitle;    // "功能设定" / "端口监听" / "串口连接"
  QString openCaption;      // hint and caption while closed
  QString closeCaption;     // hint and caption while open
  QString setupMenuCaption; // "端口及地址配置..." / "串口配置..."
  QString setupHint;        // "端口及地址配置" / "串口配置"

  // Who may send: the send button and its menu item.
  bool sendEnabledAtStart = false;
  bool openEnablesSend = false;    // KestrinLine
  bool closeDisablesSend = true;   // KestrinNet, KestrinLine
  bool hasConnectedFlag = false;   // KestrinNet

  // The ASCII table window: the memo's font, and whether the window's Esc
  // hook closes it from anywhere in the program (KestrinLine).
  QString asciiFontFamily;
  int asciiFontPixels = 12;
  bool asciiCloseOnEscape = false;

  // Name of the program's icon (":/apps/<name>.svg") and of its desktop entry.
  QString desktopName;

  static BuildProfile Net();
  static BuildProfile Cast();
  static BuildProfile Line();
};

}  // namespace kestrin
