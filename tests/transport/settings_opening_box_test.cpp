// A settings dialog whose stored port is no port raises the real message box
// while it opens. Esc on that box closes the dialog as Esc does anywhere in
// it; Enter only closes the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/ini_file.h"
#include "gui/tf_main.h"
#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"
#include "transport/tcp/tf_csn.h"
#include "transport/udp/udp_transport.h"

namespace kestrin::test {
namespace {

struct Program {
  const char* name;
  BuildProfile profile;
  const char* iniName;
  // Both stored ports, each set to what is no port.
  const char* recvSection;
  const char* destSection;
  const char* destKey;
  std::function<std::unique_ptr<Transport>()> make;
  // The stored receive port, and the dialog's edit that shows it.
  std::function<QString(Transport&)> storedPort;
  std::function<QLineEdit*(Transport&)> portEdit;
  std::function<QDialog*(Transport&)> dialog;
};

std::vector<Program> Programs() {
  return {
      {"KestrinNet", BuildProfile::Net(), "KestrinNet.ini", "TCPServer", "TCPDestServer", "TCP Destination Server Port",
       [] { return std::make_unique<TcpTransport>(); },
       [](Transport& t) { return static_cast<TcpTransport&>(t).TcpListenPort; },
       [](Transport& t) { return static_cast<TcpTransport&>(t).F_csn()->Edit_ServerPort; },
       [](Transport& t) -> QDialog* { return static_cast<TcpTransport&>(t).F_csn(); }},
      {"KestrinCast", BuildProfile::Cast(), "KestrinCast.ini", "UDPServer", "UDPClient", "Client Port",
       [] { return std::make_unique<UdpTransport>(); },
       [](Transport& t) { return static_cast<UdpTransport&>(t).UdpRecvPort; },
       [](Transport& t) { return static_cast<UdpTransport&>(t).F_csn()->Edit_RecvPort; },
       [](Transport& t) -> QDialog* { return static_cast<UdpTransport&>(t).F_csn(); }},
  };
}

TEST(SettingsDialogOpening, EscOnTheBoxClosesTheDialogAndEnterKeepsIt) {
  const QString badPort = QStringLiteral("接收端口请输入正整数(1-65535)!");
  for (const Program& p : Programs()) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      SCOPED_TRACE(std::string(p.name) + (key == Qt::Key_Escape ? " Esc" : " Enter"));
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QString oldDir = QDir::currentPath();
      ASSERT_TRUE(QDir::setCurrent(dir.path()));
      {
        IniFile ini(dir.filePath(QString::fromLatin1(p.iniName)).toStdString());
        ini.WriteString(p.recvSection, "Server Port", "abc");
        ini.WriteString(p.destSection, p.destKey, "xyz");
      }

      std::unique_ptr<Transport> transport = p.make();
      CountingClick click;
      RecordingLauncher launcher;
      // The real message box, with its own loop.
      auto window = std::make_unique<Tf_main>(p.profile, transport.get(), WindowServices{nullptr, &click, &launcher});
      window->FormCreate();
      window->show();
      QDialog* dialog = p.dialog(*transport);

      // The user answers the first box raised while the dialog opens with
      // the key, every further one with Enter; with Enter, cancels the
      // dialog once it is up.
      QString boxText;
      int boxes = 0;
      bool stuck = false;
      QTimer user;
      QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
          if (++boxes == 1) boxText = box->text();
          QTest::keyClick(box, boxes == 1 && !stuck ? key : Qt::Key_Return);
        } else if (boxes > 0 && dialog->isVisible() && key == Qt::Key_Return) {
          QTest::keyClick(p.portEdit(*transport), Qt::Key_Escape);
        }
      });
      user.start(20);
      // Should the dialog's loop outlive the answer, it is ended here and
      // the test fails instead of hanging.
      QTimer::singleShot(5000, dialog, [&] {
        stuck = true;
        dialog->show();
        dialog->reject();
      });

      transport->ShowSettingsDialog();  // returns when the dialog's loop ends
      user.stop();

      EXPECT_FALSE(stuck);
      EXPECT_EQ(boxText, badPort);
      // After Esc the dialog is closing: the second port raises no box.
      EXPECT_EQ(boxes, key == Qt::Key_Escape ? 1 : 2);
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
      EXPECT_EQ(p.storedPort(*transport), QStringLiteral("abc"));  // nothing stored
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the main window answers again
      if (key == Qt::Key_Return) {
        EXPECT_NE(p.portEdit(*transport)->text(), QStringLiteral("abc"));  // default put back
      }

      window.reset();
      transport.reset();
      QDir::setCurrent(oldDir);
    }
  }
}

}  // namespace
}  // namespace kestrin::test
