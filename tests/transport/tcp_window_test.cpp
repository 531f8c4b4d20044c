// The TCP transport inside the real main window: role commands, captions,
// status panel 0 and the settings dialog.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "gui/status_panels.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"
#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"
#include "transport/tcp/tf_csn.h"

namespace kestrin::test {
namespace {

// The window title must equal one of these two captions exactly, depending on whether the server
// or the client role is chosen.
const QString kServerCaption = QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -服务器");
const QString kClientCaption = QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -客户端");
const QString kBadAddress = QStringLiteral("信宿IP地址存在格式错误,请修改!");
const QString kBadServerPort = QStringLiteral("接收端口请输入正整数(1-65535)!");
const QString kBadDestPort = QStringLiteral("发送端口请输入正整数(1-65535)!");

// Members are destroyed in reverse order, so the window goes before the transport and the message,
// click and launcher doubles it was given. SetUp leaves the link closed and takes the dialog after
// ShowSettings.
class TcpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Setting ListenAddr before the window exists keeps every listening socket in these tests on
    // 127.0.0.1.
    transport.ListenAddr = QStringLiteral("127.0.0.1");
    window = std::make_unique<Tf_main>(BuildProfile::Net(), &transport, WindowServices{&messages, &click, &launcher});
    transport.ShowSettings();
    window->Action_closecom();
    dialog = transport.F_csn();
  }
  // Status panel 0 shows the current role with its port, and for the client also the destination
  // address.
  QString Panel0() const { return window->StatusBar1->PanelText(0); }
  // This does what the window's open action does: PortOpen is set first, then the transport opens
  // in whichever role is current.
  void OpenLink() {
    window->State().PortOpen = true;
    transport.Open();
  }

  RecordingMessages messages;
  CountingClick click;
  RecordingLauncher launcher;
  TcpTransport transport;
  std::unique_ptr<Tf_main> window;
  TF_csn* dialog = nullptr;
};

TEST_F(TcpWindowTest, StartsInTheServerRoleWithItsCaptionAndStatus) {
  // The defaults are the server role with listen port 2404. F5 and F6 are the shortcuts for the
  // two roles.
  EXPECT_TRUE(transport.N_Server()->isChecked());
  EXPECT_FALSE(transport.N_Client()->isChecked());
  EXPECT_EQ(window->windowTitle(), kServerCaption);
  EXPECT_EQ(Panel0(), QStringLiteral("TCP服务器, 监听端口:2404"));
  EXPECT_EQ(transport.N_Server()->text(), QStringLiteral("服务器"));
  EXPECT_EQ(transport.N_Server()->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(transport.N_Client()->text(), QStringLiteral("客户端"));
  EXPECT_EQ(transport.N_Client()->shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("N_Server")), transport.N_Server());

  // AddLinkMenuItems adds the transport's own two actions, with the server action first.
  QMenu menu;
  transport.AddLinkMenuItems(&menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0], transport.N_Server());
  EXPECT_EQ(menu.actions()[1], transport.N_Client());
}

// The menu can be built before any host is set, and SetHost keeps those actions instead of making
// new ones.
TEST(TcpLinkMenu, ItemsExistWhenTheMenuIsBuiltBeforeTheHostIsSet) {
  TcpTransport transport;
  QMenu menu;
  transport.AddLinkMenuItems(&menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->objectName(), QStringLiteral("N_Server"));
  EXPECT_EQ(menu.actions()[1]->objectName(), QStringLiteral("N_Client"));
  RecordingHost host;
  transport.SetHost(&host);
  EXPECT_EQ(transport.N_Server(), menu.actions()[0]);  // the same items, not new ones
  // Triggering the client action clears TcpServerMode. The two actions check exclusively, as seen
  // through the menu's copies.
  transport.N_Client()->trigger();
  EXPECT_FALSE(transport.TcpServerMode);
  EXPECT_TRUE(menu.actions()[1]->isChecked());
  EXPECT_FALSE(menu.actions()[0]->isChecked());
}

TEST_F(TcpWindowTest, RoleCommandsCloseAnOpenLinkAndShowTheNewRole) {
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  OpenLink();
  ASSERT_TRUE(transport.SrvWSocket()->IsListening());
  Peer a;
  ASSERT_TRUE(a.ConnectTo(port));
  ASSERT_TRUE(WaitFor([&] { return window->State().Connected; }));
  EXPECT_TRUE(window->Act(QStringLiteral("N_Send"))->isEnabled());

  // Switching role while the link is connected closes it through the window's close action:
  // PortOpen, Connected and the send command all go off and listening stops. The new caption and
  // panel text follow, and no click sound plays.
  transport.N_Client()->trigger();
  EXPECT_FALSE(window->State().PortOpen);
  EXPECT_FALSE(window->State().Connected);
  EXPECT_FALSE(window->Act(QStringLiteral("N_Send"))->isEnabled());
  EXPECT_FALSE(transport.SrvWSocket()->IsListening());
  EXPECT_FALSE(transport.TcpServerMode);
  EXPECT_TRUE(transport.N_Client()->isChecked());
  EXPECT_FALSE(transport.N_Server()->isChecked());
  EXPECT_EQ(window->windowTitle(), kClientCaption);
  EXPECT_EQ(Panel0(), QStringLiteral("TCP客户端, 目标服务器地址:127.0.0.1, 端口:2404"));
  EXPECT_EQ(click.clicks, 0);  // no click sound
  // The peer's socket reports the disconnect caused by the server closing.
  ASSERT_TRUE(WaitFor([&] { return a.gone; }));

  // Choosing the role that is already set closes the client's link too.
  QTcpServer server;
  // A plain QTcpServer on a system-chosen port serves as the destination for the client role.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  transport.TcpDestPort = QString::number(server.serverPort());
  OpenLink();
  ASSERT_TRUE(WaitFor([&] { return window->State().Connected; }));
  // Triggering the role that is already checked still closes the link, and the role stays client.
  transport.N_Client()->trigger();
  EXPECT_FALSE(window->State().PortOpen);
  EXPECT_FALSE(transport.CliWSocket()->IsOpen());
  EXPECT_TRUE(transport.N_Client()->isChecked());
  // FlushRecvDisplay is called first so the connect and disconnect log lines are in the edit
  // before its text is read.
  window->FlushRecvDisplay();
  const QString log = window->RichEdit_Recv->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Connected with 127.0.0.1")));
  EXPECT_TRUE(log.contains(QStringLiteral("Disconnected")));

  transport.N_Server()->trigger();
  EXPECT_TRUE(transport.TcpServerMode);
  EXPECT_EQ(window->windowTitle(), kServerCaption);
  // Back in the server role, the panel shows the listen port that was set earlier in this test.
  EXPECT_EQ(Panel0(), QStringLiteral("TCP服务器, 监听端口:") + QString::number(port));
}

TEST_F(TcpWindowTest, DialogRefillsAtEveryShowingAndEnablesTheRoleGroup) {
  transport.TcpListenPort = QStringLiteral("3000");
  transport.TcpDestAddr = QStringLiteral("10.0.0.9");
  // 70000 is above 65535. When the dialog shows it, the dest-port edit refuses it once with an
  // error, replaces it with 2404 and selects that text. The transport keeps 70000.
  transport.TcpDestPort = QStringLiteral("70000");  // edited by hand into the file
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("TCP端口配置"));
  EXPECT_EQ(dialog->Edit_ServerPort->text(), QStringLiteral("3000"));
  EXPECT_EQ(dialog->Edit_DestAddr->text(), QStringLiteral("10.0.0.9"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
  EXPECT_EQ(messages.shown[0].text, kBadDestPort);
  EXPECT_EQ(dialog->Edit_DestPort->text(), QStringLiteral("2404"));
  EXPECT_EQ(dialog->Edit_DestPort->selectedText(), QStringLiteral("2404"));
  EXPECT_TRUE(dialog->Group_Server->isEnabled());
  EXPECT_TRUE(dialog->Edit_ServerPort->isEnabled());
  EXPECT_FALSE(dialog->Group_Client->isEnabled());
  EXPECT_FALSE(dialog->Edit_DestAddr->isEnabled());

  // Cancel throws away what was typed, so both stored ports stay as they were before the dialog
  // was shown.
  dialog->Edit_ServerPort->setText(QStringLiteral("4000"));  // typed, then cancelled
  dialog->Button_Cancel->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(transport.TcpListenPort, QStringLiteral("3000"));
  EXPECT_EQ(transport.TcpDestPort, QStringLiteral("70000"));

  // Only the current role's group is enabled: the server group holds the listen port, and the
  // client group holds the destination address and port.
  transport.N_Client()->trigger();
  transport.TcpDestPort = QStringLiteral("2405");
  dialog->show();
  EXPECT_EQ(dialog->Edit_ServerPort->text(), QStringLiteral("3000"));
  EXPECT_EQ(dialog->Edit_DestPort->text(), QStringLiteral("2405"));
  EXPECT_FALSE(dialog->Group_Server->isEnabled());
  EXPECT_TRUE(dialog->Group_Client->isEnabled());
  EXPECT_TRUE(dialog->Edit_DestAddr->isEnabled());
  EXPECT_TRUE(dialog->Edit_DestPort->isEnabled());
  dialog->reject();
}

TEST_F(TcpWindowTest, PortEditsRefuseWhatIsNotAPortWhileTyping) {
  dialog->show();
  // A valid port is 1 to 65535 as decimal digits only. Leading zeros are accepted, as "002404"
  // shows. Empty text, a sign, a space and out-of-range values are refused.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"", false}, {"0", false}, {"65536", false}, {"70000", false}, {"abc", false},
               {"-5", false}, {"12 34", false}, {"1", true},  {"8080", true},   {"65535", true},
               {"002404", true}};
  // The same cases run against both port edits, and each edit shows its own error text.
  for (auto [edit, message] : {std::pair{dialog->Edit_ServerPort, kBadServerPort}, std::pair{dialog->Edit_DestPort, kBadDestPort}}) {
    for (const auto& c : cases) {
      messages.shown.clear();
      // Each case first sets a valid text that differs from the case's own, so setting the case's
      // text is always a change.
      edit->setText(QStringLiteral("1234"));
      edit->setText(QString::fromLatin1(c.text));
      if (c.valid) {
        EXPECT_TRUE(messages.shown.empty()) << c.text;
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
      } else {
        ASSERT_EQ(messages.shown.size(), 1u) << c.text;
        EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
        EXPECT_EQ(messages.shown[0].text, message);
        EXPECT_EQ(edit->text(), QStringLiteral("2404")) << c.text;
        EXPECT_EQ(edit->selectedText(), QStringLiteral("2404")) << c.text;
      }
    }
  }

  // Clearing the edit to type a new port: "2404" comes back selected, so the
  // next key replaces it.
  messages.shown.clear();
  // Backspace empties the edit, which is refused with one message and brings back 2404 selected.
  // The next key, 7, then replaces the selection, giving "7".
  dialog->Edit_ServerPort->setText(QStringLiteral("5"));
  dialog->Edit_ServerPort->setFocus();
  dialog->Edit_ServerPort->end(false);
  QTest::keyClick(dialog->Edit_ServerPort, Qt::Key_Backspace);
  EXPECT_EQ(messages.shown.size(), 1u);
  QTest::keyClick(dialog->Edit_ServerPort, Qt::Key_7);
  EXPECT_EQ(dialog->Edit_ServerPort->text(), QStringLiteral("7"));
  dialog->reject();
}

// An address with three parts is refused when OK is pressed, even in the server role, where the
// address edit is disabled. The click plays once, the dialog stays open, and nothing is stored,
// not even the valid port 2500.
TEST_F(TcpWindowTest, ConfirmationRefusesAnAddressThatIsNotDottedInEitherRole) {
  for (bool server : {true, false}) {
    transport.TcpServerMode = server;
    dialog->show();
    messages.shown.clear();
    click.clicks = 0;
    dialog->Edit_DestAddr->setText(QStringLiteral("192.168.1"));
    dialog->Edit_ServerPort->setText(QStringLiteral("2500"));
    dialog->Button_OK->click();
    EXPECT_EQ(click.clicks, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
    EXPECT_EQ(messages.shown[0].text, kBadAddress);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Edit_DestAddr->text(), QStringLiteral("192.168.1"));
    EXPECT_EQ(transport.TcpListenPort, QStringLiteral("2404"));
    EXPECT_EQ(transport.TcpDestAddr, QStringLiteral("127.0.0.1"));
    dialog->reject();
  }
}

TEST_F(TcpWindowTest, ConfirmationStoresTheTextsAsTypedAndLeavesTheLinkAlone) {
  const quint16 port = FreePort();
  transport.TcpListenPort = QString::number(port);
  OpenLink();
  ASSERT_TRUE(transport.SrvWSocket()->IsListening());
  // The new port is one above the listening port, or 1024 when that port is 65535. For example,
  // 5000 gives 5001.
  const QString newPort = QString::number(port == 65535 ? 1024 : port + 1);

  dialog->show();
  dialog->Edit_ServerPort->setText(newPort);
  dialog->Edit_DestAddr->setText(QStringLiteral(" 192.168.1.5 "));
  dialog->Edit_DestPort->setText(QStringLiteral("502"));
  // Return in an edit triggers OK, so this confirms the dialog the same way clicking OK would.
  QTest::keyClick(dialog->Edit_ServerPort, Qt::Key_Return);  // Enter confirms
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(click.clicks, 1);
  EXPECT_EQ(transport.TcpListenPort, newPort);
  // The address is stored with its spaces untrimmed.
  EXPECT_EQ(transport.TcpDestAddr, QStringLiteral(" 192.168.1.5 "));
  EXPECT_EQ(transport.TcpDestPort, QStringLiteral("502"));
  EXPECT_EQ(Panel0(), QStringLiteral("TCP服务器, 监听端口:") + newPort);
  EXPECT_EQ(window->windowTitle(), kServerCaption);
  EXPECT_TRUE(transport.TcpServerMode);
  EXPECT_TRUE(window->State().PortOpen);
  // The listening socket keeps its old port, while the panel already shows the new one.
  EXPECT_EQ(transport.SrvWSocket()->ListenPort(), port);  // until closed and opened again
}

// Escape and Cancel each play one click, and neither stores what was typed.
TEST_F(TcpWindowTest, EscAndCancelStoreNothingAndClick) {
  dialog->show();
  dialog->Edit_ServerPort->setText(QStringLiteral("9999"));
  QTest::keyClick(dialog->Edit_ServerPort, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(click.clicks, 1);
  EXPECT_EQ(transport.TcpListenPort, QStringLiteral("2404"));

  dialog->show();
  EXPECT_EQ(dialog->Edit_ServerPort->text(), QStringLiteral("2404"));
  dialog->Edit_DestPort->setText(QStringLiteral("9999"));
  dialog->Button_Cancel->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(click.clicks, 2);
  EXPECT_EQ(transport.TcpDestPort, QStringLiteral("2404"));
  EXPECT_EQ(Panel0(), QStringLiteral("TCP服务器, 监听端口:2404"));
}

TEST_F(TcpWindowTest, EnterOnTheFocusedCancelButtonCancels) {
  dialog->show();
  dialog->activateWindow();
  dialog->Edit_ServerPort->setText(QStringLiteral("9999"));
  dialog->Button_Cancel->setFocus();
  // Return on the focused Cancel button presses Cancel, not OK, so the typed port 9999 is not
  // stored.
  QTest::keyClick(dialog->Button_Cancel, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(transport.TcpListenPort, QStringLiteral("2404"));
}

}  // namespace
}  // namespace kestrin::test
