// The serial transport on a real pseudo-terminal pair: block boundaries,
// sending, the line settings, open failures, closing and the send bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>
#include <memory>

#include "serial_test_support.h"
#include "tcp_test_support.h"
#include "transport/serial/serial_line.h"
#include "transport/serial/serial_transport.h"

namespace kestrin::test {
namespace {

const QString kOpenFailed = QStringLiteral("该COM口已被占用或不存在，请更换!");

class SerialTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    transport = std::make_unique<SerialTransport>(SendLimit());
    host.transport = transport.get();
    transport->SetHost(&host);
    transport->comm32().SetCommName(pty.path);
  }
  virtual std::int64_t SendLimit() { return SendBacklog::kDefaultLimit; }
  void OpenLink() {
    host.Action_opencom();
    ASSERT_TRUE(transport->comm32().Opened()) << host.messages.last().toStdString();
  }
  void Send(const std::string& bytes) {
    transport->SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  bool WaitForBytes(std::size_t n) {
    return WaitFor([&] { return host.Received().size() >= n; });
  }

  Pty pty;
  RecordingHost host;
  std::unique_ptr<SerialTransport> transport;
};

TEST_F(SerialTransportTest, ReadsEndAfter4096BytesOrAtAGapLongerThanTheInterval) {
  OpenLink();
  // 5000 bytes without a pause: a full read and the rest.
  const std::string flood = Pattern(5000);
  ASSERT_TRUE(pty.Write(flood));
  ASSERT_TRUE(WaitFor([&] { return host.blocks.size() >= 2; }));
  ASSERT_EQ(host.blocks.size(), 2u);
  EXPECT_EQ(host.blocks[0].size(), 4096u);
  EXPECT_EQ(host.blocks[1].size(), 904u);
  EXPECT_EQ(host.Received(), flood);

  // A pause well inside the interval (100 ms) keeps one frame; a pause beyond
  // it splits the frame.
  host.blocks.clear();
  ASSERT_TRUE(pty.Write("\x68\x04"));
  QTest::qWait(20);
  ASSERT_TRUE(pty.Write(std::string("\x43\x00", 2)));
  ASSERT_TRUE(WaitFor([&] { return !host.blocks.empty(); }));
  QTest::qWait(150);
  EXPECT_EQ(host.blocks, (std::vector<std::string>{std::string("\x68\x04\x43\x00", 4)}));

  host.blocks.clear();
  ASSERT_TRUE(pty.Write("\x10\x5B"));
  QTest::qWait(250);
  ASSERT_TRUE(pty.Write("\x01\x5C\x16"));
  ASSERT_TRUE(WaitFor([&] { return host.blocks.size() >= 2; }));
  EXPECT_EQ(host.blocks, (std::vector<std::string>{"\x10\x5B", "\x01\x5C\x16"}));
}

TEST_F(SerialTransportTest, InputPendingBeforeTheOpenIsDiscarded) {
  ASSERT_TRUE(pty.Write("stale bytes\n"));
  QTest::qWait(20);
  OpenLink();
  ASSERT_TRUE(pty.Write("\x05\x06"));
  ASSERT_TRUE(WaitForBytes(2));
  QTest::qWait(150);
  EXPECT_EQ(host.Received(), "\x05\x06");
}

TEST_F(SerialTransportTest, EveryByteValuePassesUnchangedBothWays) {
  OpenLink();
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
  Send(all);
  EXPECT_EQ(pty.Read(256), all);  // no CR/LF translation, no echo
  ASSERT_TRUE(pty.Write(all));
  ASSERT_TRUE(WaitForBytes(256));
  EXPECT_EQ(host.Received(), all);
}

TEST_F(SerialTransportTest, SendsUpTo65536BytesWholeAndNothingBeyond) {
  Send("\x01\x02");  // closed: dropped without a word
  OpenLink();
  EXPECT_EQ(pty.Read(1, 100), "");
  EXPECT_TRUE(host.messages.shown.empty());

  const std::string big = Pattern(65536, 3);
  Send(big);
  EXPECT_EQ(pty.Read(big.size()), big);

  Send(Pattern(65537));
  Send("\xAA");
  EXPECT_EQ(pty.Read(1), "\xAA");  // the 65537 bytes never went out
  EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(SerialTransportTest, ClosingDiscardsQueuedOutputAndStopsDelivery) {
  OpenLink();
  // The device's other end does not read: most of this stays queued.
  const std::string chunk = Pattern(65536, 1);
  for (int i = 0; i < 8; ++i) Send(chunk);
  QTest::qWait(50);
  ASSERT_GT(transport->comm32().PendingOutput(), 0);
  host.Action_closecom();
  EXPECT_FALSE(transport->comm32().Opened());
  EXPECT_EQ(transport->comm32().PendingOutput(), 0);
  QTest::qWait(50);
  const std::string got = pty.ReadAvailable();
  EXPECT_LT(got.size(), 8u * chunk.size() / 2);
  EXPECT_EQ(got, (chunk + chunk).substr(0, got.size()));  // only a head of it, in order

  // Bytes that come after the close are never delivered.
  ASSERT_TRUE(pty.Write("late"));
  QTest::qWait(200);
  EXPECT_TRUE(host.blocks.empty());

  // The device is free again: the port opens once more and works.
  OpenLink();
  Send("\x7E");
  EXPECT_EQ(pty.Read(1), "\x7E");
}

TEST_F(SerialTransportTest, PausedDisplayDropsBlocksThatArrive) {
  OpenLink();
  host.state.RecvViewPaused = true;
  ASSERT_TRUE(pty.Write("\x11\x22"));
  QTest::qWait(250);
  EXPECT_TRUE(host.blocks.empty());
  host.state.RecvViewPaused = false;
  ASSERT_TRUE(pty.Write("\x33"));
  ASSERT_TRUE(WaitForBytes(1));
  EXPECT_EQ(host.Received(), "\x33");
}

TEST_F(SerialTransportTest, OpenFailuresGiveTheMessageAndTheClosedState) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plainFile = dir.filePath(QStringLiteral("not-a-port"));
  {
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  SerialTransport holder;  // another program holding the device
  holder.comm32().SetCommName(pty.path);
  holder.comm32().OpenPort();

  const struct {
    QString name;
    std::uint32_t speed;
    QString reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing")), 2400, QStringLiteral("no such device")},
      {plainFile, 2400, QStringLiteral("not a serial device")},
      {pty.path, 2400, QStringLiteral("in use by another program")},
  };
  for (const auto& c : cases) {
    host.messages.shown.clear();
    host.closeActions = 0;
    transport->comm32().SetCommName(c.name);
    transport->comm32().SetBaudRate(c.speed);
    host.Action_opencom();
    EXPECT_FALSE(transport->comm32().Opened()) << c.name.toStdString();
    EXPECT_FALSE(host.state.PortOpen);
    EXPECT_EQ(host.closeActions, 1);
    ASSERT_EQ(host.messages.shown.size(), 1u);
    EXPECT_EQ(host.messages.shown[0].icon, MessageService::Icon::Error);
    const QStringList lines = host.messages.shown[0].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), kOpenFailed);
    EXPECT_TRUE(lines.value(1).startsWith(c.name + QStringLiteral(": "))) << lines.value(1).toStdString();
    EXPECT_TRUE(lines.value(1).contains(c.reason)) << lines.value(1).toStdString();
  }
  holder.comm32().ClosePort();

  // A speed that is no speed is refused, not replaced.
  host.messages.shown.clear();
  transport->comm32().SetCommName(pty.path);
  transport->comm32().SetBaudRate(0);
  host.Action_opencom();
  EXPECT_FALSE(transport->comm32().Opened());
  EXPECT_EQ(host.messages.shown.size(), 1u);

  // The port itself refuses a second open while it is open.
  transport->comm32().SetBaudRate(9600);
  OpenLink();
  EXPECT_THROW(transport->comm32().OpenPort(), ECommsError);
  EXPECT_TRUE(transport->comm32().Opened());
}

TEST_F(SerialTransportTest, OpenAppliesTheLineSettings) {
  // A pseudo-terminal keeps the speed and the stop bits it is given; it runs
  // 8 data bits without parity whatever it is asked for, so those two are
  // only handed to it here.
  const struct {
    std::uint32_t speed;
    int byteSize, stopBits, parity;
  } cases[] = {{76800, 3, 0, 0}, {153600, 2, 2, 1}, {14400, 0, 1, 2}, {300, 1, 0, 3}, {115200, 3, 2, 4}};
  for (const auto& c : cases) {
    SerialPort& port = transport->comm32();
    port.SetBaudRate(c.speed);
    port.SetByteSize(c.byteSize);
    port.SetStopBits(c.stopBits);
    port.SetParity(c.parity);
    OpenLink();
    LineSettings got;
    ASSERT_TRUE(ReadLineSettings(pty.master, &got));
    EXPECT_EQ(got.baudRate, c.speed);
    EXPECT_EQ(got.stopBits, c.stopBits == 0 ? 0 : 2) << c.speed;  // 1.5 is asked for as "two"
    host.Action_closecom();
  }
}

TEST_F(SerialTransportTest, SettersReapplyOnAnOpenPortOnlyWhatTheRulesSay) {
  SerialPort& port = transport->comm32();
  OpenLink();
  const int lines = port.LineApplications();
  const int timeouts = port.TimeoutApplications();
  LineSettings got;

  // Values the port holds already, and the plain stores: nothing reaches the line.
  port.SetBaudRate(2400);
  port.SetReadIntervalTimeout(100);
  port.SetParity(2);
  port.SetCommName(QStringLiteral("COM2"));
  EXPECT_EQ(port.LineApplications(), lines);
  EXPECT_EQ(port.TimeoutApplications(), timeouts);
  EXPECT_EQ(port.DevicePath(), pty.path);  // until the next open

  // Each line setter that changes its value re-applies all of them.
  port.SetBaudRate(57600);
  port.SetByteSize(2);
  port.SetStopBits(2);
  port.SetParityCheck(true);
  EXPECT_EQ(port.LineApplications(), lines + 4);
  ASSERT_TRUE(ReadLineSettings(pty.master, &got));
  EXPECT_EQ(got.baudRate, 57600u);
  EXPECT_EQ(got.stopBits, 2);

  // A shorter interval takes effect at once: a 60 ms pause now splits.
  port.SetReadIntervalTimeout(20);
  EXPECT_EQ(port.TimeoutApplications(), timeouts + 1);
  ASSERT_TRUE(pty.Write("\x01"));
  QTest::qWait(60);
  ASSERT_TRUE(pty.Write("\x02"));
  ASSERT_TRUE(WaitFor([&] { return host.blocks.size() >= 2; }));
  EXPECT_EQ(host.blocks, (std::vector<std::string>{"\x01", "\x02"}));

  // A refused re-application is told in the log and the line keeps its speed.
  port.SetBaudRate(0);
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Line settings refused: ") + pty.path));
  ASSERT_TRUE(ReadLineSettings(pty.master, &got));
  EXPECT_EQ(got.baudRate, 57600u);
}

TEST_F(SerialTransportTest, ADeviceThatGoesAwayGivesOneBoxWithTheReasonThenTheCloseAction) {
  OpenLink();
  // Output the other end never reads, and two bytes still inside the read
  // interval when the other end closes, as a pulled adapter does.
  const std::string chunk = Pattern(65536, 2);
  for (int i = 0; i < 4; ++i) Send(chunk);
  ASSERT_TRUE(pty.Write("\x01\x02"));
  QTest::qWait(30);
  ::close(pty.master);
  pty.master = -1;
  // Sends meanwhile fail too, and still make no second box.
  for (int i = 0; i < 20; ++i) {
    Send(chunk);
    QTest::qWait(5);
  }
  ASSERT_TRUE(WaitFor([&] { return host.closeActions > 0; }));
  QTest::qWait(100);

  ASSERT_EQ(host.messages.shown.size(), 1u);
  EXPECT_EQ(host.messages.shown[0].icon, MessageService::Icon::Error);
  const QStringList lines = host.messages.shown[0].text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("串口设备已断开或出错，请检查后重新打开!"));
  // A pseudo-terminal hangs up, or fails reads with EIO, by kernel.
  const QString prefix = pty.path + QStringLiteral(": ");
  EXPECT_THAT(lines[1], ::testing::AnyOf(prefix + QStringLiteral("the device hung up"),
                                         prefix + QStringLiteral("Input/output error")));
  // What was read comes before the close action, which closes the port.
  EXPECT_EQ(host.events, (std::vector<std::string>{"block:\x01\x02", "close", "send:off"}));
  EXPECT_FALSE(host.state.PortOpen);
  EXPECT_FALSE(transport->comm32().Opened());
  EXPECT_EQ(transport->comm32().PendingOutput(), 0);

  Send("\x03");  // closed now: dropped without a word
  QTest::qWait(50);
  EXPECT_EQ(host.messages.shown.size(), 1u);
  EXPECT_EQ(host.closeActions, 1);
}

// A port bounded to 1000 unsent bytes, whose other end stops reading.
class SerialBacklogTest : public SerialTransportTest {
 protected:
  std::int64_t SendLimit() override { return 1000; }
};

TEST_F(SerialBacklogTest, ASlowLineRefusesBlocksBeyondTheBoundWithOneLineAndLosesNothingQueued) {
  OpenLink();
  // Blocks go out while the device takes them; then one stays queued.
  std::string admitted;
  bool full = false;
  for (int i = 0; i < 2000 && !full; ++i) {
    const std::string block = Pattern(1000, i);
    Send(block);
    admitted += block;
    full = !WaitFor([&] { return transport->comm32().PendingOutput() == 0; }, 500);
  }
  ASSERT_TRUE(full) << "the device never filled up";
  EXPECT_TRUE(host.log.isEmpty());
  for (int i = 0; i < 6; ++i) Send(Pattern(1000, 99));
  ASSERT_EQ(host.log.size(), 1);  // one line per episode
  EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("Send queue full: 1000 bytes not sent")));

  // The other end reads again: everything admitted arrives, in order.
  EXPECT_EQ(pty.Read(admitted.size()), admitted);
  Send("\x42");
  ASSERT_EQ(host.log.size(), 2);
  EXPECT_TRUE(host.log[1].startsWith(QStringLiteral("Sending again: 6000 bytes")));
  EXPECT_EQ(pty.Read(1), "\x42");
}

}  // namespace
}  // namespace kestrin::test
