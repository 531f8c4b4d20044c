// KestrinLine's window with the serial transport on a pseudo-terminal, and
// the serial settings dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <memory>

#include "engine/ini_file.h"
#include "gui/status_panels.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"
#include "serial_test_support.h"
#include "tcp_test_support.h"
#include "transport/serial/serial_transport.h"
#include "transport/serial/tf_csn.h"

namespace kestrin::test {
namespace {

class SerialWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    window = std::make_unique<Tf_main>(BuildProfile::Line(), &transport, WindowServices{&messages, &click, &launcher});
    transport.ShowSettings();
    window->Action_closecom();
    dialog = transport.F_csn();
    port = &transport.comm32();
  }
  QString Panel0() const { return window->StatusBar1->PanelText(0); }
  QRadioButton* Radio(const char* name) const { return dialog->findChild<QRadioButton*>(QString::fromLatin1(name)); }
  QAction* Act(const char* name) const { return window->Act(QString::fromLatin1(name)); }
  static QStringList Names(QGroupBox* group) {
    QStringList names;
    for (QRadioButton* r : serial::TF_csn::Radios(group)) names << r->objectName();
    return names;
  }
  QString Checked(QGroupBox* group) const {
    for (QRadioButton* r : serial::TF_csn::Radios(group))
      if (r->isChecked()) return r->objectName();
    return {};
  }

  Pty pty;
  RecordingMessages messages;
  CountingClick click;
  RecordingLauncher launcher;
  SerialTransport transport;
  std::unique_ptr<Tf_main> window;
  serial::TF_csn* dialog = nullptr;
  SerialPort* port = nullptr;
};

TEST_F(SerialWindowTest, OpenSendReceiveAndCloseThroughTheWindowCommands) {
  EXPECT_EQ(Panel0(), QStringLiteral("COM1,2400,1,8,None (/dev/ttyS0)"));
  EXPECT_FALSE(Act("N_Send")->isEnabled());
  port->SetCommName(pty.path);

  Act("B_com")->trigger();
  ASSERT_TRUE(port->Opened()) << messages.last().toStdString();
  EXPECT_TRUE(window->State().PortOpen);
  EXPECT_TRUE(Act("N_Send")->isEnabled());
  EXPECT_EQ(Act("B_com")->text(), QStringLiteral("关闭串口"));

  window->RichEdit_Send->setPlainText(QStringLiteral("68 04 43 00 00 00 // TESTFR"));
  window->Button_SendClick();
  EXPECT_EQ(pty.Read(6), std::string("\x68\x04\x43\x00\x00\x00", 6));

  ASSERT_TRUE(pty.Write(std::string("\x68\x04\x83\x00\x00\x00", 6)));
  ASSERT_TRUE(WaitFor([&] { return window->RecvEngineState().BlockCount() == 1; }));
  window->FlushRecvDisplay();
  EXPECT_TRUE(window->RichEdit_Recv->toPlainText().contains(QStringLiteral("68 04 83 00 00 00")));

  Act("B_com")->trigger();
  EXPECT_FALSE(port->Opened());
  EXPECT_FALSE(Act("N_Send")->isEnabled());
  EXPECT_EQ(Panel0(), QStringLiteral("COM1,2400,1,8,None (/dev/ttyS0)"));  // open and close leave it
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SerialWindowTest, AFailedOpenShowsTheMessageAndPutsTheWindowBackClosed) {
  port->SetCommName(QStringLiteral("/dev/kestrin-no-such-port"));
  Act("B_com")->trigger();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Error);
  EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("该COM口已被占用或不存在，请更换!\n")));
  EXPECT_FALSE(window->State().PortOpen);
  EXPECT_EQ(Act("B_com")->text(), QStringLiteral("打开串口"));
  EXPECT_FALSE(Act("N_Send")->isEnabled());
  EXPECT_FALSE(Act("Button_Send")->isEnabled());
  EXPECT_TRUE(Act("B_setupcom")->isEnabled());
}

TEST_F(SerialWindowTest, DialogHasItsGroupsInTheirChildOrderAndTheFormDefaults) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("串口配置"));
  EXPECT_EQ(dialog->size(), QSize(473, 229));
  EXPECT_EQ(Names(dialog->GroupBox1), QStringList({"Radio_COM1", "Radio_COM2", "Radio_COM3", "Radio_COM5", "Radio_COM4",
                                                    "Radio_COM7", "Radio_COM8", "Radio_COM6"}));
  EXPECT_EQ(Names(dialog->GroupBox3), QStringList({"Radio_Stop1", "Radio_Stop15", "Radio_Stop2"}));
  EXPECT_EQ(Names(dialog->GroupBox4), QStringList({"Radio_byte5", "Radio_byte7", "Radio_byte6", "Radio_byte8"}));
  EXPECT_EQ(Names(dialog->GroupBox5), QStringList({"Radio_Mark", "Radio_None", "Radio_Odd", "Radio_Space", "Radio_Even"}));
  // The speeds stand in three columns of four, ascending down each column.
  QList<QRadioButton*> bySpot = serial::TF_csn::Radios(dialog->GroupBox2);
  std::sort(bySpot.begin(), bySpot.end(), [](QRadioButton* a, QRadioButton* b) {
    return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
  });
  QStringList speeds;
  for (QRadioButton* r : bySpot) speeds << r->property("Hint").toString();
  EXPECT_EQ(speeds.join(' '), QStringLiteral("300 600 1200 2400 4800 9600 19200 38400 57600 76800 115200 153600"));
  EXPECT_EQ(Radio("Radio_COM5")->toolTip(), QStringLiteral("COM5 = /dev/ttyUSB0"));

  EXPECT_EQ(Checked(dialog->GroupBox1), QStringLiteral("Radio_COM1"));
  EXPECT_EQ(Checked(dialog->GroupBox2), QStringLiteral("Radio_2400"));
  EXPECT_EQ(Checked(dialog->GroupBox3), QStringLiteral("Radio_Stop1"));
  EXPECT_EQ(Checked(dialog->GroupBox4), QStringLiteral("Radio_byte8"));
  EXPECT_EQ(Checked(dialog->GroupBox5), QStringLiteral("Radio_None"));
  EXPECT_EQ(dialog->Edit_TimeOut->value(), 20);
  EXPECT_FALSE(dialog->Check_Parity->isChecked());
  EXPECT_EQ(dialog->Button_Cancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(click.clicks, 0);
}

TEST_F(SerialWindowTest, ActivationChecksTheMatchingRadiosAndKeepsAGroupWithoutMatch) {
  // A speed the dialog does not offer (14400) keeps what the group showed; a
  // port name it does not offer (lower-case com3) shows no port radio; the
  // others are checked, with a click each.
  port->SetCommName(QStringLiteral("com3"));
  port->SetBaudRate(14400);
  port->SetStopBits(1);
  port->SetByteSize(1);
  port->SetParity(3);
  dialog->show();
  EXPECT_EQ(dialog->Check_Parity->text(), QStringLiteral("是否对接收帧\n进行奇偶校验"));
  EXPECT_EQ(Checked(dialog->GroupBox1), QString());
  EXPECT_EQ(Checked(dialog->GroupBox2), QStringLiteral("Radio_2400"));
  EXPECT_EQ(Checked(dialog->GroupBox3), QStringLiteral("Radio_Stop15"));
  EXPECT_EQ(Checked(dialog->GroupBox4), QStringLiteral("Radio_byte6"));
  EXPECT_EQ(Checked(dialog->GroupBox5), QStringLiteral("Radio_Mark"));
  EXPECT_EQ(click.clicks, 3);

  // Confirming stores what the dialog shows: 2400 replaces 14400; the port
  // name stays.
  dialog->Button_OK->click();
  EXPECT_EQ(port->BaudRate(), 2400u);
  EXPECT_EQ(port->CommName(), QStringLiteral("com3"));
  EXPECT_EQ(Panel0(), QStringLiteral("com3,2400,1.5,6,Mark (/dev/com3)"));

  // A radio clicked and cancelled is put back by the next activation, with a click.
  dialog->show();
  Radio("Radio_9600")->click();
  dialog->Button_Cancel->click();
  EXPECT_EQ(port->BaudRate(), 2400u);
  click.clicks = 0;
  dialog->show();
  EXPECT_EQ(Checked(dialog->GroupBox2), QStringLiteral("Radio_2400"));
  EXPECT_EQ(click.clicks, 1);
  dialog->reject();
}

// No device is opened here: a lost name would lead to a real port.
TEST_F(SerialWindowTest, APortNameNoRadioOffersIsKeptUntilTheUserClicksAPortRadio) {
  for (const char* name : {"/dev/serial/by-id/usb-Bench_Adapter_A1-if00-port0", "/dev/ttyUSB2", "ttyAMA0"}) {
    SCOPED_TRACE(name);
    port->SetCommName(QString::fromLatin1(name));
    port->SetBaudRate(2400);
    dialog->show();
    EXPECT_EQ(Checked(dialog->GroupBox1), QString());
    Radio("Radio_9600")->click();
    dialog->Button_OK->click();
    EXPECT_EQ(port->CommName(), QString::fromLatin1(name));
    EXPECT_EQ(port->BaudRate(), 9600u);
    EXPECT_EQ(Panel0(), transport.StatusPanelText());
    EXPECT_TRUE(Panel0().startsWith(QString::fromLatin1(name) + QStringLiteral(",9600,1,8,None")));
  }

  // A port radio clicked and cancelled stores nothing; the next showing
  // shows no port radio again, without a click.
  const QString byId = QStringLiteral("/dev/serial/by-id/usb-Bench_Adapter_A1-if00-port0");
  port->SetCommName(byId);
  dialog->show();
  Radio("Radio_COM5")->click();
  dialog->Button_Cancel->click();
  EXPECT_EQ(port->CommName(), byId);
  click.clicks = 0;
  dialog->show();
  EXPECT_EQ(Checked(dialog->GroupBox1), QString());
  EXPECT_EQ(click.clicks, 0);

  // A port radio clicked and confirmed is stored, and shown next time.
  Radio("Radio_COM5")->click();
  dialog->Button_OK->click();
  EXPECT_EQ(port->CommName(), QStringLiteral("COM5"));
  EXPECT_EQ(Panel0(), QStringLiteral("COM5,9600,1,8,None (/dev/ttyUSB0)"));
  dialog->show();
  EXPECT_EQ(Checked(dialog->GroupBox1), QStringLiteral("Radio_COM5"));
  dialog->reject();
}

TEST_F(SerialWindowTest, ConfirmationStoresInOrderAndReappliesOnAnOpenPortOnlyWhatChanged) {
  port->SetCommName(pty.path);
  Act("B_com")->trigger();
  ASSERT_TRUE(port->Opened());
  const int lines = port->LineApplications();
  const int timeouts = port->TimeoutApplications();

  // The first confirmation after start: the interval goes from 100 to the
  // dialog's 20 ms at once, even though nothing was touched. A path matches
  // no port radio, so the name stays.
  EXPECT_EQ(port->ReadIntervalTimeout(), 100u);
  dialog->show();
  dialog->Button_OK->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(port->ReadIntervalTimeout(), 20u);
  EXPECT_EQ(port->TimeoutApplications(), timeouts + 1);
  EXPECT_EQ(port->LineApplications(), lines);
  EXPECT_EQ(port->CommName(), pty.path);
  EXPECT_EQ(port->DevicePath(), pty.path);

  // Again without a change: nothing is re-applied.
  dialog->show();
  dialog->Button_OK->click();
  EXPECT_EQ(port->TimeoutApplications(), timeouts + 1);
  EXPECT_EQ(port->LineApplications(), lines);

  // The parity alone waits; with the parity check it goes at once.
  dialog->show();
  Radio("Radio_Even")->click();
  dialog->Button_OK->click();
  EXPECT_EQ(port->Parity(), 2);
  EXPECT_EQ(port->LineApplications(), lines);
  dialog->show();
  Radio("Radio_Odd")->click();
  dialog->Check_Parity->click();
  dialog->Button_OK->click();
  EXPECT_EQ(port->LineApplications(), lines + 1);
  EXPECT_TRUE(port->ParityCheck());

  // COM3, 9.6k, 2位, 7, 偶: each line setting that changed re-applies.
  dialog->show();
  for (const char* name : {"Radio_COM3", "Radio_9600", "Radio_Stop2", "Radio_byte7", "Radio_Even"}) Radio(name)->click();
  dialog->Button_OK->click();
  EXPECT_EQ(port->LineApplications(), lines + 4);
  EXPECT_EQ(transport.SerialStatusText(), QStringLiteral("COM3,9600,2,7,Even"));
  EXPECT_EQ(Panel0(), QStringLiteral("COM3,9600,2,7,Even (/dev/ttyS2)"));
  EXPECT_TRUE(window->State().PortOpen);
}

TEST_F(SerialWindowTest, EscCancelAndTheCloseBoxStoreNothing) {
  dialog->show();
  Radio("Radio_115200")->click();
  dialog->Edit_TimeOut->setValue(50);
  click.clicks = 0;
  QTest::keyClick(Radio("Radio_115200"), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(click.clicks, 1);
  EXPECT_EQ(port->BaudRate(), 2400u);
  EXPECT_EQ(port->ReadIntervalTimeout(), 100u);

  dialog->show();
  EXPECT_EQ(dialog->Edit_TimeOut->value(), 50);  // not loaded from the port
  click.clicks = 0;
  dialog->close();
  EXPECT_EQ(click.clicks, 0);
  dialog->show();
  dialog->Button_Cancel->click();
  EXPECT_EQ(click.clicks, 1);
  EXPECT_EQ(port->ReadIntervalTimeout(), 100u);
  EXPECT_EQ(Panel0(), QStringLiteral("COM1,2400,1,8,None (/dev/ttyS0)"));
}

TEST_F(SerialWindowTest, TheIntervalOnlyStepsByItsButtonsAndKeys) {
  dialog->show();
  QSpinBox* spin = dialog->Edit_TimeOut;
  spin->setFocus();
  QTest::keyClicks(spin, QStringLiteral("7"));
  EXPECT_EQ(spin->value(), 20);
  QTest::keyClick(spin, Qt::Key_Backspace);
  EXPECT_EQ(spin->value(), 20);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 21);
  QTest::keyClick(spin, Qt::Key_PageUp);
  EXPECT_EQ(spin->value(), 31);
  for (int i = 0; i < 20; ++i) QTest::keyClick(spin, Qt::Key_PageUp);
  EXPECT_EQ(spin->value(), 100);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->value(), 99);
  dialog->reject();
}

// A device that goes away while the window has it open, and comes back
// under the same name: a link in a temporary folder stands for the name.
TEST(SerialDeviceGone, OneBoxThenTheClosedWindowAndOneF4OpensTheDeviceBackUnderItsName) {
  Pty first;
  Pty second;
  ASSERT_TRUE(first.ok() && second.ok());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("ttyBench"));
  ASSERT_TRUE(QFile::link(first.path, name));

  // The box stays open a while, as a user takes to read it.
  BoxWithItsOwnLoop boxes;
  boxes.waitMs = 200;
  CountingClick click;
  RecordingLauncher launcher;
  SerialTransport transport;
  Tf_main window(BuildProfile::Line(), &transport, WindowServices{&boxes, &click, &launcher});
  transport.ShowSettings();
  window.Action_closecom();
  auto act = [&](const char* n) { return window.Act(QString::fromLatin1(n)); };
  SerialPort& port = transport.comm32();
  port.SetCommName(name);

  act("B_com")->trigger();
  ASSERT_TRUE(port.Opened()) << (boxes.shown.empty() ? "" : boxes.shown.back().toStdString());
  // The send timer sends "01" every 10 ms.
  window.RichEdit_Send->setPlainText(QStringLiteral("01"));
  window.Check_TimeEnabled->click();
  window.Edit_Time->setText(QStringLiteral("0.01"));
  window.Button_SendSetup->click();
  ASSERT_TRUE(window.Timer_Send->isActive());
  EXPECT_EQ(first.Read(3).substr(0, 3), "\x01\x01\x01");

  // While the box is up the window still shows the link open: the close
  // action runs only after the box.
  bool openWhileBoxShown = false;
  QString openButtonWhileBoxShown;
  boxes.whileOpen = [&] {
    openWhileBoxShown = window.State().PortOpen;
    openButtonWhileBoxShown = act("B_com")->text();
  };
  ::close(first.master);
  first.master = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.empty() && boxes.open == 0; }, 5000));
  EXPECT_TRUE(openWhileBoxShown);
  EXPECT_EQ(openButtonWhileBoxShown, QStringLiteral("关闭串口"));
  QTest::qWait(100);
  // One box, however many sends of the timer failed behind it.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.mostOpen, 1);
  EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("串口设备已断开或出错，请检查后重新打开!\n") + name +
                                        QStringLiteral(": ")));
  // The window and the port agree: closed. The timer runs on and its sends
  // are dropped.
  EXPECT_FALSE(port.Opened());
  EXPECT_FALSE(window.State().PortOpen);
  EXPECT_EQ(act("B_com")->text(), QStringLiteral("打开串口"));
  EXPECT_FALSE(act("N_Send")->isEnabled());
  EXPECT_FALSE(act("Button_Send")->isEnabled());
  EXPECT_TRUE(act("B_setupcom")->isEnabled());
  EXPECT_TRUE(window.Timer_Send->isActive());

  // Back under its name: one F4, and data flows both ways.
  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(QFile::link(second.path, name));
  act("N_actcom")->trigger();
  ASSERT_TRUE(port.Opened());
  EXPECT_TRUE(window.State().PortOpen);
  EXPECT_EQ(act("B_com")->text(), QStringLiteral("关闭串口"));
  EXPECT_EQ(second.Read(3).substr(0, 3), "\x01\x01\x01");
  const auto blocks = window.RecvEngineState().BlockCount();
  ASSERT_TRUE(second.Write(std::string("\x68\x04\x83\x00\x00\x00", 6)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.RecvEngineState().BlockCount() == blocks + 1; }, 5000));
  window.FlushRecvDisplay();
  EXPECT_TRUE(window.RichEdit_Recv->toPlainText().contains(QStringLiteral("68 04 83 00 00 00")));
  EXPECT_EQ(boxes.shown.size(), 1u);
  window.SetSendTimerOn(false);
}

// KestrinLine's start-up and shutdown in a temporary current directory.
TEST(SerialStartup, FirstRunWritesTheDefaultsBeforeThePanesAndTheNextReadsTheKeys) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const QString path = dir.filePath(QStringLiteral("KestrinLine.ini"));
  RecordingMessages messages;
  CountingClick click;
  auto run = [&](const std::function<void(Tf_main&, SerialTransport&)>& inside) {
    SerialTransport transport;
    Tf_main window(BuildProfile::Line(), &transport, WindowServices{&messages, &click, nullptr});
    window.FormCreate();
    EXPECT_FALSE(window.State().PortOpen);
    EXPECT_FALSE(window.Act(QStringLiteral("N_Send"))->isEnabled());
    EXPECT_FALSE(transport.comm32().Opened());
    inside(window, transport);
    window.FormDestroy();
  };

  run([](Tf_main& window, SerialTransport&) {
    EXPECT_EQ(window.StatusBar1->PanelText(0), QStringLiteral("COM1,2400,1,8,None (/dev/ttyS0)"));
  });
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QByteArray> lines;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  f.close();
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ(lines.mid(0, 7), (QList<QByteArray>{"[CommConfig]", "Port=COM1", "Bytesize=3", "StopBits=0", "Parity=0",
                                                "BaudRate=2400", "[SendFrame]"}));

  {
    IniFile ini(path.toStdString());
    for (auto [key, value] : {std::pair{"Port", "COM6"}, {"Bytesize", "4"}, {"StopBits", "7"}, {"BaudRate", "14400"},
                              {"Parity", "9"}})
      ini.WriteString("CommConfig", key, value);
  }
  run([](Tf_main& window, SerialTransport& transport) {
    EXPECT_EQ(window.StatusBar1->PanelText(0), QStringLiteral("COM6,14400,1,8,None (/dev/ttyUSB1)"));
    EXPECT_EQ(transport.comm32().ReadIntervalTimeout(), 100u);
  });
  EXPECT_TRUE(messages.shown.empty());
  QDir::setCurrent(old);
}

}  // namespace
}  // namespace kestrin::test
