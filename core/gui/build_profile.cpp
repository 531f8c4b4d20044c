/*
 * Builds the three programs' profiles: Common fills in the captions, form order and ASCII font
 * that they share, and each factory starts from a copy of it and overrides what differs. A field
 * that neither Common nor a factory sets keeps the default declared in BuildProfile.
 */
#include "gui/build_profile.h"

namespace kestrin {
namespace {

BuildProfile Common() {
  BuildProfile p;
  // Line replaces this order with one that creates Tf_filter after Tf_ascii.
  p.formOrder = {"Tf_main", "TF_csn", "Tf_keywords", "Tf_filter", "Tf_trigger", "Tf_ascii", "Tf_saverecv"};
  p.openCaption = QStringLiteral("开始监听");
  p.closeCaption = QStringLiteral("停止监听");
  p.setupMenuCaption = QStringLiteral("端口及地址配置...");
  p.setupHint = QStringLiteral("端口及地址配置");
  p.asciiFontFamily = QStringLiteral("宋体");
  p.asciiFontPixels = 12;
  return p;
}

}  // namespace

BuildProfile BuildProfile::Net() {
  BuildProfile p = Common();
  p.kind = Kind::Net;
  p.title = QStringLiteral("KestrinNet");
  p.iniFileName = QStringLiteral("KestrinNet.ini");
  p.caption = QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -服务器");
  p.paneColor = QColor(255, 255, 179);
  // A default QColor is invalid, which the header defines as using the window text colour.
  p.recvTextColor = QColor();
  p.firstSendTab = 0;
  // Only Net sets defaultCharset and hasConnectedFlag; Cast and Line keep both false.
  p.defaultCharset = true;
  p.linkMenuTitle = QStringLiteral("功能设定");
  p.sendEnabledAtStart = false;
  p.closeDisablesSend = true;
  p.hasConnectedFlag = true;
  p.desktopName = QStringLiteral("kestrinnet");
  return p;
}

BuildProfile BuildProfile::Cast() {
  BuildProfile p = Common();
  p.kind = Kind::Cast;
  p.title = QStringLiteral("KestrinCast");
  p.iniFileName = QStringLiteral("KestrinCast.ini");
  p.caption = QStringLiteral("KestrinCast-工业以太网通讯UDP调试工具（V1.11版)");
  p.paneColor = QColor(216, 228, 248);
  p.recvTextColor = QColor(0, 128, 0);
  p.firstSendTab = 1;
  p.linkMenuTitle = QStringLiteral("端口监听");
  p.sendEnabledAtStart = true;
  p.closeDisablesSend = false;
  // Cast replaces Common's ASCII font with an 11-pixel one; Net and Line keep the 12-pixel font.
  p.asciiFontFamily = QStringLiteral("MS Sans Serif");
  p.asciiFontPixels = 11;
  p.desktopName = QStringLiteral("kestrincast");
  return p;
}

BuildProfile BuildProfile::Line() {
  BuildProfile p = Common();
  p.kind = Kind::Line;
  p.title = QStringLiteral("KestrinLine");
  p.iniFileName = QStringLiteral("KestrinLine.ini");
  p.caption = QStringLiteral("KestrinLine-工业串口通讯调试工具（V1.11版)");
  p.paneColor = QColor(248, 231, 223);
  p.recvTextColor = QColor(0, 128, 0);
  p.firstSendTab = 1;
  p.formOrder = {"Tf_main", "TF_csn", "Tf_keywords", "Tf_trigger", "Tf_ascii", "Tf_filter", "Tf_saverecv"};
  p.linkMenuTitle = QStringLiteral("串口连接");
  // Line replaces Common's open, close and setup texts; Net and Cast keep Common's.
  p.openCaption = QStringLiteral("打开串口");
  p.closeCaption = QStringLiteral("关闭串口");
  p.setupMenuCaption = QStringLiteral("串口配置...");
  p.setupHint = QStringLiteral("串口配置");
  p.sendEnabledAtStart = false;
  // Only Line sets openEnablesSend and asciiCloseOnEscape; the other two keep both false.
  p.openEnablesSend = true;
  p.closeDisablesSend = true;
  p.asciiCloseOnEscape = true;
  p.desktopName = QStringLiteral("kestrinline");
  return p;
}

}  // namespace kestrin
