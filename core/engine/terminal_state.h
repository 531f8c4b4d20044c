// Run-time state of the terminal that the window, the dialogs, the receive
// processing and the transports share. One instance per process, owned by the
// main window, read and written directly on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrin {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
  return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) | static_cast<Rgb>(b & 0xFF);
}
constexpr int RgbRed(Rgb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int RgbGreen(Rgb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int RgbBlue(Rgb c) { return static_cast<int>(c & 0xFF); }

constexpr Rgb kNewDataColor = MakeRgb(255, 255, 0);   // yellow: bytes of the newest block
constexpr Rgb kRecvLabelColor = MakeRgb(0, 128, 0);   // green "Recv: " lines
constexpr Rgb kSendLabelColor = MakeRgb(128, 0, 128); // purple "Send: " lines

constexpr int kMaxBlock = 65536;      // largest block handed to SendBytes / ProcessRecvData
constexpr int kMaxSendTotal = 65535;  // largest user send
constexpr int kSavedPaneLines = 201;  // pane lines kept in the INI file

// Keyword table: three rows.
struct KeywordRow {
  bool enabled = false;                     // KeywordEnabled
  std::uint8_t length = 0;                  // KeywordBytes[0], 1..32
  std::array<std::uint8_t, 32> bytes{};     // KeywordBytes[1..32]
  Rgb color = 0;                            // KeywordColor
  bool pauseRecv = false;                   // KeywordPauseRecv
};

// Filter table: three rows.
struct FilterRule {
  std::string bytePos;    // BytePos: 1-based byte number as decimal text
  std::string byteValue;  // ByteValue: hexadecimal text compared with the byte's pair
};
struct FilterRow {
  bool enabled = false;   // FilterEnabled
  FilterRule rule;        // FilterRules
};

// Trigger table: four rows.
struct TriggerRow {
  bool enabled = false;                     // TriggerEnabled
  std::uint8_t frameLength = 0;             // TriggerFrames[0], 1..255
  std::array<std::uint8_t, 255> frame{};    // TriggerFrames[1..255]
  std::uint8_t anyBytePos = 0;              // TriggerAnyBytePos: "??" position, 0 = none
  std::uint8_t anyRunPos = 0;               // TriggerAnyRunPos: "**" position, 0 = none
  std::uint8_t replyLength = 0;             // TriggerReplies[0], 1..255
  std::array<std::uint8_t, 255> reply{};    // TriggerReplies[1..255]
};

struct TerminalState {
  // Send options.
  std::uint8_t SendMode = 1;  // 0 loop over the range, 1 caret line, 2 random line of the range
  bool SendAscii = false;
  std::int32_t FramesPerSend = 1;
  std::int32_t SendRangeBegin = 0;
  std::int32_t SendRangeEnd = 0;
  std::int32_t SendRangeNext = 0;

  // Display switches.
  bool RecvAscii = false;
  bool ShowRecvTime = false;
  bool RecvBufMode = false;
  bool AllInOne = false;
  bool RecvViewPaused = false;

  // Link state.
  bool PortOpen = false;
  bool Connected = false;  // TCP program only

  // Auto-save (the file itself is owned by the recording).
  bool AutoSaving = false;

  // Pane files.
  std::string SendPaneFileName;
  std::string RecvPaneFileName;

  // Byte grid position.
  std::int32_t GridRow = 1;
  std::int32_t GridCol = 0;
  std::int32_t LastFrameEndRow = 0;
  std::int32_t LastFrameEndCol = 0;
  std::int32_t LastFrameLen = 0;
  std::int32_t GridCols = 32;

  // Tables; never saved, all rows off at start.
  std::array<KeywordRow, 3> Keywords{};
  std::array<FilterRow, 3> Filters{};
  std::array<TriggerRow, 4> Triggers{};
};

}  // namespace kestrin
