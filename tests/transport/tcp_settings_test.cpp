// The TCP settings in the program's INI file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/ini_file.h"
#include "tcp_test_support.h"
#include "transport/tcp/tcp_transport.h"

namespace kestrin::test {
namespace {

TEST(TcpSettings, MissingFileGivesTheDefaultsAndShutdownWritesTheFourKeysInOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("KestrinNet.ini"));
  IniFile ini(path.toStdString());
  TcpTransport transport;
  transport.TcpServerMode = false;
  transport.TcpListenPort = QStringLiteral("x");
  transport.ReadSettings(ini);
  EXPECT_TRUE(transport.TcpServerMode);
  EXPECT_EQ(transport.TcpListenPort, QStringLiteral("2404"));
  EXPECT_EQ(transport.TcpDestAddr, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(transport.TcpDestPort, QStringLiteral("2404"));

  transport.WriteSettings(ini);
  EXPECT_EQ(NonEmptyLines(path),
            (QList<QByteArray>{"[TCPServerEnabled]", "IS IT A TCP SERVER?=1", "[TCPServer]", "Server Port=2404",
                               "[TCPDestServer]", "TCP Destination Server IP Address=127.0.0.1",
                               "TCP Destination Server Port=2404"}));
}

// Values written by one transport are read back by another from the same file, without any
// checking.
TEST(TcpSettings, ValuesComeBackAsTheyWereStored) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  IniFile ini(dir.filePath(QStringLiteral("KestrinNet.ini")).toStdString());
  TcpTransport out;
  out.TcpServerMode = false;
  out.TcpListenPort = QStringLiteral("1888");
  out.TcpDestAddr = QStringLiteral("192.168.1.5");
  out.TcpDestPort = QStringLiteral("70000");  // unchecked: stored as it is
  out.WriteSettings(ini);

  TcpTransport in;
  in.ReadSettings(ini);
  EXPECT_FALSE(in.TcpServerMode);
  EXPECT_EQ(in.TcpListenPort, QStringLiteral("1888"));
  EXPECT_EQ(in.TcpDestAddr, QStringLiteral("192.168.1.5"));
  EXPECT_EQ(in.TcpDestPort, QStringLiteral("70000"));

  // The client role shows itself at start-up.
  RecordingHost host;
  in.SetHost(&host);
  // ShowSettings shows the client role in both radio buttons and in the host's caption and status
  // line, including the stored address and port.
  in.ShowSettings();
  EXPECT_TRUE(in.N_Client()->isChecked());
  EXPECT_FALSE(in.N_Server()->isChecked());
  EXPECT_EQ(host.caption, QStringLiteral("KestrinNet-工业以太网通讯TCP调试工具（V1.1版) -客户端"));
  EXPECT_EQ(host.status, QStringLiteral("TCP客户端, 目标服务器地址:192.168.1.5, 端口:70000"));
}

}  // namespace
}  // namespace kestrin::test
