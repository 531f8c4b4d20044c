// Commands of the main window: the menu bar, the tool bar, the popup menus,
// open/close of the link, pause/resume of the display, the settings opener
// and clearing the receive pane.
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

// The icons and sounds live in a static library; referencing its initialiser
// keeps them linked into every program.
static void InitKestrinResources() { Q_INIT_RESOURCE(kestrin); }

namespace kestrin {
namespace {

// Shared by B_watch and N_StopView, which both start with it because the display starts running.
// Action_StopView swaps both to kResumeCaption and Action_StartView swaps them back.
const QString kPauseCaption = QStringLiteral("暂停接收显示");
const QString kResumeCaption = QStringLiteral("继续接收显示");

// A design-time picture of a button that has no glyph resource.
QIcon ButtonPicture(const QString& name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(name)); }

}  // namespace

void Tf_main::BuildMenusAndToolBar() {
  // Called first so that the glyphs and pictures set below can find their resources.
  InitKestrinResources();

  // A menu item: caption, optional key and menu image.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {},
                     int image = -1) {
    // The default key {} sets no shortcut, and the default image -1 sets no menu image. For
    // example, item(Menu_Frames, "N_SaveSendAs", ...) gets neither.
    QAction* a = Act(QString::fromLatin1(name));
    a->setText(caption);
    if (!key.isEmpty()) a->setShortcut(key);
    if (image >= 0) SetMenuImage(a, image);
    menu->addAction(a);
    return a;
  };
  // A tool bar button: hint, and a glyph resource or a design-time picture.
  auto button = [this](const char* name, const QString& hint, const QString& glyph = {}) {
    QAction* a = Act(QString::fromLatin1(name));
    a->setText(hint);
    a->setToolTip(hint);
    // Only a glyph name that begins with "IDB_" goes through SetGlyph. An empty or other value
    // gets the picture named after the action, so "B_setupcom" gets ":/icons/B_setupcom.svg".
    if (glyph.startsWith(QLatin1String("IDB_"))) SetGlyph(a, glyph);
    else a->setIcon(ButtonPicture(QString::fromLatin1(name)));
    ToolBar1->addAction(a);
    return a;
  };

  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

  // Link menu; the transport puts its own items (the TCP roles) on top.
  Menu_Link = MainMenu1->addMenu(profile_.linkMenuTitle);
  Menu_Link->setObjectName(QStringLiteral("Menu_Link"));
  // With no transport, the link menu holds only the open/close item.
  if (transport_) {
    transport_->AddLinkMenuItems(Menu_Link);
    // The separator is added only when the transport put something in the menu, so the menu never
    // starts with a separator.
    if (!Menu_Link->actions().isEmpty()) Menu_Link->addSeparator();
  }
  // Starts with openCaption and image 0. Action_opencom and Action_closecom switch it between
  // closeCaption with image 1 and this state.
  item(Menu_Link, "N_actcom", profile_.openCaption, QKeySequence(Qt::Key_F4), 0);

  Menu_Frames = MainMenu1->addMenu(QStringLiteral("报文处理"));
  Menu_Frames->setObjectName(QStringLiteral("Menu_Frames"));
  // The submenu is reached through the N_AddVerify action, which carries it via setMenu, so the
  // entry can get a menu image like the other items.
  Menu_AddVerify = new QMenu(QStringLiteral("发报添加校验"), this);
  Menu_AddVerify->setObjectName(QStringLiteral("Menu_AddVerify"));
  {
    QAction* addVerify = Act(QStringLiteral("N_AddVerify"));
    addVerify->setText(QStringLiteral("发报添加校验"));
    addVerify->setMenu(Menu_AddVerify);
    SetMenuImage(addVerify, 2);
    Menu_Frames->addAction(addVerify);
  }
  // The six check-code items take F7 to F12, with F7 going to SC1801, the last item. None of them
  // is connected in this function.
  item(Menu_AddVerify, "N_VerifySum", QStringLiteral("单字节求和"), QKeySequence(Qt::Key_F8));
  item(Menu_AddVerify, "N_Verify101", QStringLiteral("IEC101报文"), QKeySequence(Qt::Key_F9));
  item(Menu_AddVerify, "N_VerifyCDT", QStringLiteral("CDT校验码"), QKeySequence(Qt::Key_F10));
  item(Menu_AddVerify, "N_VerifyModbus", QStringLiteral("ModBus"), QKeySequence(Qt::Key_F11));
  item(Menu_AddVerify, "N_VerifyDNP", QStringLiteral("DNP3.0"), QKeySequence(Qt::Key_F12));
  item(Menu_AddVerify, "N_VerifySC1801", QStringLiteral("SC1801"), QKeySequence(Qt::Key_F7));
  Menu_Frames->addSeparator();
  // Connected at the end of this function to N_recvclearClick.
  item(Menu_Frames, "N_recvclear", QStringLiteral("收报显示清空"), QKeySequence(Qt::CTRL | Qt::Key_Q), 3);
  Menu_Frames->addSeparator();
  item(Menu_Frames, "N_savesend", QStringLiteral("保存发报"), {}, 4);
  item(Menu_Frames, "N_SaveSendAs", QStringLiteral("发报另存为..."));
  item(Menu_Frames, "N_loadsend", QStringLiteral("打开发报文件..."), {}, 6);
  Menu_Frames->addSeparator();
  item(Menu_Frames, "N_saverecv", QStringLiteral("保存收报"), {}, 5);
  item(Menu_Frames, "N_SaveRecvAs", QStringLiteral("收报另存为..."));
  item(Menu_Frames, "N_loadrecv", QStringLiteral("打开收报文件..."), {}, 7);

  Menu_Setup = MainMenu1->addMenu(QStringLiteral("参数设置"));
  Menu_Setup->setObjectName(QStringLiteral("Menu_Setup"));
  item(Menu_Setup, "N_setupcom", profile_.setupMenuCaption, {}, 8);
  Menu_Setup->addSeparator();
  item(Menu_Setup, "N_Filter", QStringLiteral("过滤报文..."), {}, 11);
  // Disabled here, but ConnectDialogCommands later sets it to follow state_.RecvBufMode.
  item(Menu_Setup, "N_keyWord", QStringLiteral("关键字定义..."), {}, 9)->setEnabled(false);
  item(Menu_Setup, "N_trigger", QStringLiteral("触发发送..."), {}, 13);
  Menu_Setup->addSeparator();
  item(Menu_Setup, "N_Send", QStringLiteral("立即发报"), QKeySequence(Qt::Key_F2), 15);
  // F1 runs the same toggle as the B_watch button.
  item(Menu_Setup, "N_StopView", kPauseCaption, QKeySequence(Qt::Key_F1), 16);

  Menu_Options = MainMenu1->addMenu(QStringLiteral("选项"));
  Menu_Options->setObjectName(QStringLiteral("Menu_Options"));
  item(Menu_Options, "N_Recvsave", QStringLiteral("收报自动保存..."));
  // Stays disabled until a recording starts; StartRecording enables it and EndRecording disables
  // it again.
  item(Menu_Options, "N_PauseSave", QStringLiteral("停止自动保存"))->setEnabled(false);
  Menu_Options->addSeparator();
  item(Menu_Options, "N_RecvASC", QStringLiteral("接收切换到ASCII方式"), {}, 18);

  Menu_View = MainMenu1->addMenu(QStringLiteral("显示"));
  Menu_View->setObjectName(QStringLiteral("Menu_View"));
  item(Menu_View, "N_AllInOne", QStringLiteral("接收与发送位于同一窗口"), {}, 20);
  item(Menu_View, "N_RecvShowMode", QStringLiteral("接收切换为缓冲区模式"), {}, 23);
  Menu_View->addSeparator();
  item(Menu_View, "N_Calc", QStringLiteral("计算器"), {}, 25);
  item(Menu_View, "N_ASCII", QStringLiteral("ASCII表"), {}, 26);
  Menu_View->addSeparator();
  item(Menu_View, "N_ShowRecvTime", QStringLiteral("显示接收帧时间"))->setCheckable(true);
  Menu_View->addSeparator();
  item(Menu_View, "N_Top", QStringLiteral("窗口总在最前"))->setCheckable(true);
  Menu_View->addSeparator();
  {
    // Starts checked because the tool bar is shown; N_showtoolbarClick keeps the check in step
    // with its visibility.
    QAction* toolbar = item(Menu_View, "N_showtoolbar", QStringLiteral("工具条"));
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
  }

  Menu_Help = MainMenu1->addMenu(QStringLiteral("帮助"));
  Menu_Help->setObjectName(QStringLiteral("Menu_Help"));
  item(Menu_Help, "N_HelpFile", QStringLiteral("帮助文件..."), {}, 27);
  item(Menu_Help, "N_About", QStringLiteral("关于..."));

  // Tool bar, left to right.
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button("B_com", profile_.openCaption, QStringLiteral("IDB_GO"));
  button("B_setupcom", profile_.setupHint);
  // IDB_GOON matches the running display; Action_StopView sets IDB_PAUSE.
  button("B_watch", kPauseCaption, QStringLiteral("IDB_GOON"));
  button("B_Filter", QStringLiteral("过滤报文"), QStringLiteral("IDB_FILTEROFF"));
  // Disabled at the start, like N_keyWord.
  button("B_KeyWord", QStringLiteral("关键字定义"), QStringLiteral("IDB_KEYWORDOFF"))->setEnabled(false);
  button("B_trigger", QStringLiteral("触发发送"));
  ToolBar1->addSeparator();
  button("B_RecvASC", QStringLiteral("接收切换到ASCII方式"), QStringLiteral("IDB_RECVASC"));
  ToolBar1->addSeparator();
  // Exclusive, so checking one view button unchecks the other.
  RecvViewGroup = new QActionGroup(this);
  RecvViewGroup->setExclusive(true);
  for (const char* name : {"B_RecvFrameMode", "B_RecvBufMode"}) {
    // Neither view button passes a glyph, so both use their design-time pictures. The hint is
    // picked by comparing the name.
    QAction* view = button(name, QString::fromLatin1(name) == QLatin1String("B_RecvFrameMode")
                                     ? QStringLiteral("接收窗口切换为帧模式")
                                     : QStringLiteral("接收窗口切换为缓冲区模式"));
    view->setCheckable(true);
    RecvViewGroup->addAction(view);
  }
  // Act returns the action that button() just created, so the frame view starts checked.
  Act(QStringLiteral("B_RecvFrameMode"))->setChecked(true);
  ToolBar1->addSeparator();
  button("B_AllInOne", QStringLiteral("发送报文和接收报文位于同一窗口"), QStringLiteral("IDB_ALLINONE"))
      ->setCheckable(true);
  ToolBar1->addSeparator();
  button("B_SaveRecv", QStringLiteral("开始自动保存"));
  button("B_PauseSave", QStringLiteral("停止保存并查看"))->setEnabled(false);
  ToolBar1->addSeparator();
  button("Button_Send", QStringLiteral("立即发报"));

  // Popup menu of both panes: the edit commands act on the pane with the focus.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // Prefers the pane that reports the focus. Otherwise it falls back to the pane stored by the
  // last context-menu request. Before any popup has been opened the property is empty and this
  // yields nullptr.
  auto focusedPane = [this]() -> TSRichEdit* {
    if (RichEdit_Recv->hasFocus()) return RichEdit_Recv;
    if (RichEdit_Send->hasFocus()) return RichEdit_Send;
    return PopupMenu1->property("pane").value<TSRichEdit*>();
  };
  // Each entry pairs an action name, a UTF-8 caption and a key with the QPlainTextEdit member it
  // runs on the chosen pane.
  struct EditCommand {
    const char* name;
    const char* caption;
    QKeySequence key;
    void (QPlainTextEdit::*run)();
  };
  const EditCommand edits[] = {
      {"PN_Copy", "复制", QKeySequence(Qt::CTRL | Qt::Key_C), &QPlainTextEdit::copy},
      {"PN_Cut", "剪切", QKeySequence(Qt::CTRL | Qt::Key_X), &QPlainTextEdit::cut},
      {"PN_Paste", "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), &QPlainTextEdit::paste},
      {"PN_SelectAll", "全选", QKeySequence(Qt::CTRL | Qt::Key_A), &QPlainTextEdit::selectAll},
      {"PN_Undo", "回退", QKeySequence(Qt::CTRL | Qt::Key_Z), &QPlainTextEdit::undo},
  };
  for (const EditCommand& e : edits) {
    // The panes take these keys themselves; the menu only shows them.
    QAction* a = Act(QString::fromLatin1(e.name));
    a->setText(QString::fromUtf8(e.caption));
    a->setShortcut(e.key);
    // A WidgetShortcut fires only while a widget that holds the action has the focus. This action
    // sits only in PopupMenu1, so the keys reach the panes' own handling instead of running a
    // second time.
    a->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu1->addAction(a);
    // The member pointer is copied out because the lambda outlives both e and the edits array.
    const auto run = e.run;
    connect(a, &QAction::triggered, this, [focusedPane, run] {
      // Does nothing when focusedPane finds no pane.
      if (TSRichEdit* pane = focusedPane()) (pane->*run)();
    });
  }
  for (TSRichEdit* pane : {RichEdit_Send, RichEdit_Recv}) {
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& pos) {
      // Focusing the pane first lets focusedPane find it by hasFocus; the "pane" property is the
      // fallback.
      pane->setFocus();
      PopupMenu1->setProperty("pane", QVariant::fromValue(pane));
      // The request position is relative to the scroll area's viewport, so it is mapped from
      // there.
      PopupMenu1->popup(pane->viewport()->mapToGlobal(pos));
    });
  }

  // The commands carried out here.
  for (const char* name : {"B_com", "N_actcom"})
    connect(Act(QString::fromLatin1(name)), &QAction::triggered, this, [this] { B_comClick(); });
  // The toggle reads state_.RecvViewPaused, not the action's caption.
  for (const char* name : {"B_watch", "N_StopView"})
    connect(Act(QString::fromLatin1(name)), &QAction::triggered, this, [this] { B_watchClick(); });
  for (const char* name : {"B_setupcom", "N_setupcom"})
    connect(Act(QString::fromLatin1(name)), &QAction::triggered, this, [this] { B_setupcomClick(); });
  // Only this command is connected here among the frame menu items; the file items are connected
  // in ConnectFileCommands.
  connect(Act(QStringLiteral("N_recvclear")), &QAction::triggered, this, [this] { N_recvclearClick(); });
}

// Toggles on state_.PortOpen, so the button and N_actcom always agree.
void Tf_main::B_comClick() {
  PlayClick();
  if (state_.PortOpen) Action_closecom();
  else Action_opencom();
}

// Sets PortOpen and the captions before asking the transport to open.
void Tf_main::Action_opencom() {
  QAction* com = Act(QStringLiteral("N_actcom"));
  SetMenuImage(com, 1);
  state_.PortOpen = true;
  QAction* button = Act(QStringLiteral("B_com"));
  SetGlyph(button, QStringLiteral("IDB_STOP"));
  button->setToolTip(profile_.closeCaption);
  button->setText(profile_.closeCaption);
  com->setText(profile_.closeCaption);
  // Only the tool bar button: the menu item still opens the dialog.
  Act(QStringLiteral("B_setupcom"))->setEnabled(false);
  // Whether opening enables the send commands is decided by the profile.
  if (profile_.openEnablesSend) SetSendCommandsEnabled(true);
  // With no transport, only the window's state changes.
  if (transport_) transport_->Open();
}

// Mirrors Action_opencom and enables B_setupcom again.
void Tf_main::Action_closecom() {
  QAction* com = Act(QStringLiteral("N_actcom"));
  SetMenuImage(com, 0);
  state_.PortOpen = false;
  QAction* button = Act(QStringLiteral("B_com"));
  SetGlyph(button, QStringLiteral("IDB_GO"));
  button->setToolTip(profile_.openCaption);
  button->setText(profile_.openCaption);
  com->setText(profile_.openCaption);
  Act(QStringLiteral("B_setupcom"))->setEnabled(true);
  if (profile_.closeDisablesSend) SetSendCommandsEnabled(false);
  // Connected is cleared only for profiles that keep such a flag.
  if (profile_.hasConnectedFlag) state_.Connected = false;
  if (transport_) transport_->Close();
}

// The engine's sink also calls Action_StopView directly, which pauses the display without a click
// sound; this toggle then resumes it.
void Tf_main::B_watchClick() {
  PlayClick();
  if (state_.RecvViewPaused) Action_StartView();
  else Action_StopView();
}

// Calling this again while paused only sets the same texts and images again.
void Tf_main::Action_StopView() {
  state_.RecvViewPaused = true;
  QAction* button = Act(QStringLiteral("B_watch"));
  SetGlyph(button, QStringLiteral("IDB_PAUSE"));
  button->setToolTip(kResumeCaption);
  button->setText(kResumeCaption);
  QAction* menu = Act(QStringLiteral("N_StopView"));
  menu->setText(kResumeCaption);
  SetMenuImage(menu, 17);
}

void Tf_main::Action_StartView() {
  state_.RecvViewPaused = false;
  QAction* button = Act(QStringLiteral("B_watch"));
  SetGlyph(button, QStringLiteral("IDB_GOON"));
  button->setToolTip(kPauseCaption);
  button->setText(kPauseCaption);
  QAction* menu = Act(QStringLiteral("N_StopView"));
  menu->setText(kPauseCaption);
  SetMenuImage(menu, 16);
}

// Reached from both B_setupcom and N_setupcom. The button is disabled while the link is open, but
// the menu item still opens the settings.
void Tf_main::B_setupcomClick() {
  PlayClick();
  if (transport_) transport_->ShowSettingsDialog();
}

// Only the view currently shown is cleared; the hidden view keeps its contents.
void Tf_main::N_recvclearClick() {
  // Clearing the grid puts the next byte in row 1, column 1; the previous
  // block's end stays known for turning its highlight back.
  if (state_.RecvBufMode) ClearRecvGrid();
  else ClearRecvLog();
}

}  // namespace kestrin
