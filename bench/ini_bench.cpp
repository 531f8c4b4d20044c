// The INI file as KestrinNet uses it at start-up (the TCP keys, both counts
// and every pane line, each read on its own) and at shutdown (the same keys
// written in one update), over the largest panes the program stores and over
// a hand-made file of about 10 MB. Files live in a fresh folder under TMPDIR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ini_file.h"
#include "ini_fixture.h"

namespace {

namespace fs = std::filesystem;
using kestrin::IniFile;

// 0 picks the largest panes and any other value the 10 MB file, matching the 0 and 1 arguments
// below.
std::string FileOf(int which) {
  return which == 0 ? kestrin::bench::LargestPanesFile() : kestrin::bench::TenMegabyteFile();
}

// mkdtemp fills in the XXXXXX of pattern in place and creates a folder of its own, so each run
// uses a fresh KestrinNet.ini; the destructor deletes the folder with everything in it.
struct TempIni {
  fs::path dir;
  std::string path;
  explicit TempIni(const std::string& content) {
    std::string pattern = (fs::temp_directory_path() / "kestrin_ini_bench_XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    path = (dir / "KestrinNet.ini").string();
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempIni() { fs::remove_all(dir); }
};

// Each key is read on its own call, as at start-up; both counts must be 201, and on a mismatch the
// run is marked failed but still reads n lines, Line0 to Line(n-1).
void ReadStartupKeys(const IniFile& ini, benchmark::State& state) {
  benchmark::DoNotOptimize(ini.ReadBool("TCPServerEnabled", "IS IT A TCP SERVER?", true));
  benchmark::DoNotOptimize(ini.ReadString("TCPServer", "Server Port", "2404"));
  benchmark::DoNotOptimize(ini.ReadString("TCPDestServer", "TCP Destination Server IP Address", "127.0.0.1"));
  benchmark::DoNotOptimize(ini.ReadString("TCPDestServer", "TCP Destination Server Port", "2404"));
  for (const auto& [section, count] : {std::pair{"SendFrame", "SendLinesNum"}, std::pair{"RecvFrame", "RecvLinesNum"}}) {
    const int n = ini.ReadInteger(section, count, 0);
    if (n != kestrin::bench::kPaneLines) state.SkipWithError("wrong count");
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ini.ReadString(section, "Line" + std::to_string(i), ""));
  }
}

void BM_StartupRead(benchmark::State& state) {
  const TempIni file(FileOf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // The IniFile is built inside the loop, so every iteration includes loading and parsing the
    // whole file.
    IniFile ini(file.path);
    ReadStartupKeys(ini, state);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file.path)));
}
BENCHMARK(BM_StartupRead)->Arg(0)->Arg(1)->ArgName("tenMB")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShutdownWrite(benchmark::State& state) {
  const TempIni file(FileOf(static_cast<int>(state.range(0))));
  // Lines are made before the loop so that building them is not timed; PaneLine(i + 1) differs
  // from the PaneLine(i) the fixture stored under the same key, so the first pass writes changed
  // values.
  std::string lines[kestrin::bench::kPaneLines];
  for (int i = 0; i < kestrin::bench::kPaneLines; ++i) lines[i] = kestrin::bench::PaneLine(i + 1);
  for (auto _ : state) {
    IniFile ini(file.path);
    // All writes sit between BeginUpdate and EndUpdate, matching the single update at shutdown.
    ini.BeginUpdate();
    ini.WriteBool("TCPServerEnabled", "IS IT A TCP SERVER?", true);
    ini.WriteString("TCPServer", "Server Port", "2404");
    ini.WriteString("TCPDestServer", "TCP Destination Server IP Address", "127.0.0.1");
    ini.WriteString("TCPDestServer", "TCP Destination Server Port", "2404");
    for (const auto& [section, count] : {std::pair{"SendFrame", "SendLinesNum"}, std::pair{"RecvFrame", "RecvLinesNum"}}) {
      ini.WriteInteger(section, count, kestrin::bench::kPaneLines);
      for (int i = 0; i < kestrin::bench::kPaneLines; ++i) ini.WriteString(section, "Line" + std::to_string(i), lines[i]);
    }
    ini.EndUpdate();
  }
  // The size is read after the loop, so it is the file as the last update left it.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file.path)));
}
BENCHMARK(BM_ShutdownWrite)->Arg(0)->Arg(1)->ArgName("tenMB")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
