#include "engine/recv_engine.h"

#include "engine/send_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

namespace kestrin {
namespace {

constexpr int kCells = RecvGrid::kCells;
constexpr int kCols = RecvGrid::kCols;
constexpr int kMaxMatchesPerRow = 10;
constexpr std::size_t kLineBufferSize = kTimePrefixLength + 3 * static_cast<std::size_t>(kMaxBlock) + 8;

int Wrap(int index) {
  index %= kCells;
  return index < 0 ? index + kCells : index;
}

// BytePos of a filter row: a decimal integer, blanks around it and a plus
// sign (which the position edit lets through) allowed; 0 when the text holds
// none.
int ParseBytePos(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  std::size_t e = text.find_last_not_of(' ') + 1;
  if (text[b] == '+' && b + 1 < e) ++b;
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  if (ec != std::errc() || ptr != text.data() + e) return 0;
  return value;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The filter of one row lets the block through when the pair of byte P, as
// the hexadecimal line shows it, equals the value upper-cased. A value of one
// digit stands for the byte with a leading zero ("5" is 05).
bool FilterPasses(const FilterRule& rule, const std::uint8_t* bytes, int n) {
  const int pos = ParseBytePos(rule.bytePos);
  char pair[2];
  std::size_t pairLen = 0;
  if (pos >= 1 && pos <= n) {
    std::memcpy(pair, HexPair(bytes[pos - 1]), 2);
    pairLen = 2;
  }
  const std::string& v = rule.byteValue;
  if (v.size() == 1) return pairLen == 2 && pair[0] == '0' && pair[1] == Upper(v[0]);
  if (v.size() != pairLen) return false;
  for (std::size_t i = 0; i < pairLen; ++i) {
    if (Upper(v[i]) != pair[i]) return false;
  }
  return true;
}

}  // namespace

TimeOfDay LocalTimeOfDay() {
  thread_local std::time_t cachedSecond = -1;
  thread_local TimeOfDay cached{};
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm tm{};
    localtime_r(&now, &tm);
    cached = {tm.tm_hour, tm.tm_min, tm.tm_sec};
    cachedSecond = now;
  }
  return cached;
}

void FormatTimePrefix(const TimeOfDay& t, char* out) {
  auto two = [](int v, char* p) {
    v = std::clamp(v, 0, 99);
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  two(t.hour, out);
  out[2] = ':';
  two(t.minute, out + 3);
  out[5] = ':';
  two(t.second, out + 6);
  out[8] = ' ';
  out[9] = ' ';
}

// ---- grid --------------------------------------------------------------------

RecvGrid::RecvGrid(Rgb paneColour) : pane_(paneColour) { colours_.fill(paneColour); }

std::string RecvGrid::CellText(int row, int col) const {
  const int index = (row - 1) * kCols + (col - 1);
  if (index < 0 || index >= kCells || !Filled(index)) return {};
  return std::string(HexPair(Byte(index)), 2);
}

void RecvGrid::Clear() {
  filled_.fill(0);
  bytes_.fill(0);
  colours_.fill(pane_);
  ++version_;
}

// ---- engine ------------------------------------------------------------------

RecvEngine::RecvEngine(Rgb paneColour) : grid_(paneColour), line_(new char[kLineBufferSize]) {}

RecvEngine::~RecvEngine() = default;

void RecvEngine::ClearGrid(TerminalState& state) {
  grid_.Clear();
  state.GridRow = 1;
  state.GridCol = 0;
}

RecvEngine::Outcome RecvEngine::ProcessRecvData(TerminalState& state, const std::uint8_t* bytes, int count,
                                                RecvSink& sink) {
  if (bytes == nullptr || count <= 0) return Outcome::Done;
  const int n = std::min(count, kMaxBlock);
  ++blocks_;
  bytes_ += static_cast<std::uint64_t>(n);

  // 1. keywords
  const int matches = SearchKeywords(state, bytes, n);
  // 2. the previous block's yellow cells get the pane colour again
  RestorePreviousBlock(state);
  // 3. the block goes into the grid
  WriteGrid(state, bytes, n, matches);
  // 4. pause: once for each row that was found and asks for it
  for (int k = 0; k < 3; ++k) {
    if (matchCount_[static_cast<std::size_t>(k)] > 0 && state.Keywords[static_cast<std::size_t>(k)].pauseRecv) {
      sink.StopView();
    }
  }
  // 5. position (GridRow and GridCol already point at the newest byte)
  state.LastFrameEndRow = state.GridRow;
  state.LastFrameEndCol = state.GridCol;
  state.LastFrameLen = n;
  // 6. log line with the auto-save record and the filters; a record that
  // could not be written does not hold up the log line or the triggers
  const bool recorded = MakeLogLine(state, bytes, n, sink);
  // 7. triggers
  TestTriggers(state, bytes, n, sink);
  return recorded ? Outcome::Done : Outcome::AutoSaveFailed;
}

int RecvEngine::SearchKeywords(const TerminalState& state, const std::uint8_t* bytes, int n) {
  int total = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    int& found = matchCount_[k];
    found = 0;
    const KeywordRow& row = state.Keywords[k];
    const int len = row.length;
    if (!row.enabled || len < 1 || len > static_cast<int>(row.bytes.size()) || len > n) continue;
    const std::uint8_t first = row.bytes[0];
    const int last = n - len;  // last start offset tried
    int o = 0;
    while (o <= last && found < kMaxMatchesPerRow) {
      const void* hit = std::memchr(bytes + o, first, static_cast<std::size_t>(last - o + 1));
      if (hit == nullptr) break;
      o = static_cast<int>(static_cast<const std::uint8_t*>(hit) - bytes);
      if (std::memcmp(bytes + o + 1, row.bytes.data() + 1, static_cast<std::size_t>(len - 1)) == 0) {
        matches_[k * kMaxMatchesPerRow + static_cast<std::size_t>(found)] = {o, static_cast<int>(k)};
        ++found;
      }
      ++o;
    }
    total += found;
  }
  return total;
}

void RecvEngine::RestorePreviousBlock(const TerminalState& state) {
  if (state.LastFrameLen <= 0) return;
  const int end = Wrap((state.LastFrameEndRow - 1) * kCols + (state.LastFrameEndCol - 1));
  // Walking more than once round the ring changes nothing more.
  const int count = std::min(state.LastFrameLen, kCells);
  const Rgb pane = grid_.pane_;
  Rgb* colours = grid_.colours_.data();
  auto restore = [&](int from, int to) {  // cells [from, to)
    for (int i = from; i < to; ++i) {
      if (colours[i] == kNewDataColor) colours[i] = pane;
    }
  };
  const int begin = end - count + 1;
  if (begin >= 0) {
    restore(begin, end + 1);
  } else {
    restore(0, end + 1);
    restore(begin + kCells, kCells);
  }
  ++grid_.version_;
}

void RecvEngine::WriteGrid(TerminalState& state, const std::uint8_t* bytes, int n, int matchCount) {
  // Index of the cell the first byte goes to: the one after the last written.
  const int start = Wrap((state.GridRow - 1) * kCols + state.GridCol);
  // Bytes whose cells the same block writes again later are never seen.
  const int skip = n > kCells ? n - kCells : 0;
  const int first = Wrap(start + skip);
  const int visible = n - skip;

  auto write = [&](int cell, const std::uint8_t* src, int len) {
    std::memcpy(grid_.bytes_.data() + cell, src, static_cast<std::size_t>(len));
    std::memset(grid_.filled_.data() + cell, 1, static_cast<std::size_t>(len));
    std::fill_n(grid_.colours_.data() + cell, len, kNewDataColor);
  };
  const int head = std::min(visible, kCells - first);
  write(first, bytes + skip, head);
  if (head < visible) write(0, bytes + skip + head, visible - head);

  if (matchCount > 0) {
    // Occurrences by start offset; at the same offset the later row wins. An
    // occurrence colours its own length, up to where the next one starts.
    std::array<Match, 30> sorted{};
    int m = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      for (int j = 0; j < matchCount_[k]; ++j) sorted[static_cast<std::size_t>(m++)] = matches_[k * kMaxMatchesPerRow + static_cast<std::size_t>(j)];
    }
    std::stable_sort(sorted.begin(), sorted.begin() + m, [](const Match& a, const Match& b) {
      return a.offset != b.offset ? a.offset < b.offset : a.row < b.row;
    });
    for (int i = 0; i < m; ++i) {
      const Match& match = sorted[static_cast<std::size_t>(i)];
      if (i + 1 < m && sorted[static_cast<std::size_t>(i + 1)].offset == match.offset) continue;
      const KeywordRow& row = state.Keywords[static_cast<std::size_t>(match.row)];
      int end = match.offset + row.length;
      if (i + 1 < m) end = std::min(end, sorted[static_cast<std::size_t>(i + 1)].offset);
      for (int o = std::max(match.offset, skip); o < end; ++o) {
        grid_.colours_[static_cast<std::size_t>(Wrap(start + o))] = row.color;
      }
    }
  }

  const int last = Wrap(start + n - 1);
  state.GridRow = last / kCols + 1;
  state.GridCol = last % kCols + 1;
  ++grid_.version_;
}

bool RecvEngine::MakeLogLine(TerminalState& state, const std::uint8_t* bytes, int n, RecvSink& sink) {
  if (state.RecvBufMode) return true;
  char* buf = line_.get();
  auto append = [&](std::string_view line, bool raw) {
    if (state.AllInOne) {
      sink.AppendLogLine("Recv: ", kRecvLabelColor, false);
      sink.AppendLogLine(line, kRecvLabelColor, raw);
    } else {
      sink.AppendLogLine(line, std::nullopt, raw);
    }
  };
  if (!state.RecvAscii) {
    bool shown = true;
    for (const FilterRow& row : state.Filters) {
      if (row.enabled && !FilterPasses(row.rule, bytes, n)) {
        shown = false;
        break;
      }
    }
    if (!shown && !state.AutoSaving) return true;
    bool recorded = true;
    std::size_t prefix = 0;
    if (state.ShowRecvTime) {
      FormatTimePrefix(sink.Now(), buf);
      prefix = kTimePrefixLength;
    }
    const std::size_t length = prefix + FormatHexLine(bytes, static_cast<std::size_t>(n), buf + prefix);
    if (state.AutoSaving) {
      buf[length] = '\r';
      buf[length + 1] = '\n';
      recorded = sink.WriteAutoSaveRecord(std::string_view(buf, length + 2));
    }
    if (shown) append(std::string_view(buf, length), false);
    return recorded;
  }
  // Character mode: the bytes up to the first zero byte.
  const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(n));
  const std::size_t textLength =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) : static_cast<std::size_t>(n);
  if (state.ShowRecvTime) {
    FormatTimePrefix(sink.Now(), buf);
    std::memcpy(buf + kTimePrefixLength, bytes, textLength);
    append(std::string_view(buf, kTimePrefixLength + textLength), true);
  } else {
    append(std::string_view(reinterpret_cast<const char*>(bytes), textLength), true);
  }
  return true;
}

void RecvEngine::TestTriggers(const TerminalState& state, const std::uint8_t* block, int n, RecvSink& sink) {
  for (const TriggerRow& row : state.Triggers) {
    if (!row.enabled) continue;
    const int len = row.frameLength;
    if (len < 1) continue;
    const std::uint8_t* frame = row.frame.data();
    // Exact: the whole frame, the byte kept at a wildcard's place included.
    if (len == n && std::memcmp(frame, block, static_cast<std::size_t>(n)) == 0) {
      EchoReply(state, row, sink);
      return;
    }
    const int any = row.anyBytePos;
    if (any > 0 && any <= len && len == n && std::memcmp(frame, block, static_cast<std::size_t>(any - 1)) == 0 &&
        std::memcmp(frame + any, block + any, static_cast<std::size_t>(n - any)) == 0) {
      EchoReply(state, row, sink);
      return;
    }
    const int run = row.anyRunPos;
    if (run > 0 && run <= len && len <= n) {
      const int tail = len - run;
      if (std::memcmp(frame, block, static_cast<std::size_t>(run - 1)) == 0 &&
          std::memcmp(frame + run, block + (n - tail), static_cast<std::size_t>(tail)) == 0) {
        EchoReply(state, row, sink);
      }
    }
  }
}

void RecvEngine::EchoReply(const TerminalState& state, const TriggerRow& row, RecvSink& sink) {
  sink.SendBytes(row.reply.data(), row.replyLength);
  // The echo depends on the combined log alone, not on whether anything left.
  if (!state.AllInOne) return;
  char text[3 * 255 + 1];
  const std::size_t length = FormatHexLine(row.reply.data(), row.replyLength, text);
  sink.AppendLogLine("Send: ", kSendLabelColor, false);
  sink.AppendLogLine(std::string_view(text, length), kSendLabelColor, false);
}

}  // namespace kestrin
