/*
 * Exercises RecvEngine::ProcessRecvData by feeding it blocks built from hex text. The
 * RecvEngineTest fixture owns one engine, one TerminalState and a RecordingSink that logs, in
 * order, every call the engine makes on it. Each block is written into a ring of 128 rows by 32
 * columns, 4096 cells in all, and TerminalState.GridRow/GridCol are moved to the last cell
 * written. On the next block the engine walks back over the previous block's LastFrameLen cells to
 * restore their colours. Keyword rows colour matches, filter rows hide log lines, auto-save
 * records come before filtering, and trigger rows send replies; the tests pin down the order of
 * these sink calls.
 */
#include "engine/recv_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/send_text.h"

namespace kestrin {
namespace {

// Background colour given to every engine built here; cleared cells and cells restored by the walk
// back read as this colour.
constexpr Rgb kPane = MakeRgb(255, 255, 179);
// Marks the bytes of the newest block; a keyword row coloured yellow is restored on the next block
// just like a plain new byte.
constexpr Rgb kYellow = kNewDataColor;
constexpr Rgb kRed = MakeRgb(255, 0, 0);
constexpr Rgb kBlue = MakeRgb(0, 0, 255);
// Label colours for the combined log: green goes with received data, purple with trigger replies.
constexpr Rgb kGreen = kRecvLabelColor;
constexpr Rgb kPurple = kSendLabelColor;

// One AppendLogLine call: the text, the colour passed (nullopt when the engine gives none) and the
// raw flag, which only the character-mode lines set here.
struct Recorded {
  std::string text;
  std::optional<Rgb> colour;
  bool raw = false;
  friend bool operator==(const Recorded&, const Recorded&) = default;
};

// Records what the engine hands out, in one ordered list of events.
struct RecordingSink : RecvSink {
  // Every AppendLogLine call, in order; the combined log shows up here as separate label and text
  // entries.
  std::vector<Recorded> log;
  std::vector<std::string> records;  // auto-save records
  std::vector<std::string> sent;
  std::vector<std::string> events;   // "log", "save", "send", "stop" in order
  int stops = 0;
  // When false, WriteAutoSaveRecord still adds a "save" event but keeps no record and returns
  // false, which the engine reports as Outcome::AutoSaveFailed.
  bool saveOk = true;
  // Fixed clock, so every time prefix reads "14:05:09  " unless a test changes it.
  TimeOfDay time{14, 5, 9};

  void AppendLogLine(std::string_view line, std::optional<Rgb> colour, bool raw) override {
    log.push_back({std::string(line), colour, raw});
    events.push_back("log");
  }
  bool WriteAutoSaveRecord(std::string_view record) override {
    events.push_back("save");
    if (!saveOk) return false;
    records.emplace_back(record);
    return true;
  }
  void SendBytes(const std::uint8_t* bytes, int count) override {
    // Kept as a std::string so that replies can be compared with the results of Bytes(...).
    sent.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    events.push_back("send");
  }
  void StopView() override {
    ++stops;
    events.push_back("stop");
  }
  TimeOfDay Now() override { return time; }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const Recorded& r : log) out.push_back(r.text);
    return out;
  }
};

// Parses with the send-side hex reader, so either case is read and a trailing one-digit token is
// dropped.
std::vector<std::uint8_t> Hex(const std::string& text) { return HexBodyBytes(text); }
std::string Bytes(const std::string& hex) {
  const auto b = Hex(hex);
  return std::string(b.begin(), b.end());
}

class RecvEngineTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh engine, a default state and an empty sink; the table tests build
  // their own set for each case, so no grid or counter state carries from one case to the next.
  RecvEngine engine{kPane};
  TerminalState state;
  RecordingSink sink;

  // ProcessRecvData takes a pointer and an int count, and it updates state and calls into sink
  // during the call.
  RecvEngine::Outcome Feed(const std::vector<std::uint8_t>& block) {
    return engine.ProcessRecvData(state, block.data(), static_cast<int>(block.size()), sink);
  }
  RecvEngine::Outcome Feed(const std::string& hex) { return Feed(Hex(hex)); }

  // Fills keyword row k (counted from 0) with the parsed pattern; the pattern must fit in
  // row.bytes, since std::copy is not bounded, and its length is stored in one byte.
  void SetKeyword(int k, const std::string& hex, Rgb colour, bool pause = false) {
    KeywordRow& row = state.Keywords[static_cast<std::size_t>(k)];
    const auto b = Hex(hex);
    row.enabled = true;
    row.length = static_cast<std::uint8_t>(b.size());
    std::copy(b.begin(), b.end(), row.bytes.begin());
    row.color = colour;
    row.pauseRecv = pause;
  }
  // Enables filter row j with its position and value given as text, so parsing of blanks, signs
  // and one-digit values is left to the engine.
  void SetFilter(int j, const std::string& pos, const std::string& value) {
    state.Filters[static_cast<std::size_t>(j)] = {true, {pos, value}};
  }
  // Frame in the dialog's tokens: "??" and "**" are wildcards (their byte is
  // whatever the slot held, zero here).
  void SetTrigger(int r, const std::string& frame, const std::string& reply) {
    // The row is reset first, so a reused slot keeps no wildcard positions or frame bytes from an
    // earlier case.
    TriggerRow& row = state.Triggers[static_cast<std::size_t>(r)];
    row = TriggerRow{};
    row.enabled = true;
    int pos = 0;
    for (std::size_t i = 0; i + 1 < frame.size() + 1; i += 3) {
      const std::string token = frame.substr(i, 2);
      ++pos;
      if (token == "??") row.anyBytePos = static_cast<std::uint8_t>(pos);
      else if (token == "**") row.anyRunPos = static_cast<std::uint8_t>(pos);
      else row.frame[static_cast<std::size_t>(pos - 1)] = Hex(token)[0];
    }
    // frameLength counts wildcard tokens too: "01 ** 16" gives 3.
    row.frameLength = static_cast<std::uint8_t>(pos);
    const auto b = Hex(reply);
    row.replyLength = static_cast<std::uint8_t>(b.size());
    std::copy(b.begin(), b.end(), row.reply.begin());
  }

  // Cells are numbered row by row from 0 to 4095, so cell (row - 1) * 32 + (col - 1); for example
  // (128, 31) is cell 4094.
  Rgb ColourAt(int index) const { return engine.Grid().Colour(index); }
  // Colours of cells [from, from + n).
  std::vector<Rgb> Colours(int from, int n) const {
    std::vector<Rgb> out;
    // The modulo lets a range run past cell 4095 and on into cell 0.
    for (int i = 0; i < n; ++i) out.push_back(ColourAt((from + i) % RecvGrid::kCells));
    return out;
  }
};

// Holds base, base + 1, ... wrapping at 256, so each value shows its position: Counting(30) ends
// with 0x1D.
std::vector<std::uint8_t> Counting(int n, int base = 0) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + base) & 0xFF);
  return b;
}

// ---- grid ring and positions ---------------------------------------------------

TEST_F(RecvEngineTest, FirstBlockLandsInRowOneColumnOneAndPositionFollows) {
  // From the default state the first byte lands at (1, 1), cell 0; afterwards GridRow/GridCol name
  // the last cell written, not the next free one.
  Feed("01 A2 FF");
  EXPECT_EQ(engine.Grid().CellText(1, 1), "01");
  EXPECT_EQ(engine.Grid().CellText(1, 3), "FF");
  EXPECT_EQ(engine.Grid().CellText(1, 4), "");
  EXPECT_EQ(Colours(0, 4), (std::vector<Rgb>{kYellow, kYellow, kYellow, kPane}));
  EXPECT_EQ(state.GridRow, 1);
  EXPECT_EQ(state.GridCol, 3);
  // These remember where the block ended and how long it was, so the next block can walk back over
  // it.
  EXPECT_EQ(state.LastFrameEndRow, 1);
  EXPECT_EQ(state.LastFrameEndCol, 3);
  EXPECT_EQ(state.LastFrameLen, 3);

  // The next block continues behind it and turns the previous one back.
  Feed(Counting(30));  // fills to column 32 and one more into row 2
  // Counting(30) starts at (1, 4): bytes 0x00..0x1C fill columns 4 to 32 and 0x1D goes to (2, 1).
  // The walk back from the old end (1, 3) over 3 cells turns cells 0..2 from yellow back to pane.
  EXPECT_EQ(Colours(0, 3), (std::vector<Rgb>(3, kPane)));
  EXPECT_EQ(engine.Grid().CellText(1, 32), "1C");
  EXPECT_EQ(engine.Grid().CellText(2, 1), "1D");
  EXPECT_EQ(state.GridRow, 2);
  EXPECT_EQ(state.GridCol, 1);
}

TEST_F(RecvEngineTest, RingWrapsAfterRow128AndRestoresAcrossTheSeam) {
  // The next cell after (128, 30) is cell 4094, so the four bytes take cells 4094, 4095, 0 and 1.
  state.GridRow = 128;
  state.GridCol = 30;
  Feed("AA BB CC DD");
  EXPECT_EQ(engine.Grid().CellText(128, 31), "AA");
  EXPECT_EQ(engine.Grid().CellText(128, 32), "BB");
  EXPECT_EQ(engine.Grid().CellText(1, 1), "CC");
  EXPECT_EQ(engine.Grid().CellText(1, 2), "DD");
  EXPECT_EQ(state.GridRow, 1);
  EXPECT_EQ(state.GridCol, 2);
  Feed("EE");
  // The walk back from (1, 2) wraps to row 128.
  EXPECT_EQ(ColourAt(4094), kPane);
  // Walking back 4 cells from cell 1 visits cells 1, 0, 4095 and 4094; only the new byte at cell 2
  // stays yellow.
  EXPECT_EQ(ColourAt(4095), kPane);
  EXPECT_EQ(ColourAt(0), kPane);
  EXPECT_EQ(ColourAt(1), kPane);
  EXPECT_EQ(ColourAt(2), kYellow);
}

TEST_F(RecvEngineTest, BlockLongerThanTheRingShowsItsLastBytes) {
  state.GridCol = 5;  // start in the middle of row 1
  // 5000 bytes are more than the 4096 cells, so as the ring wraps the last bytes write over the
  // first 904.
  const auto block = Counting(5000, 7);
  Feed(block);
  // Byte i of the block lands at cell (5 + i) mod 4096; the last 4096 remain.
  for (int i = 5000 - 4096; i < 5000; ++i) {
    const int cell = (5 + i) % 4096;
    ASSERT_EQ(engine.Grid().Byte(cell), block[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(ColourAt(cell), kYellow);
  }
  // (5 + 4999) % 4096 = 908, which is row 29, column 13.
  const int last = (5 + 4999) % 4096;
  EXPECT_EQ(state.GridRow, last / 32 + 1);
  EXPECT_EQ(state.GridCol, last % 32 + 1);
  // LastFrameLen keeps the length of the whole block, not the 4096 cells that are shown.
  EXPECT_EQ(state.LastFrameLen, 5000);

  // A keyword kept from the earlier pass keeps its colour unless rewritten:
  // the next block's walk covers every cell of the ring.
  Feed("01");
  // The walk back over 5000 cells covers the whole ring, so only the new byte at cell 909 is still
  // yellow.
  int yellow = 0;
  for (int i = 0; i < 4096; ++i) yellow += ColourAt(i) == kYellow;
  EXPECT_EQ(yellow, 1);
}

TEST_F(RecvEngineTest, ClearEmptiesTheGridButKeepsThePreviousBlock) {
  Feed("01 02 03");
  // Clearing moves the position to (1, 0) and empties every cell but keeps LastFrameLen, so the
  // next block still walks back that many cells.
  engine.ClearGrid(state);
  EXPECT_EQ(engine.Grid().CellText(1, 1), "");
  EXPECT_EQ(ColourAt(0), kPane);
  EXPECT_EQ(state.GridRow, 1);
  EXPECT_EQ(state.GridCol, 0);
  EXPECT_EQ(state.LastFrameLen, 3);
  Feed("04");
  // With column 0 the next byte again lands at (1, 1).
  EXPECT_EQ(engine.Grid().CellText(1, 1), "04");
  EXPECT_EQ(ColourAt(0), kYellow);  // new byte; the walk over the cleared cells changed nothing
}

// ---- keywords ----------------------------------------------------------------

TEST_F(RecvEngineTest, KeywordColouringTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Rgb>> keywords;  // rows 1..3, "" = off
    std::string block;
    std::vector<Rgb> colours;
  };
  const Rgb Y = kYellow, R = kRed, B = kBlue;
  // Keyword rows are filled in order, and an empty pattern leaves that row untouched. When two
  // rows match at the same byte the later row's colour wins, and a match that starts later
  // recolours the cells it covers.
  const std::vector<Case> cases = {
      {"overlapping occurrences all found", {{"11 11", R}}, "11 11 11", {R, R, R}},
      {"keyword longer than the block", {{"01 02 03 04", R}}, "01 02 03", {Y, Y, Y}},
      {"rows 1 and 3 at the same byte: row 3 wins", {{"01 02 03", R}, {"", 0}, {"01", B}}, "01 02 03 04", {B, Y, Y, Y}},
      {"a later start takes over", {{"01 02 03", R}, {"02 03", B}}, "01 02 03 04", {R, B, B, Y}},
      {"highlight ends after its length", {{"05 06", R}}, "04 05 06 07 05 06", {Y, R, R, Y, R, R}},
      {"disabled row", {{"", 0}}, "01 02", {Y, Y}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh engine, state and sink, so the block starts at cell 0 and cell i
    // holds byte i of the block.
    RecvEngine fresh{kPane};
    TerminalState st;
    RecordingSink sk;
    for (std::size_t k = 0; k < c.keywords.size(); ++k) {
      if (c.keywords[k].first.empty()) continue;
      const auto b = Hex(c.keywords[k].first);
      KeywordRow& row = st.Keywords[k];
      row.enabled = true;
      row.length = static_cast<std::uint8_t>(b.size());
      std::copy(b.begin(), b.end(), row.bytes.begin());
      row.color = c.keywords[k].second;
    }
    const auto block = Hex(c.block);
    fresh.ProcessRecvData(st, block.data(), static_cast<int>(block.size()), sk);
    std::vector<Rgb> got;
    for (std::size_t i = 0; i < block.size(); ++i) got.push_back(fresh.Grid().Colour(static_cast<int>(i)));
    EXPECT_EQ(got, c.colours) << c.name;
  }
}

// Twelve matches of one row: only the first 10, at cells 0, 2, ..., 18, turn red, while cells 20
// and 22 stay yellow.
TEST_F(RecvEngineTest, TwelveOccurrencesColourTenAndPauseOnce) {
  SetKeyword(0, "AB", kRed, /*pause=*/true);
  std::vector<std::uint8_t> block;
  for (int i = 0; i < 12; ++i) block.insert(block.end(), {0xAB, 0x00});
  Feed(block);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(ColourAt(2 * i), i < 10 ? kRed : kYellow) << i;
    EXPECT_EQ(ColourAt(2 * i + 1), kYellow) << i;
  }
  // StopView is called once for the block, not once for each occurrence.
  EXPECT_EQ(sink.stops, 1);
  // The block is still finished: log line written after the pause request.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"stop", "log"}));
}

TEST_F(RecvEngineTest, PauseNeedsAFoundKeywordWithItsFlag) {
  SetKeyword(0, "01 02 03 04", kRed, true);  // longer than the block
  SetKeyword(1, "02", kBlue, false);         // found, but no pause flag
  Feed("01 02 03");
  EXPECT_EQ(sink.stops, 0);
  SetKeyword(2, "03", kRed, true);
  SetTrigger(0, "01 02 03", "AA");
  Feed("01 02 03");
  // Row 2 matches "03" and carries the pause flag, which gives the single stop.
  EXPECT_EQ(sink.stops, 1);
  // Paused, yet this block is logged and answered.
  EXPECT_EQ(sink.events.back(), "send");
  EXPECT_EQ(sink.sent, (std::vector<std::string>{Bytes("AA")}));
}

// Keyword colours other than yellow survive the walk back; a keyword coloured yellow is restored
// to pane like a new byte.
TEST_F(RecvEngineTest, KeywordColoursOutliveTheNextBlockUnlessYellow) {
  SetKeyword(0, "01", kRed);
  SetKeyword(1, "02", kYellow);
  Feed("01 02 03");
  Feed("04");
  // After "04", cell 0 stays red, cells 1 and 2 are back to pane, and cell 3 holds the new byte.
  EXPECT_EQ(Colours(0, 4), (std::vector<Rgb>{kRed, kPane, kPane, kYellow}));
  // Written again, a red cell becomes whatever the new byte is.
  state.GridRow = 1;
  // Moving back to (1, 0) makes the next byte overwrite cell 0.
  state.GridCol = 0;
  Feed("05");
  EXPECT_EQ(ColourAt(0), kYellow);
}

TEST_F(RecvEngineTest, KeywordOccurrenceBeforeTheVisiblePartOfALongBlock) {
  // The occurrence starts 2 bytes before the last 4096 and runs 3 more bytes
  // into them: only those cells keep its colour.
  SetKeyword(0, "F1 F2 F3 F4 F5", kRed);
  std::vector<std::uint8_t> block(5000, 0x00);
  // at = 902, so the match covers bytes 902..906. Bytes 0..903 are overwritten as the ring wraps,
  // so only bytes 904..906, in cells 904..906, keep the colour, and cell 907 stays yellow.
  const int at = 5000 - 4096 - 2;
  for (int i = 0; i < 5; ++i) block[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(0xF1 + i);
  Feed(block);
  const int firstVisibleCell = (5000 - 4096) % 4096;  // started at cell 0
  EXPECT_EQ(Colours(firstVisibleCell, 4), (std::vector<Rgb>{kRed, kRed, kRed, kYellow}));
}

// ---- log line, auto-save record, filters ------------------------------------

TEST_F(RecvEngineTest, HexLogLineWithAndWithoutTime) {
  // Without ShowRecvTime the line is the hex text alone and no colour is passed; with it the
  // prefix "04:05:09  " is put in front.
  Feed("01 A2 FF");
  state.ShowRecvTime = true;
  sink.time = {4, 5, 9};
  Feed("0A");
  EXPECT_EQ(sink.LogTexts(), (std::vector<std::string>{"01 A2 FF", "04:05:09  0A"}));
  EXPECT_EQ(sink.log[0].colour, std::nullopt);
}

TEST_F(RecvEngineTest, FilterTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> filters;  // (BytePos, ByteValue)
    std::string block;
    bool shown;
  };
  // Every enabled filter row must match for the line to show, and a position past the end of the
  // block hides it. A one-digit value is read as that digit with a leading zero ("4" is 0x04), and
  // the position text may carry blanks, a plus sign or leading zeros.
  const std::vector<Case> cases = {
      {"no filter", {}, "68 04 07", true},
      {"byte 1 matches", {{"1", "68"}}, "68 04 07", true},
      {"lower-case value", {{"3", "ab"}}, "68 04 AB", true},
      {"byte 5 of a 3-byte block", {{"5", "00"}}, "68 04 07", false},
      {"second row differs", {{"1", "68"}, {"2", "05"}}, "68 04 07", false},
      {"all three pass", {{"1", "68"}, {"2", "04"}, {"3", "07"}}, "68 04 07", true},
      {"one digit is the byte with a leading zero", {{"2", "4"}}, "68 04 07", true},
      {"one digit other byte", {{"1", "6"}}, "68 04 07", false},
      {"blanks around the position", {{" 2 ", "04"}}, "68 04 07", true},
      {"position with a plus sign", {{"+2", "04"}}, "68 04 07", true},
      {"position with leading zeros", {{"003", "07"}}, "68 04 07", true},
  };
  for (const Case& c : cases) {
    TerminalState st;
    RecordingSink sk;
    RecvEngine fresh{kPane};
    for (std::size_t j = 0; j < c.filters.size(); ++j) st.Filters[j] = {true, {c.filters[j].first, c.filters[j].second}};
    const auto block = Hex(c.block);
    fresh.ProcessRecvData(st, block.data(), static_cast<int>(block.size()), sk);
    // The number of log lines, 1 or 0, tells whether the block was shown.
    EXPECT_EQ(sk.log.size(), c.shown ? 1u : 0u) << c.name;
  }
}

TEST_F(RecvEngineTest, AutoSaveRecordIsWrittenBeforeTheFiltersWithTheTime) {
  state.AutoSaving = true;
  state.ShowRecvTime = true;
  SetFilter(0, "2", "04");  // counts from the first pair, not the time
  Feed("68 04 07");
  Feed("68 05 07");  // hidden by the filter, still recorded
  // A record is the logged text, time prefix included, followed by CRLF.
  EXPECT_EQ(sink.records, (std::vector<std::string>{"14:05:09  68 04 07\r\n", "14:05:09  68 05 07\r\n"}));
  EXPECT_EQ(sink.LogTexts(), (std::vector<std::string>{"14:05:09  68 04 07"}));
  // Each block saves before it logs, and a block hidden by the filter has no "log" event at all.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"save", "log", "save"}));
}

TEST_F(RecvEngineTest, NothingIsRecordedInCharacterModeOrTheGridView) {
  state.AutoSaving = true;
  state.RecvAscii = true;
  // Character mode logs the text "AB" but writes no record.
  Feed("41 42");
  state.RecvAscii = false;
  state.RecvBufMode = true;
  // The grid view (RecvBufMode) writes neither a log line nor a record; its bytes land in cells 2
  // and 3.
  Feed("41 42");
  EXPECT_TRUE(sink.records.empty());
  EXPECT_EQ(sink.LogTexts(), (std::vector<std::string>{"AB"}));  // grid view: no line
  EXPECT_EQ(engine.Grid().CellText(1, 4), "42");                    // the grid is written in both views
}

TEST_F(RecvEngineTest, CharacterModeStopsAtTheFirstZeroByte) {
  state.RecvAscii = true;
  // The text stops before the first 0x00 byte: "41 42 00 43" gives "AB", and "00 41" gives an
  // empty line that is still appended.
  Feed("41 42 00 43");
  Feed("00 41");
  state.ShowRecvTime = true;
  // After the time prefix the bytes go out unchanged, CR, LF and 0x80 included.
  Feed("0D 0A 80");
  ASSERT_EQ(sink.log.size(), 3u);
  // Character-mode lines set the raw flag and pass no colour.
  EXPECT_EQ(sink.log[0], (Recorded{"AB", std::nullopt, true}));
  EXPECT_EQ(sink.log[1].text, "");
  EXPECT_EQ(sink.log[2].text, "14:05:09  \r\n\x80");
}

TEST_F(RecvEngineTest, CombinedLogLabelsInGreen) {
  state.AllInOne = true;
  Feed("01 02");
  // The combined log writes the "Recv: " label and the hex text as two AppendLogLine calls, both
  // in kRecvLabelColor.
  EXPECT_EQ(sink.log, (std::vector<Recorded>{{"Recv: ", kGreen, false}, {"01 02", kGreen, false}}));
}

TEST_F(RecvEngineTest, FailedAutoSaveIsReportedAndTheBlockGoesOn) {
  state.AutoSaving = true;
  SetTrigger(0, "01 02", "AA");
  sink.saveOk = false;
  // A failed save changes only the return value: the grid, LastFrameLen, the log line and the
  // trigger reply all still happen.
  EXPECT_EQ(Feed("01 02"), RecvEngine::Outcome::AutoSaveFailed);
  EXPECT_EQ(engine.Grid().CellText(1, 2), "02");
  EXPECT_EQ(state.LastFrameLen, 2);
  EXPECT_EQ(sink.log, (std::vector<Recorded>{{"01 02", std::nullopt, false}}));
  EXPECT_EQ(sink.sent.size(), 1u);
  sink.saveOk = true;
  // Once saving works again the outcome is back to Done, so the failure does not stick.
  EXPECT_EQ(Feed("01 02"), RecvEngine::Outcome::Done);
}

// ---- triggers ----------------------------------------------------------------

TEST_F(RecvEngineTest, TriggerRules) {
  struct Case {
    const char* name;
    std::vector<std::string> frames;  // rows 1.., replies "R1", "R2"... as 01, 02...
    std::string block;
    std::vector<int> replies;  // rows that answered, in order (1-based)
  };
  const std::vector<Case> cases = {
      {"exact", {"01 02 03"}, "01 02 03", {1}},
      {"exact needs the same length", {"01 02"}, "01 02 03", {}},
      {"?? any middle byte", {"01 ?? 03"}, "01 55 03", {1}},
      {"?? wrong length", {"01 ?? 03"}, "01 55 03 04", {}},
      {"?? compares bytes after the wildcard", {"01 ?? 03"}, "01 55 04", {}},
      {"whole ?? matches one byte", {"??", "55"}, "55", {1}},
      {"whole ?? not two bytes", {"??"}, "55 66", {}},
      {"** one byte", {"01 ** 16"}, "01 55 16", {1}},
      {"** two bytes", {"01 ** 16"}, "01 55 66 16", {1}},
      {"** needs at least one", {"01 ** 16"}, "01 16", {}},
      {"** suffix must match", {"01 ** 16"}, "01 55 17", {}},
      {"whole ** answers and goes on", {"**", "01 02"}, "01 02", {1, 2}},
      {"exact ends the tests", {"01 02", "01 02"}, "01 02", {1}},
      {"** then exact", {"01 **", "01 02", "01 02"}, "01 02", {1, 2}},
      {"several ** rows in order", {"** 02", "01 **", "05", "**"}, "01 02", {1, 2, 4}},
      // The byte kept at the wildcard's place (zero) takes part in the exact test.
      {"exact with the kept wildcard byte", {"01 ??", "01 02"}, "01 00", {1}},
      {"?? after a ** row", {"** 03", "01 ?? 03"}, "01 02 03", {1, 2}},
  };
  for (const Case& c : cases) {
    TerminalState st;
    RecordingSink sk;
    RecvEngine fresh{kPane};
    // SetTrigger writes into the fixture's state, so that state is reset for each case and its
    // trigger rows are then copied into the case's own state.
    state = TerminalState{};
    for (std::size_t r = 0; r < c.frames.size(); ++r) {
      char reply[3];
      // Row index r replies with r + 1 as two hex digits, so the third row replies "03"; the
      // 3-char buffer holds both digits and the terminator.
      std::snprintf(reply, sizeof reply, "%02X", static_cast<unsigned>(r + 1));
      SetTrigger(static_cast<int>(r), c.frames[r], reply);
    }
    st.Triggers = state.Triggers;
    const auto block = Hex(c.block);
    fresh.ProcessRecvData(st, block.data(), static_cast<int>(block.size()), sk);
    std::vector<int> got;
    for (const std::string& s : sk.sent) got.push_back(static_cast<unsigned char>(s[0]));
    EXPECT_EQ(got, c.replies) << c.name;
  }
}

TEST_F(RecvEngineTest, DisabledTriggerRowIsPassedOver) {
  SetTrigger(0, "01", "AA");
  SetTrigger(1, "01", "BB");
  // The disabled row is passed over, and the next row that matches answers.
  state.Triggers[0].enabled = false;
  Feed("01");
  EXPECT_EQ(sink.sent, (std::vector<std::string>{Bytes("BB")}));
}

TEST_F(RecvEngineTest, ReplyEchoInTheCombinedLogEvenInTheGridView) {
  // A frame of just "**" answers any block. The reply goes out first, then "Send: " and the reply
  // as upper-case hex, both in kSendLabelColor; the grid view adds no receive lines.
  SetTrigger(0, "**", "68 0a FF");
  state.AllInOne = true;
  state.RecvBufMode = true;
  Feed("01");
  EXPECT_EQ(sink.log, (std::vector<Recorded>{{"Send: ", kPurple, false}, {"68 0A FF", kPurple, false}}));
  EXPECT_EQ(sink.events, (std::vector<std::string>{"send", "log", "log"}));
  // Without the combined log nothing of the reply is logged.
  state.AllInOne = false;
  sink.log.clear();
  Feed("01");
  EXPECT_TRUE(sink.log.empty());
  // The reply is still sent when the combined log is off.
  EXPECT_EQ(sink.sent.size(), 2u);
}

// Blocks of 1 to 100 bytes add up to 5050 bytes. The last byte sits at cell 5049 mod 4096 = 953,
// which is row 30, column 26.
TEST_F(RecvEngineTest, CountsEveryBlock) {
  for (int i = 1; i <= 100; ++i) Feed(Counting(i));
  EXPECT_EQ(engine.BlockCount(), 100u);
  EXPECT_EQ(engine.ByteCount(), 5050u);
  const int last = (5050 - 1) % 4096;
  EXPECT_EQ(state.GridRow, last / 32 + 1);
  EXPECT_EQ(state.GridCol, last % 32 + 1);
}

TEST(RecvFormat, HexLineAndTimePrefix) {
  const std::vector<std::uint8_t> b = {0x01, 0xA2, 0xFF, 0x00, 0x5A};
  for (std::size_t n = 0; n <= b.size(); ++n) {
    char out[32];
    // FormatHexLine fills a caller's buffer and returns the length, and it must match
    // BytesToHexText for 0 to 5 bytes; 32 chars hold the 14 that 5 bytes need.
    const std::size_t len = FormatHexLine(b.data(), n, out);
    EXPECT_EQ(std::string(out, len), BytesToHexText(std::span(b.data(), n))) << n;
  }
  // The buffer is exactly kTimePrefixLength chars with no terminator, so the string is built from
  // sizeof t.
  char t[kTimePrefixLength];
  FormatTimePrefix({23, 0, 59}, t);
  EXPECT_EQ(std::string(t, sizeof t), "23:00:59  ");
}

}  // namespace
}  // namespace kestrin
