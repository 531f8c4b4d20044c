// The check-code commands over a line of the largest size a pane line holds
// when read through the line list (1365 bytes), and the three CRCs over 64 KiB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/check_codes.h"

namespace {

// Builds 1365 hex byte pairs separated by spaces, 1365 × 2 + 1364 = 4094 characters, then
// "//comment" for 4103 in all; only the low 8 bits of i are printed, so the byte values wrap every
// 256.
std::string HexLine(int bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[(i >> 4) & 0xF]);
    out.push_back(digits[i & 0xF]);
  }
  return out + "//comment";
}

// BuildDnpCrcTable runs before the timed loop, so the table's setup stays out of the timing;
// DenseRange(0, 5) runs kinds 0 to 5 in turn.
void BM_AddCheckCode(benchmark::State& state) {
  kestrin::BuildDnpCrcTable();
  const auto kind = static_cast<kestrin::CheckCodeKind>(state.range(0));
  const std::string line = HexLine(1365);
  for (auto _ : state) {
    auto result = kestrin::AddCheckCode(kind, line);
    benchmark::DoNotOptimize(result.line.data());
  }
  // Counts the 1365 bytes the line stands for, not its 4103 characters.
  state.SetBytesProcessed(state.iterations() * 1365);
}
BENCHMARK(BM_AddCheckCode)->DenseRange(0, 5)->ArgName("kind");

std::vector<std::uint8_t> Block() {
  std::vector<std::uint8_t> data(65535);
  // i * 31 + 7 is cut to its low 8 bits, so the bytes vary without a random source.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return data;
}

void BM_DnpCrcTable(benchmark::State& state) {
  kestrin::BuildDnpCrcTable();
  const auto data = Block();
  for (auto _ : state) benchmark::DoNotOptimize(kestrin::DnpCrc(data.data(), static_cast<int>(data.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DnpCrcTable);

void BM_ModbusCrcBitwise(benchmark::State& state) {
  const auto data = Block();
  for (auto _ : state) benchmark::DoNotOptimize(kestrin::ModbusCrc(data));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ModbusCrcBitwise);

void BM_CdtCheckBytes(benchmark::State& state) {
  const auto data = Block();
  for (auto _ : state) {
    unsigned acc = 0;
    // Steps over 5-byte windows: 65535 / 5 = 13107 windows, so every byte is covered; summing into
    // acc keeps the calls from being dropped.
    for (std::size_t w = 0; w + 5 <= data.size(); w += 5) acc += kestrin::CdtCheckByte(data.data() + w);
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_CdtCheckBytes);

}  // namespace

BENCHMARK_MAIN();
