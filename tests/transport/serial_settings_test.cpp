// The serial settings in the INI file, the status text and the port names.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/ini_file.h"
#include "tcp_test_support.h"
#include "transport/serial/serial_transport.h"

namespace kestrin::test {
namespace {

// With no file, ReadSettings falls back to COM1, 2400 baud, one stop bit, 8 data bits and no
// parity, with an interval timeout of 100 and no parity check. WriteSettings stores data bits and
// stop bits as indices: 8 bits is written as Bytesize=3 and one stop bit as StopBits=0.
TEST(SerialSettings, MissingFileGivesTheDefaultsAndShutdownWritesTheFiveKeysInOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("KestrinLine.ini"));
  IniFile ini(path.toStdString());
  SerialTransport transport;
  transport.ReadSettings(ini);
  EXPECT_EQ(transport.SerialStatusText(), QStringLiteral("COM1,2400,1,8,None"));
  EXPECT_EQ(transport.comm32().ReadIntervalTimeout(), 100u);
  EXPECT_FALSE(transport.comm32().ParityCheck());

  RecordingHost host;
  transport.SetHost(&host);
  transport.ShowSettings();
  // ShowSettings appends the Linux device in parentheses, here /dev/ttyS0 for COM1.
  EXPECT_EQ(host.status, QStringLiteral("COM1,2400,1,8,None (/dev/ttyS0)"));

  transport.WriteSettings(ini);
  EXPECT_EQ(NonEmptyLines(path), (QList<QByteArray>{"[CommConfig]", "Port=COM1", "Bytesize=3", "StopBits=0",
                                                    "Parity=0", "BaudRate=2400"}));
}

// Bytesize indices 0 to 3 give 5 to 8 bits, so 4 and -1 read as the default 8. StopBits indices 0
// to 2 give 1, 1.5 and 2. Parity 3 and 4 give Mark and Space. BaudRate is kept as written: 0x2580
// reads as 9600, and -1 wraps to 4294967295. Port is kept verbatim, case included.
TEST(SerialSettings, ValuesOutsideTheirRangesReadAsTheDefaultsAndTheSpeedAsWritten) {
  const struct {
    const char* key;
    const char* value;
    const char* status;  // status text after reading
  } cases[] = {
      {"Bytesize", "4", "COM1,2400,1,8,None"},       {"Bytesize", "-1", "COM1,2400,1,8,None"},
      {"Bytesize", "0", "COM1,2400,1,5,None"},       {"Bytesize", "x", "COM1,2400,1,8,None"},
      {"StopBits", "7", "COM1,2400,1,8,None"},       {"StopBits", "1", "COM1,2400,1.5,8,None"},
      {"StopBits", "2", "COM1,2400,2,8,None"},       {"Parity", "9", "COM1,2400,1,8,None"},
      {"Parity", "3", "COM1,2400,1,8,Mark"},         {"Parity", "4", "COM1,2400,1,8,Space"},
      {"BaudRate", "14400", "COM1,14400,1,8,None"},  {"BaudRate", "4294967295", "COM1,4294967295,1,8,None"},
      {"BaudRate", "0x2580", "COM1,9600,1,8,None"},  {"BaudRate", "fast", "COM1,2400,1,8,None"},
      {"BaudRate", "-1", "COM1,4294967295,1,8,None"}, {"Port", "/dev/ttyUSB3", "/dev/ttyUSB3,2400,1,8,None"},
      {"Port", "com1", "com1,2400,1,8,None"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh directory so no key from an earlier case remains in the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    IniFile ini(dir.filePath(QStringLiteral("KestrinLine.ini")).toStdString());
    ini.WriteString("CommConfig", c.key, c.value);
    SerialTransport transport;
    transport.ReadSettings(ini);
    EXPECT_EQ(transport.SerialStatusText(), QString::fromLatin1(c.status)) << c.key << "=" << c.value;
  }
}

// The 153600 speed and the indices 2 (7 data bits), 2 (two stop bits) and 4 (Space) survive a
// write followed by a read.
TEST(SerialSettings, WrittenValuesComeBackAsTheyWere) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  IniFile ini(dir.filePath(QStringLiteral("KestrinLine.ini")).toStdString());
  SerialTransport out;
  out.comm32().SetCommName(QStringLiteral("/dev/ttyACM0"));
  out.comm32().SetBaudRate(153600);
  out.comm32().SetByteSize(2);
  out.comm32().SetStopBits(2);
  out.comm32().SetParity(4);
  out.WriteSettings(ini);
  SerialTransport in;
  in.ReadSettings(ini);
  EXPECT_EQ(in.SerialStatusText(), QStringLiteral("/dev/ttyACM0,153600,2,7,Space"));
  // The device is added in parentheses only for a mapped name; a path maps to itself, so both
  // texts are equal.
  EXPECT_EQ(in.StatusPanelText(), in.SerialStatusText());  // a path needs no second name
}

// COM1 to COM4 map to ttyS0 to ttyS3, COM5 and COM6 to ttyUSB0 and ttyUSB1, and COM7 and COM8 to
// ttyACM0 and ttyACM1. Other names without a slash get /dev/ in front, and names containing a
// slash are kept unchanged.
TEST(SerialSettings, PortNamesLeadToLinuxDevices) {
  const struct {
    const char* name;
    const char* device;
  } cases[] = {{"COM1", "/dev/ttyS0"},     {"COM4", "/dev/ttyS3"},     {"COM5", "/dev/ttyUSB0"},
               {"COM6", "/dev/ttyUSB1"},   {"COM7", "/dev/ttyACM0"},   {"COM8", "/dev/ttyACM1"},
               {"COM9", "/dev/COM9"},      {"com1", "/dev/com1"},      {"ttyUSB2", "/dev/ttyUSB2"},
               {"/dev/pts/7", "/dev/pts/7"}, {"./my-port", "./my-port"}};
  for (const auto& c : cases) EXPECT_EQ(SerialDevicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.device)) << c.name;
}

}  // namespace
}  // namespace kestrin::test
