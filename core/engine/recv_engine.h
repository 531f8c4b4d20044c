// Receive processing: what the terminal does with one received block. The
// engine searches the keywords, restores the previous block's highlight,
// writes the block into the byte grid ring, asks for the pause, moves the grid
// position, makes the log line (with the auto-save record and the filters)
// and answers the triggers, in that order, on the TerminalState tables.
//
// Everything the engine does outside its own grid goes through a RecvSink,
// so the window, the tests and the benchmarks plug in what they need.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/send_text.h"
#include "engine/terminal_state.h"

namespace kestrin {

// Local time of day, as shown in front of received lines.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local time of day of the system clock. Cheap to call often: the
// conversion runs once per second of wall time.
TimeOfDay LocalTimeOfDay();

// "14:05:09  ": two-digit hours, minutes and seconds joined by colons, then two
// blanks; exactly kTimePrefixLength characters.
constexpr int kTimePrefixLength = 10;
void FormatTimePrefix(const TimeOfDay& t, char* out);

// Where the engine's results go.
class RecvSink {
 public:
  virtual ~RecvSink() = default;
  // Appends one line to the receive log. `raw` lines carry the received bytes
  // as they are (character mode); the others are plain ASCII. Without a
  // colour the line is appended without setting one.
  virtual void AppendLogLine(std::string_view line, std::optional<Rgb> colour, bool raw) = 0;
  // Writes one auto-save record, its CR LF included. False when the write
  // failed; the block's processing goes on and reports it in its outcome.
  virtual bool WriteAutoSaveRecord(std::string_view record) = 0;
  // The send entry of the link, for trigger replies.
  virtual void SendBytes(const std::uint8_t* bytes, int count) = 0;
  // The pause action of the window.
  virtual void StopView() = 0;
  // The time of day for the time prefix.
  virtual TimeOfDay Now() { return LocalTimeOfDay(); }
};

// The byte grid: a ring of 128 rows of 32 cells. A cell is empty or holds one
// byte (shown as two upper-case hexadecimal digits) and has a background
// colour. Rows and columns count from 1, as in TerminalState; the cell index
// of (row, col) is (row - 1) * 32 + (col - 1).
class RecvGrid {
 public:
  static constexpr int kCols = 32;
  static constexpr int kRows = 128;
  static constexpr int kCells = kCols * kRows;  // 4096

  explicit RecvGrid(Rgb paneColour);

  Rgb PaneColour() const { return pane_; }
  bool Filled(int index) const { return filled_[static_cast<std::size_t>(index)] != 0; }
  std::uint8_t Byte(int index) const { return bytes_[static_cast<std::size_t>(index)]; }
  Rgb Colour(int index) const { return colours_[static_cast<std::size_t>(index)]; }
  // "0A", or empty for a cell that holds no byte.
  std::string CellText(int row, int col) const;
  Rgb CellColour(int row, int col) const { return Colour((row - 1) * kCols + (col - 1)); }

  void SetColour(int index, Rgb colour) { colours_[static_cast<std::size_t>(index)] = colour; }
  // Empties every cell and gives it the pane colour.
  void Clear();

  // Grows whenever a cell changes; lets a view repaint only when needed.
  std::uint64_t Version() const { return version_; }

 private:
  friend class RecvEngine;
  Rgb pane_;
  std::uint64_t version_ = 0;
  std::array<std::uint8_t, kCells> bytes_{};
  std::array<std::uint8_t, kCells> filled_{};
  std::array<Rgb, kCells> colours_{};
};

class RecvEngine {
 public:
  enum class Outcome {
    Done,            // the block went everywhere it should
    AutoSaveFailed,  // the auto-save record could not be written; the rest was done
  };

  explicit RecvEngine(Rgb paneColour);
  ~RecvEngine();
  RecvEngine(const RecvEngine&) = delete;
  RecvEngine& operator=(const RecvEngine&) = delete;

  // Handles one block of 1..65536 bytes completely; keeps no pointer to it.
  Outcome ProcessRecvData(TerminalState& state, const std::uint8_t* bytes, int count, RecvSink& sink);

  RecvGrid& Grid() { return grid_; }
  const RecvGrid& Grid() const { return grid_; }
  // Empties the grid: every cell empty in the pane colour, GridRow 1 and
  // GridCol 0; the previous block's end and length stay.
  void ClearGrid(TerminalState& state);

  // Blocks and bytes handled since construction.
  std::uint64_t BlockCount() const { return blocks_; }
  std::uint64_t ByteCount() const { return bytes_; }

 private:
  struct Match {
    int offset;
    int row;  // 0..2
  };

  int SearchKeywords(const TerminalState& state, const std::uint8_t* bytes, int n);
  void RestorePreviousBlock(const TerminalState& state);
  void WriteGrid(TerminalState& state, const std::uint8_t* bytes, int n, int matchCount);
  bool MakeLogLine(TerminalState& state, const std::uint8_t* bytes, int n, RecvSink& sink);
  void TestTriggers(const TerminalState& state, const std::uint8_t* bytes, int n, RecvSink& sink);
  void EchoReply(const TerminalState& state, const TriggerRow& row, RecvSink& sink);

  RecvGrid grid_;
  std::uint64_t blocks_ = 0;
  std::uint64_t bytes_ = 0;
  // Kept occurrences of the keywords of one call: at most ten per row.
  std::array<Match, 30> matches_{};
  std::array<int, 3> matchCount_{};
  // Line buffer: time prefix, up to 65536 pairs with their blanks, CR LF.
  std::unique_ptr<char[]> line_;
};

}  // namespace kestrin
