// The menu bar, the tool bar, the popup menus and the icons of the main window.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "window_fixture.h"

namespace kestrin::test {
namespace {

// One entry of a menu as the user sees it: "-" for a separator, else the
// component name, caption, key and menu image (-1 for none).
struct Entry {
  // The action's objectName, or "-" for a separator; for a separator ExpectMenu compares only this
  // field.
  QString name;
  QString caption;
  QString key;
  // Read from the action's "imageIndex" property. It is -1 both when that property was never set
  // and when it holds -1, so an expected -1 covers either case.
  int image = -1;
  // Defaults to true. Brace initialisation with fewer fields leaves the key empty, the image at -1
  // and the item enabled, so the expectation lists below only spell out what differs.
  bool enabled = true;
};

// Turns a menu's actions into Entry values, in order. Every separator becomes the same value as
// kSep, whatever its own name or text, so ExpectMenu can match separators by position alone.
std::vector<Entry> Entries(QMenu* menu) {
  std::vector<Entry> out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out.push_back({QStringLiteral("-"), {}, {}, -1, true});
      continue;
    }
    // An invalid QVariant means the property is absent, which maps to -1 below.
    const QVariant image = a->property("imageIndex");
    // shortcut().toString() gives the portable text, for example "F5" or "Ctrl+Q", which is the
    // form the expected literals use.
    out.push_back({a->objectName(), a->text(), a->shortcut().toString(), image.isValid() ? image.toInt() : -1,
                   a->isEnabled()});
  }
  return out;
}

// Checks the menu title, then every entry position by position. The ASSERTs return only from this
// helper, not from the calling test, so the remaining menus are still checked after a failure
// here.
void ExpectMenu(QMenu* menu, const QString& title, const std::vector<Entry>& expected) {
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), title);
  const std::vector<Entry> actual = Entries(menu);
  // The size must match before the loop, or actual[i] could be read past its end.
  ASSERT_EQ(actual.size(), expected.size()) << title.toStdString();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Entry& e = expected[i];
    const Entry& a = actual[i];
    EXPECT_EQ(a.name, e.name) << title.toStdString() << " #" << i;
    // Separators have no caption, key or image to compare, so only their position is checked.
    if (e.name == QLatin1String("-")) continue;
    EXPECT_EQ(a.caption, e.caption) << e.name.toStdString();
    EXPECT_EQ(a.key, e.key) << e.name.toStdString();
    EXPECT_EQ(a.image, e.image) << e.name.toStdString();
    EXPECT_EQ(a.enabled, e.enabled) << e.name.toStdString();
  }
}

// Expected form of a separator in the lists below; it equals what Entries produces for one.
const Entry kSep{QStringLiteral("-"), {}, {}, -1, true};

// A transport that adds role items to the link menu and counts dialogs.
struct RoleTransport : RecordingTransport {
  // Incremented by ShowSettingsDialog in place of opening a real dialog.
  int dialogs = 0;
  // Adds two role items with F5 and F6. The test below expects them first in the link menu, then a
  // separator, then N_actcom.
  void AddLinkMenuItems(QMenu* menu) override {
    QAction* server = menu->addAction(QStringLiteral("服务器"));
    server->setObjectName(QStringLiteral("N_Server"));
    server->setShortcut(QKeySequence(Qt::Key_F5));
    QAction* client = menu->addAction(QStringLiteral("客户端"));
    client->setObjectName(QStringLiteral("N_Client"));
    client->setShortcut(QKeySequence(Qt::Key_F6));
  }
  void ShowSettingsDialog() override { ++dialogs; }
};

// Builds one window per build profile and checks all six top menus and every item's name, caption,
// key, image index and enabled state. Between profiles only the link menu title, the open and
// setup captions, the role items and whether Send is enabled differ.
TEST(CommandsMenus, EveryMenuItemInEveryProgram) {
  struct Case {
    BuildProfile profile;
    bool roles;  // the transport adds the TCP role items
    QString linkTitle, open, setup;
    // Expected enabled state of N_Send after Action_closecom; among the cases below it is true
    // only for the Cast profile.
    bool sendEnabled;
  };
  const std::vector<Case> cases = {
      {BuildProfile::Net(), true, QStringLiteral("功能设定"), QStringLiteral("开始监听"),
       QStringLiteral("端口及地址配置..."), false},
      {BuildProfile::Cast(), false, QStringLiteral("端口监听"), QStringLiteral("开始监听"),
       QStringLiteral("端口及地址配置..."), true},
      {BuildProfile::Line(), false, QStringLiteral("串口连接"), QStringLiteral("打开串口"),
       QStringLiteral("串口配置..."), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.title.toStdString());
    RoleTransport roles;
    RecordingTransport plain;
    RecordingMessages messages;
    CountingClick click;
    // Both transports live for the whole iteration, but only the one chosen here is given to the
    // window.
    Transport* transport = c.roles ? static_cast<Transport*>(&roles) : &plain;
    Tf_main w(c.profile, transport, WindowServices{&messages, &click, nullptr});
    // Puts the window into the closed state first, so the captions and enabled states checked
    // below are those of a closed link.
    w.Action_closecom();

    const QList<QAction*> top = w.MainMenu1->actions();
    // If the count is wrong, the test stops here, before the loop reads top[0] to top[5].
    ASSERT_EQ(top.size(), 6);
    const QStringList titles = {c.linkTitle,          QStringLiteral("报文处理"), QStringLiteral("参数设置"),
                                QStringLiteral("选项"), QStringLiteral("显示"),     QStringLiteral("帮助")};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(top[i]->text(), titles[i]);

    std::vector<Entry> link;
    // Only the role transport adds items, so the other profiles' link menus hold N_actcom alone.
    if (c.roles) {
      link = {{QStringLiteral("N_Server"), QStringLiteral("服务器"), QStringLiteral("F5")},
              {QStringLiteral("N_Client"), QStringLiteral("客户端"), QStringLiteral("F6")},
              kSep};
    }
    // The open command uses image 0 and F4 in every profile; only its caption follows the profile.
    link.push_back({QStringLiteral("N_actcom"), c.open, QStringLiteral("F4"), 0});
    ExpectMenu(w.Menu_Link, c.linkTitle, link);

    ExpectMenu(w.Menu_Frames, QStringLiteral("报文处理"),
               {{QStringLiteral("N_AddVerify"), QStringLiteral("发报添加校验"), {}, 2},
                kSep,
                {QStringLiteral("N_recvclear"), QStringLiteral("收报显示清空"), QStringLiteral("Ctrl+Q"), 3},
                kSep,
                {QStringLiteral("N_savesend"), QStringLiteral("保存发报"), {}, 4},
                {QStringLiteral("N_SaveSendAs"), QStringLiteral("发报另存为..."), {}, -1},
                {QStringLiteral("N_loadsend"), QStringLiteral("打开发报文件..."), {}, 6},
                kSep,
                {QStringLiteral("N_saverecv"), QStringLiteral("保存收报"), {}, 5},
                {QStringLiteral("N_SaveRecvAs"), QStringLiteral("收报另存为..."), {}, -1},
                {QStringLiteral("N_loadrecv"), QStringLiteral("打开收报文件..."), {}, 7}});
    // The add-check item carries Menu_AddVerify as its submenu; menu<QMenu*>() returns the menu
    // attached to the action.
    EXPECT_EQ(w.Act(QStringLiteral("N_AddVerify"))->menu<QMenu*>(), w.Menu_AddVerify);
    ExpectMenu(w.Menu_AddVerify, QStringLiteral("发报添加校验"),
               {{QStringLiteral("N_VerifySum"), QStringLiteral("单字节求和"), QStringLiteral("F8")},
                {QStringLiteral("N_Verify101"), QStringLiteral("IEC101报文"), QStringLiteral("F9")},
                {QStringLiteral("N_VerifyCDT"), QStringLiteral("CDT校验码"), QStringLiteral("F10")},
                {QStringLiteral("N_VerifyModbus"), QStringLiteral("ModBus"), QStringLiteral("F11")},
                {QStringLiteral("N_VerifyDNP"), QStringLiteral("DNP3.0"), QStringLiteral("F12")},
                {QStringLiteral("N_VerifySC1801"), QStringLiteral("SC1801"), QStringLiteral("F7")}});
    // N_keyWord is expected disabled in every profile; the keyword tests open it only in the
    // buffer view.
    ExpectMenu(w.Menu_Setup, QStringLiteral("参数设置"),
               {{QStringLiteral("N_setupcom"), c.setup, {}, 8},
                kSep,
                {QStringLiteral("N_Filter"), QStringLiteral("过滤报文..."), {}, 11},
                {QStringLiteral("N_keyWord"), QStringLiteral("关键字定义..."), {}, 9, false},
                {QStringLiteral("N_trigger"), QStringLiteral("触发发送..."), {}, 13},
                kSep,
                {QStringLiteral("N_Send"), QStringLiteral("立即发报"), QStringLiteral("F2"), 15, c.sendEnabled},
                {QStringLiteral("N_StopView"), QStringLiteral("暂停接收显示"), QStringLiteral("F1"), 16}});
    ExpectMenu(w.Menu_Options, QStringLiteral("选项"),
               {{QStringLiteral("N_Recvsave"), QStringLiteral("收报自动保存..."), {}, -1},
                {QStringLiteral("N_PauseSave"), QStringLiteral("停止自动保存"), {}, -1, false},
                kSep,
                {QStringLiteral("N_RecvASC"), QStringLiteral("接收切换到ASCII方式"), {}, 18}});
    ExpectMenu(w.Menu_View, QStringLiteral("显示"),
               {{QStringLiteral("N_AllInOne"), QStringLiteral("接收与发送位于同一窗口"), {}, 20},
                {QStringLiteral("N_RecvShowMode"), QStringLiteral("接收切换为缓冲区模式"), {}, 23},
                kSep,
                {QStringLiteral("N_Calc"), QStringLiteral("计算器"), {}, 25},
                {QStringLiteral("N_ASCII"), QStringLiteral("ASCII表"), {}, 26},
                kSep,
                {QStringLiteral("N_ShowRecvTime"), QStringLiteral("显示接收帧时间"), {}, -1},
                kSep,
                {QStringLiteral("N_Top"), QStringLiteral("窗口总在最前"), {}, -1},
                kSep,
                {QStringLiteral("N_showtoolbar"), QStringLiteral("工具条"), {}, -1}});
    ExpectMenu(w.Menu_Help, QStringLiteral("帮助"),
               {{QStringLiteral("N_HelpFile"), QStringLiteral("帮助文件..."), {}, 27},
                {QStringLiteral("N_About"), QStringLiteral("关于..."), {}, -1}});

    // The checkable view items start unchecked, except the tool bar toggle, which starts checked.
    EXPECT_FALSE(w.Act(QStringLiteral("N_ShowRecvTime"))->isChecked());
    EXPECT_FALSE(w.Act(QStringLiteral("N_Top"))->isChecked());
    EXPECT_TRUE(w.Act(QStringLiteral("N_showtoolbar"))->isChecked());
  }
}

// For each profile, checks every tool bar slot in order: separator positions, object name,
// tooltip, enabled state, the "glyph" property where one is named, and that the icon draws at
// 32x32.
TEST(CommandsMenus, ToolBarButtonsHintsGlyphsAndDividers) {
  struct Button {
    QString name, hint, glyph;  // glyph empty: a picture of its own
    bool enabled = true;
  };
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    SCOPED_TRACE(profile.title.toStdString());
    RecordingTransport transport;
    RecordingMessages messages;
    CountingClick click;
    Tf_main w(profile, &transport, WindowServices{&messages, &click, nullptr});
    w.Action_closecom();
    // Only the Line profile uses the serial captions in the first two tooltips.
    const bool line = profile.kind == BuildProfile::Kind::Line;
    const std::vector<Button> expected = {
        {QStringLiteral("B_com"), line ? QStringLiteral("打开串口") : QStringLiteral("开始监听"), QStringLiteral("IDB_GO")},
        {QStringLiteral("B_setupcom"), line ? QStringLiteral("串口配置") : QStringLiteral("端口及地址配置"), {}},
        {QStringLiteral("B_watch"), QStringLiteral("暂停接收显示"), QStringLiteral("IDB_GOON")},
        {QStringLiteral("B_Filter"), QStringLiteral("过滤报文"), QStringLiteral("IDB_FILTEROFF")},
        {QStringLiteral("B_KeyWord"), QStringLiteral("关键字定义"), QStringLiteral("IDB_KEYWORDOFF"), false},
        {QStringLiteral("B_trigger"), QStringLiteral("触发发送"), {}},
        {QStringLiteral("-"), {}, {}},
        {QStringLiteral("B_RecvASC"), QStringLiteral("接收切换到ASCII方式"), QStringLiteral("IDB_RECVASC")},
        {QStringLiteral("-"), {}, {}},
        {QStringLiteral("B_RecvFrameMode"), QStringLiteral("接收窗口切换为帧模式"), {}},
        {QStringLiteral("B_RecvBufMode"), QStringLiteral("接收窗口切换为缓冲区模式"), {}},
        {QStringLiteral("-"), {}, {}},
        {QStringLiteral("B_AllInOne"), QStringLiteral("发送报文和接收报文位于同一窗口"), QStringLiteral("IDB_ALLINONE")},
        {QStringLiteral("-"), {}, {}},
        {QStringLiteral("B_SaveRecv"), QStringLiteral("开始自动保存"), {}},
        {QStringLiteral("B_PauseSave"), QStringLiteral("停止保存并查看"), {}, false},
        {QStringLiteral("-"), {}, {}},
        {QStringLiteral("Button_Send"), QStringLiteral("立即发报"), {},
         profile.kind == BuildProfile::Kind::Cast},
    };
    const QList<QAction*> actual = w.ToolBar1->actions();
    // The cast to qsizetype keeps the ASSERT from comparing signed and unsigned sizes, and the
    // ASSERT stops the loop from indexing past the end.
    ASSERT_EQ(actual.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Button& e = expected[i];
      QAction* a = actual[static_cast<qsizetype>(i)];
      if (e.name == QLatin1String("-")) {
        EXPECT_TRUE(a->isSeparator()) << i;
        continue;
      }
      EXPECT_EQ(a->objectName(), e.name);
      EXPECT_EQ(a->toolTip(), e.hint) << e.name.toStdString();
      EXPECT_EQ(a->isEnabled(), e.enabled) << e.name.toStdString();
      // An empty glyph skips this check, but that button still needs a non-null icon just below.
      if (!e.glyph.isEmpty()) {
        EXPECT_EQ(a->property("glyph").toString(), e.glyph) << e.name.toStdString();
      }
      // A null pixmap at 32x32 means the icon has nothing to draw.
      EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << e.name.toStdString();
    }
    // Frame mode starts pressed and buffer mode released.
    EXPECT_TRUE(w.Act(QStringLiteral("B_RecvFrameMode"))->isChecked());
    EXPECT_FALSE(w.Act(QStringLiteral("B_RecvBufMode"))->isChecked());
    // trigger() acts like a click on the checkable action, so it also exercises the exclusive
    // grouping of the two mode buttons.
    w.Act(QStringLiteral("B_RecvBufMode"))->trigger();
    EXPECT_FALSE(w.Act(QStringLiteral("B_RecvFrameMode"))->isChecked()) << "one group: exactly one pressed";
    EXPECT_FALSE(w.Act(QStringLiteral("B_AllInOne"))->isChecked());
  }
}

// Each named glyph must exist as an SVG under :/icons and draw through SetGlyph, and every menu
// image index from 0 to 27 must draw through SetMenuImage.
TEST(CommandsIcons, EveryGlyphAndMenuImageIsDrawn) {
  const QStringList glyphs = {"IDB_GO",         "IDB_STOP",      "IDB_GOON",        "IDB_PAUSE",
                              "IDB_RECVASC",    "IDB_RECVBYTE",  "IDB_ALLINONE",    "IDB_SEPARATE",
                              "IDB_FILTEROFF",  "IDB_FILTERON",  "IDB_KEYWORDOFF",  "IDB_KEYWORDON",
                              "IDB_TRIGGEROFF", "IDB_TRIGGERON"};
  RecordingMessages messages;
  CountingClick click;
  // No transport is passed; the window is built here only for its resources and its glyph and
  // image setters.
  Tf_main w(BuildProfile::Net(), nullptr, WindowServices{&messages, &click, nullptr});  // loads the resources
  // One action without a parent is reused; each SetGlyph or SetMenuImage call replaces the icon
  // that is checked next.
  QAction probe;
  for (const QString& g : glyphs) {
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(g))) << g.toStdString();
    w.SetGlyph(&probe, g);
    EXPECT_FALSE(probe.icon().pixmap(32, 32).isNull()) << g.toStdString();
  }
  // 27 is the highest image index the menus use (the help file item), so 0..27 covers every one.
  for (int i = 0; i <= 27; ++i) {
    w.SetMenuImage(&probe, i);
    EXPECT_FALSE(probe.icon().pixmap(16, 16).isNull()) << i;
  }
}

// The pane popup's edit commands act on the edit named by its "pane" property. Copy from the
// receive pane must leave the send pane untouched, and a cut in the send pane can be undone.
TEST_F(WindowTest, PanePopupActsOnThePaneItWasOpenedOn) {
  // The line break in the text shows that a copy keeps several lines intact.
  window->RichEdit_Recv->setPlainText(QStringLiteral("68 04 07\n16"));
  window->RichEdit_Send->setPlainText(QStringLiteral("send"));
  ASSERT_NE(window->PopupMenu1, nullptr);
  QStringList captions;
  for (QAction* a : window->PopupMenu1->actions()) captions << a->text() + "|" + a->shortcut().toString();
  EXPECT_EQ(captions, (QStringList{"复制|Ctrl+C", "剪切|Ctrl+X", "粘贴|Ctrl+V", "全选|Ctrl+A", "回退|Ctrl+Z"}));

  // Sets by hand the property that tells the popup which pane it was opened over.
  window->PopupMenu1->setProperty("pane", QVariant::fromValue(window->RichEdit_Recv));
  window->Act(QStringLiteral("PN_SelectAll"))->trigger();
  window->Act(QStringLiteral("PN_Copy"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("68 04 07\n16"));
  // The select-all went only to the pane the popup named.
  EXPECT_FALSE(window->RichEdit_Send->textCursor().hasSelection());

  window->PopupMenu1->setProperty("pane", QVariant::fromValue(window->RichEdit_Send));
  window->Act(QStringLiteral("PN_SelectAll"))->trigger();
  window->Act(QStringLiteral("PN_Cut"))->trigger();
  // The cut removed the whole selected text.
  EXPECT_EQ(window->RichEdit_Send->toPlainText(), QString());
  // Undo brings the cut text back.
  window->Act(QStringLiteral("PN_Undo"))->trigger();
  EXPECT_EQ(window->RichEdit_Send->toPlainText(), QStringLiteral("send"));

  QStringList grid;
  // PopupMenu2 holds only copy and select-all.
  for (QAction* a : window->PopupMenu2->actions()) grid << a->objectName() + "|" + a->text() + "|" + a->shortcut().toString();
  EXPECT_EQ(grid, (QStringList{"Menu_Copy|复制|Ctrl+C", "Menu_SelectAll|全选|Ctrl+A"}));
}

}  // namespace
}  // namespace kestrin::test
