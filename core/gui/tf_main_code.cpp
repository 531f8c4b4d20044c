// The page "编码方式": how lines are sent, and the two conversions.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/send_text.h"
#include "gui/status_panels.h"
#include "gui/text_codec.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {

// Fills the tab with a frame that has no margins and is painted in the pane colour. The group of
// two coding radios sits on the left and the two conversion buttons are stacked on the right.
void Tf_main::BuildCodePage(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  Pa_Code = new QFrame(page);
  Pa_Code->setObjectName(QStringLiteral("Pa_Code"));
  QPalette pal = Pa_Code->palette();
  pal.setColor(QPalette::Window, profile_.paneColor);
  Pa_Code->setPalette(pal);
  Pa_Code->setAutoFillBackground(true);
  outer->addWidget(Pa_Code);

  auto* row = new QHBoxLayout(Pa_Code);
  Group_Code = new QGroupBox(QStringLiteral("发送采用"), Pa_Code);
  Group_Code->setObjectName(QStringLiteral("Group_Code"));
  auto* radios = new QVBoxLayout(Group_Code);
  Radio_Code16 = new QRadioButton(QStringLiteral("16进制"), Group_Code);
  Radio_Code16->setObjectName(QStringLiteral("Radio_Code16"));
  Radio_CodeASC = new QRadioButton(QStringLiteral("ASCII码"), Group_Code);
  Radio_CodeASC->setObjectName(QStringLiteral("Radio_CodeASC"));
  // This initial check happens before the toggled handlers are connected, so it does not run
  // Radio_Code16Click or play a click.
  Radio_Code16->setChecked(true);
  radios->addWidget(Radio_Code16);
  radios->addWidget(Radio_CodeASC);
  row->addWidget(Group_Code);

  auto* buttons = new QVBoxLayout;
  Button_ConvertASC = new QPushButton(QStringLiteral("转换为ASCII码"), Pa_Code);
  Button_ConvertASC->setObjectName(QStringLiteral("Button_ConvertASC"));
  Button_Convert16 = new QPushButton(QStringLiteral("转换为16进制"), Pa_Code);
  Button_Convert16->setObjectName(QStringLiteral("Button_Convert16"));
  buttons->addWidget(Button_ConvertASC);
  buttons->addWidget(Button_Convert16);
  row->addLayout(buttons);

  // A radio runs its handling whenever it becomes checked, also when the
  // program checks it.
  connect(Radio_Code16, &QRadioButton::toggled, this, [this](bool on) { if (on) Radio_Code16Click(); });
  connect(Radio_CodeASC, &QRadioButton::toggled, this, [this](bool on) { if (on) Radio_CodeASCClick(); });
  connect(Button_ConvertASC, &QPushButton::clicked, this, [this] { Button_ConvertASCClick(); });
  connect(Button_Convert16, &QPushButton::clicked, this, [this] { Button_Convert16Click(); });
}

void Tf_main::Radio_Code16Click() {
  PlayClick();
  state_.SendAscii = false;
  // Status panel 2 is rewritten as "send,receive", with the receive coding taken from
  // state_.RecvAscii.
  StatusBar1->SetPanelText(2, state_.RecvAscii ? QStringLiteral("HEX,ASCII") : QStringLiteral("HEX,Hex"));
}

void Tf_main::Radio_CodeASCClick() {
  PlayClick();
  state_.SendAscii = true;
  StatusBar1->SetPanelText(2, state_.RecvAscii ? QStringLiteral("ASCII,ASCII") : QStringLiteral("ASCII,HEX"));
}

void Tf_main::Button_ConvertASCClick() {
  PlayClick();
  const auto [first, last] = SelectedLineRange();
  std::vector<std::string> lines;
  // The lines are read as GBK bytes, and all of them are collected before anything is rewritten,
  // because ReplaceLine changes the pane.
  for (int i = first; i <= last; ++i) lines.push_back(ToGbk(RichEdit_Send->Line(i)));

  // Check every line before any is rewritten.
  for (const std::string& line : lines) {
    const HexCheck check = CheckHexText(StripLineComment(line));
    // A single bad line aborts the whole conversion, so the pane is never left half converted.
    if (check.kind == HexCheck::Kind::FormatError) {
      messages_->Warning(QStringLiteral("发报报文存在格式错误,请修改!"));
      return;
    }
    // A valid body whose byte count exceeds kMaxSendTotal is refused just like one the checker
    // reports as too long.
    if (check.kind == HexCheck::Kind::TooLong || (check.ok() && check.count > kMaxSendTotal)) {
      messages_->Warning(QStringLiteral("待转换的16进制报文长度超过65535,请修改!"));
      return;
    }
  }
  for (int i = first; i <= last; ++i) {
    // lines holds the rows from first onward, so row i sits at i - first.
    const std::string& line = lines[static_cast<std::size_t>(i - first)];
    const std::vector<std::uint8_t> bytes = HexBodyBytes(StripLineComment(line));
    const std::string text = BytesToRawText(bytes);
    // The hex body becomes raw bytes and then text, and the line comment is converted back from
    // GBK and appended unchanged.
    RichEdit_Send->ReplaceLine(i, FromRawBytes(text) + FromGbk(LineComment(line)));
  }
}

void Tf_main::Button_Convert16Click() {
  PlayClick();
  const auto [first, last] = SelectedLineRange();
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back(ToGbk(RichEdit_Send->Line(i)));

  for (const std::string& line : lines) {
    // Only the length is checked, measured in GBK bytes of the whole line, comment included.
    if (line.size() > static_cast<std::size_t>(kMaxSendTotal)) {
      messages_->Warning(QStringLiteral("待转换的ASCII报文长度超过65535,请修改!"));
      return;
    }
  }
  for (int i = first; i <= last; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i - first)];
    // Only the body before the comment is turned into hexadecimal text.
    const std::string hex = BytesToHexText(StripLineComment(line));
    RichEdit_Send->ReplaceLine(i, QString::fromLatin1(hex) + FromGbk(LineComment(line)));
  }
}

void Tf_main::SendEscapedText(const std::string& body, int copies) {
  // An empty body returns before unescaping, so nothing is sent.
  if (body.empty()) return;
  const std::string one = UnescapeSendText(body);
  std::string all;
  all.reserve(one.size() * static_cast<std::size_t>(copies));
  // The body is unescaped once and then repeated into one buffer, which goes out in a single
  // SendBytes call. For example, 3 unescaped bytes with copies 2 give 6 bytes. A total above
  // kMaxBlock, or 0 copies, is dropped whole by SendBytes.
  for (int c = 0; c < copies; ++c) all += one;
  SendBytes(reinterpret_cast<const std::uint8_t*>(all.data()), static_cast<int>(all.size()));
}

void Tf_main::SendLineStrToByte(const std::string& body) {
  // The qualified name calls the engine's free function rather than this member, passing the
  // current FramesPerSend and the window's SendBuffer.
  kestrin::SendLineStrToByte(body, state_.FramesPerSend, SendBuffer);
}

}  // namespace kestrin
