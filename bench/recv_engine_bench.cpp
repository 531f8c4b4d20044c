// ProcessRecvData in hexadecimal log mode with three keywords, three filters
// and four triggers enabled, on 64 KiB and 64-byte blocks, with the time
// prefix off and on. The filters are set to let every line through, so every
// block is formatted and handed to the log.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/recv_engine.h"

namespace kestrin {
namespace {

// Takes the lines and replies as the window would receive them, without
// drawing anything.
struct CountingSink : RecvSink {
  std::size_t chars = 0;
  std::size_t lines = 0;
  std::size_t sent = 0;
  void AppendLogLine(std::string_view line, std::optional<Rgb>, bool) override {
    chars += line.size();
    ++lines;
    benchmark::DoNotOptimize(line.data());
  }
  bool WriteAutoSaveRecord(std::string_view) override { return true; }
  void SendBytes(const std::uint8_t*, int count) override { sent += static_cast<std::size_t>(count); }
  void StopView() override {}
};

std::vector<std::uint8_t> Block(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  // A frame head the filters look for.
  b[0] = 0x68;
  b[1] = 0x04;
  b[2] = 0x07;
  return b;
}

void Configure(TerminalState& s) {
  const std::uint8_t kw[3][4] = {{0x68, 0x04, 0x07, 0x00}, {0x16, 0x68}, {0xAA, 0x55, 0xAA}};
  const int kwLen[3] = {3, 2, 3};
  const Rgb colours[3] = {MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255)};
  for (int k = 0; k < 3; ++k) {
    KeywordRow& row = s.Keywords[static_cast<std::size_t>(k)];
    row.enabled = true;
    row.length = static_cast<std::uint8_t>(kwLen[k]);
    for (int i = 0; i < kwLen[k]; ++i) row.bytes[static_cast<std::size_t>(i)] = kw[k][i];
    row.color = colours[k];
  }
  s.Filters[0] = {true, {"1", "68"}};
  s.Filters[1] = {true, {"2", "04"}};
  s.Filters[2] = {true, {"3", "07"}};
  // Four triggers, one of each kind that goes on testing after a miss.
  auto trig = [&](int r, std::vector<std::uint8_t> frame, int anyByte, int anyRun) {
    TriggerRow& row = s.Triggers[static_cast<std::size_t>(r)];
    row.enabled = true;
    row.frameLength = static_cast<std::uint8_t>(frame.size());
    std::copy(frame.begin(), frame.end(), row.frame.begin());
    row.anyBytePos = static_cast<std::uint8_t>(anyByte);
    row.anyRunPos = static_cast<std::uint8_t>(anyRun);
    row.replyLength = 4;
    row.reply = {0x10, 0x49, 0x01, 0x16};
  };
  trig(0, {0x10, 0x40, 0x01, 0x41, 0x16}, 0, 0);    // exact, misses
  trig(1, {0x10, 0x00, 0x01, 0x41, 0x16}, 2, 0);    // "??", misses
  trig(2, {0x68, 0x04, 0x00, 0xEE}, 0, 3);          // "**", misses on the last byte
  trig(3, {0x68, 0x00}, 0, 2);                      // "**": answers every block
}

void BM_ProcessRecvData(benchmark::State& bs) {
  const std::size_t size = static_cast<std::size_t>(bs.range(0));
  const bool time = bs.range(1) != 0;
  TerminalState s;
  Configure(s);
  s.ShowRecvTime = time;
  RecvEngine engine(MakeRgb(255, 255, 179));
  CountingSink sink;
  // A handful of different blocks, so that the branch predictor cannot learn one.
  std::vector<std::vector<std::uint8_t>> blocks;
  for (unsigned i = 0; i < 16; ++i) blocks.push_back(Block(size, i + 1));
  std::size_t i = 0;
  for (auto _ : bs) {
    const auto& b = blocks[i++ & 15];
    engine.ProcessRecvData(s, b.data(), static_cast<int>(b.size()), sink);
  }
  if (sink.lines != static_cast<std::size_t>(bs.iterations())) bs.SkipWithError("a line was hidden");
  bs.SetBytesProcessed(static_cast<std::int64_t>(bs.iterations() * size));
  bs.SetItemsProcessed(bs.iterations());
  bs.counters["replies"] = static_cast<double>(sink.sent / 4) / static_cast<double>(bs.iterations());
}

BENCHMARK(BM_ProcessRecvData)
    ->ArgNames({"bytes", "time"})
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Args({64, 0})
    ->Args({64, 1});

}  // namespace
}  // namespace kestrin

BENCHMARK_MAIN();
