// KestrinNet's start-up and shutdown with its INI file, through the real main
// window and TCP transport on the offscreen platform: the largest panes the
// program stores, a hand-made file of about 10 MB, and a hand-edited count of
// 2147483647 over three stored lines. Given sizes in MB (10^6 bytes), it
// starts instead from files of each size: a hand-made one of foreign sections
// behind the largest panes, and one of receive-log lines read one by one.
// Start-up runs from the window's creation until it is shown; shutdown is the
// close and the destruction, which writes the file. Each figure is the median
// of the runs; each line is printed as soon as it is measured.
//
// Usage: ini_harness [runs = 5] [MB ...]
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"
#include "harness_timing.h"
#include "ini_fixture.h"
#include "null_services.h"
#include "transport/tcp/tcp_transport.h"

namespace {

using kestrin::bench::Clock;
using kestrin::bench::Median;
using kestrin::bench::Ms;

struct Figures {
  double startMs = 0;
  double createMs = 0;  // of which the window's creation handler
  double stopMs = 0;
  int sendLines = 0;
  int recvLines = 0;
  std::size_t bytesAfter = 0;
};

// One start and one stop of the program in a folder holding content as its
// INI file.
Figures StartAndStop(const std::string& content) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const std::string path = QDir(dir.path()).filePath(QStringLiteral("KestrinNet.ini")).toStdString();
  std::ofstream(path, std::ios::binary) << content;

  NullMessages messages;
  NullClick click;
  NullLauncher launcher;
  kestrin::TcpTransport transport;
  Figures f;
  {
    const Clock::time_point t0 = Clock::now();
    kestrin::Tf_main window(kestrin::BuildProfile::Net(), &transport, kestrin::WindowServices{&messages, &click, &launcher});
    window.FormCreate();
    f.createMs = Ms(Clock::now() - t0);
    window.showMaximized();
    QApplication::processEvents();
    f.startMs = Ms(Clock::now() - t0);
    f.sendLines = window.RichEdit_Send->LineCount();
    f.recvLines = window.RichEdit_Recv->LineCount();

    const Clock::time_point t1 = Clock::now();
    window.close();
    window.FormDestroy();
    f.stopMs = Ms(Clock::now() - t1);
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  f.bytesAfter = static_cast<std::size_t>(in.tellg());
  QDir::setCurrent(old);
  return f;
}

void Report(const char* name, const std::string& content, int runs) {
  std::vector<double> starts, creates, stops;
  Figures f;
  for (int i = 0; i < runs; ++i) {
    f = StartAndStop(content);
    starts.push_back(f.startMs);
    creates.push_back(f.createMs);
    stops.push_back(f.stopMs);
  }
  std::printf("%-40s %7.0f KB  start-up %7.1f ms (creation %7.1f ms)  shutdown %7.1f ms  panes %d + %d lines  file after %zu KB\n",
              name, static_cast<double>(content.size()) / 1024.0, Median(starts), Median(creates), Median(stops),
              f.sendLines, f.recvLines, f.bytesAfter / 1024);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  using namespace kestrin::bench;
  std::printf("== KestrinNet start-up and shutdown with its INI file (median of %d runs) ==\n", runs);
  if (argc > 2) {
    for (int i = 2; i < argc; ++i) {
      const int mb = std::atoi(argv[i]);
      if (mb <= 0) continue;
      const std::size_t bytes = static_cast<std::size_t>(mb) * 1000 * 1000;
      const std::string size = std::to_string(mb) + " MB";
      Report(("foreign sections + largest panes, " + size).c_str(), HandMadeFile(bytes), runs);
      Report(("receive-log lines, " + size).c_str(), ReceiveLogFile(bytes), runs);
    }
    return 0;
  }
  Report("no INI file", std::string(), runs);
  Report("largest panes (201 + 201 x 4095)", LargestPanesFile(), runs);
  Report("hand-made file of about 10 MB", TenMegabyteFile(), runs);
  Report("SendLinesNum=2147483647, 3 lines",
         "[SendFrame]\r\nSendLinesNum=2147483647\r\nLine0=68\r\nLine1=04\r\nLine2=07\r\n", runs);
  return 0;
}
