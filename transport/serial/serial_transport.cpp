/*
 * Adapts SerialPort to the Transport seam: settings are loaded from and saved to the "CommConfig"
 * INI section, status text is built from the port's current settings, and opening or closing the
 * port also resets the send backlog. The port's three callbacks are wired once in the constructor
 * and forward received data, refused line settings and device failures to the host, each doing
 * nothing while no host is set. Outgoing bytes are first checked against the backlog using the
 * port's unsent byte count, then queued in pieces of at most 65535 bytes.
 */
#include "transport/serial/serial_transport.h"

#include <QWidget>
#include <algorithm>
#include <charconv>

#include "engine/ini_file.h"
#include "engine/terminal_state.h"
#include "gui/services.h"
#include "gui/text_codec.h"
#include "transport/serial/tf_csn.h"

namespace kestrin {
namespace {

constexpr char kSection[] = "CommConfig";
constexpr char kKeyPort[] = "Port";
constexpr char kKeyByteSize[] = "Bytesize";
constexpr char kKeyStopBits[] = "StopBits";
constexpr char kKeyBaudRate[] = "BaudRate";
constexpr char kKeyParity[] = "Parity";

// Indexed by the stored codes: ByteSize 0..3, StopBits 0..2, Parity 0..4.
const char* const kByteSizeNames[] = {"5", "6", "7", "8"};
const char* const kStopBitsNames[] = {"1", "1.5", "2"};
const char* const kParityNames[] = {"None", "Odd", "Even", "Mark", "Space"};

// For example, InRange(5, 4, 0) gives 0 and InRange(2, 2, 0) gives 2.
int InRange(int value, int last, int fallback) { return value >= 0 && value <= last ? value : fallback; }

// A speed is any unsigned 32-bit number; a negative one is taken as the
// same 32 bits.
std::uint32_t ReadSpeed(const IniFile& ini) {
  std::string text = ini.ReadString(kSection, kKeyBaudRate, "");
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  // Blank text becomes empty, which the test below rejects.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test rejects trailing text: "9600x" parses 9600 but is refused. Anything refused goes
  // to ReadInteger, whose int is cast, so a -1 from it becomes 4294967295.
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return value;
  return static_cast<std::uint32_t>(ini.ReadInteger(kSection, kKeyBaudRate, 2400));
}

}  // namespace

SerialTransport::SerialTransport(std::int64_t sendLimit) : backlog_(sendLimit) {
  port_.OnReceiveData = [this](const std::uint8_t* bytes, int count) { comm32ReceiveData(bytes, count); };
  port_.OnLineSettingsRefused = [this](const QString& reason) {
    if (host_) host_->AppendLogLine(QStringLiteral("Line settings refused: ") + reason);
  };
  port_.OnDeviceFailed = [this](const QString& reason) { comm32DeviceFailed(reason); };
}

// Host first, so that anything ClosePort triggers finds no host; the dialog is deleted only when
// no parent owns it.
SerialTransport::~SerialTransport() {
  host_.Reset(nullptr);
  port_.ClosePort();
  if (csn_ && !csn_->parent()) delete csn_.data();
}

void SerialTransport::SetHost(TransportHost* host) {
  QWidget* window = host_.Reset(host);
  // The dialog is made once, for the first host, with the window returned by Reset as its parent.
  if (host_ && !csn_) csn_ = new serial::TF_csn(*this, *host_, window);
}

// ---- settings ---------------------------------------------------------------------

void SerialTransport::ReadSettings(IniFile& ini) {
  port_.SetCommName(FromGbk(ini.ReadString(kSection, kKeyPort, "COM1")));
  // On an open port each of these setters re-applies the line settings separately; out-of-range
  // codes fall back to the defaults (3 is 8 data bits).
  port_.SetByteSize(InRange(ini.ReadInteger(kSection, kKeyByteSize, 3), 3, 3));
  port_.SetStopBits(InRange(ini.ReadInteger(kSection, kKeyStopBits, 0), 2, 0));
  port_.SetBaudRate(ReadSpeed(ini));
  // A plain store: it reaches the device at the next open or the next re-application.
  port_.SetParity(InRange(ini.ReadInteger(kSection, kKeyParity, 0), 4, 0));
}

void SerialTransport::WriteSettings(IniFile& ini) {
  ini.WriteString(kSection, kKeyPort, ToGbk(port_.CommName()));
  ini.WriteInteger(kSection, kKeyByteSize, port_.ByteSize());
  ini.WriteInteger(kSection, kKeyStopBits, port_.StopBits());
  ini.WriteInteger(kSection, kKeyParity, port_.Parity());
  // Written as text so that speeds above the int range read back whole through ReadSpeed.
  ini.WriteString(kSection, kKeyBaudRate, std::to_string(port_.BaudRate()));
}

QString SerialTransport::SerialStatusText() const {
  // The settings only ever hold values in range; clamp anyway so that the
  // tables are never read outside.
  const int stop = std::clamp(port_.StopBits(), 0, 2);
  const int size = std::clamp(port_.ByteSize(), 0, 3);
  const int parity = std::clamp(port_.Parity(), 0, 4);
  return port_.CommName() + QLatin1Char(',') + QString::number(port_.BaudRate()) + QLatin1Char(',') +
         QLatin1String(kStopBitsNames[stop]) + QLatin1Char(',') + QLatin1String(kByteSizeNames[size]) +
         QLatin1Char(',') + QLatin1String(kParityNames[parity]);
}

QString SerialTransport::StatusPanelText() const {
  const QString device = SerialDevicePath(port_.CommName());
  // Equal for a name with "/" in it, used as it is; "COM5" instead shows "(/dev/ttyUSB0)".
  if (device == port_.CommName()) return SerialStatusText();
  return SerialStatusText() + QStringLiteral(" (") + device + QLatin1Char(')');
}

void SerialTransport::ShowSettings() {
  if (host_) host_->SetSettingsStatusText(StatusPanelText());
}

void SerialTransport::ShowSettingsDialog() {
  if (csn_) csn_->exec();
}

// ---- link -------------------------------------------------------------------------------

void SerialTransport::OpenSerial() {
  try {
    port_.OpenPort();
  } catch (const ECommsError& e) {
    if (!host_) return;
    // The reason goes on a second line: a user without access learns how
    // to get it.
    host_->Messages().Error(QStringLiteral("该COM口已被占用或不存在，请更换!\n") + QString::fromStdString(e.what()));
    host_->Action_closecom();
    return;
  }
  // Reached only when the open succeeded; a failed open leaves the backlog as it was.
  backlog_.Reset();
}

void SerialTransport::CloseSerial() {
  port_.ClosePort();
  backlog_.Reset();
}

void SerialTransport::SendBytes(const std::uint8_t* bytes, int count) {
  // Null, empty or oversized blocks are dropped without a log line.
  if (count > kMaxBlock || count <= 0 || !bytes) return;
  if (!port_.Opened()) return;  // dropped silently
  // The verdict can carry a log line whether or not the block is admitted.
  const SendBacklog::Verdict v = backlog_.Admit(port_.PendingOutput(), count);
  if (v.logLine && host_) host_->AppendLogLine(QString::fromStdString(*v.logLine));
  if (!v.admit) return;
  // One queued write takes at most 65535 bytes: a block of 65536 goes in two.
  for (int done = 0; done < count;) {
    // For example, 70000 bytes go as 65535 and then 4465.
    const int part = std::min(count - done, 65535);
    port_.QueueWrite(bytes + done, static_cast<std::uint16_t>(part));
    done += part;
  }
}

void SerialTransport::comm32DeviceFailed(const QString& reason) {
  if (!host_) return;
  // The reason on a second line, as for a failed open.
  host_->Messages().Error(QStringLiteral("串口设备已断开或出错，请检查后重新打开!\n") + reason);
  host_->Action_closecom();
}

void SerialTransport::comm32ReceiveData(const std::uint8_t* bytes, int count) {
  if (!host_ || count <= 0) return;
  // The bytes were already taken from the device, so a pause loses them rather than holding them
  // back.
  if (host_->State().RecvViewPaused) return;  // read and dropped
  host_->ProcessRecvData(bytes, count);
}

}  // namespace kestrin
