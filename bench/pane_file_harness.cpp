// Loading large plain text files into the panes through the real window and
// its file dialogs ("打开发报文件..." and "打开收报文件..."), on the offscreen
// platform. The file is receive log lines of 50 bytes with CR LF. Each figure
// is the median of the runs: the time from the command to the pane filled
// (the dialog closes at once), the lines the pane holds, and the process's
// peak resident memory after the runs.
//
// Usage: pane_file_harness [megabytes = 100] [runs = 3]
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"
#include "harness_timing.h"
#include "null_services.h"
#include "transport/tcp/tcp_transport.h"

namespace {

using kestrin::bench::Clock;
using kestrin::bench::Median;
using kestrin::bench::Ms;

long PeakRssMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A file of receive log lines, each of 48 characters and CR LF.
void WriteLogFile(const std::string& path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  char line[64];
  for (long long i = 0, written = 0; written < bytes; ++i) {
    const int n = std::snprintf(line, sizeof line, "%02lld:%02lld:%02lld  68 04 07 00 00 00 16 %010lld\r\n",
                                i / 3600 % 24, i / 60 % 60, i % 60, i);
    out.write(line, n);
    written += n;
  }
}

// Runs a load command whose dialog chooses `name` in `dir` and closes.
double TimeLoad(QFileDialog* dialog, const QString& dir, const QString& name, const std::function<void()>& command) {
  QTimer::singleShot(0, dialog, [dialog, dir, name] {
    dialog->setDirectory(dir);
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
  });
  const Clock::time_point t0 = Clock::now();
  command();
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const long long megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  QTemporaryDir dir;
  const QString name = QStringLiteral("log.txt");
  WriteLogFile(QDir(dir.path()).filePath(name).toStdString(), megabytes * 1000 * 1000);

  NullServices services;
  kestrin::TcpTransport transport;
  kestrin::Tf_main window(kestrin::BuildProfile::Net(), &transport, services.Window());
  window.FormCreate();
  window.show();
  QApplication::processEvents();

  std::printf("== a %lld MB plain text file loaded into the panes (median of %d runs) ==\n", megabytes, runs);
  struct Side {
    const char* label;
    QFileDialog* dialog;
    void (kestrin::Tf_main::*command)();
    kestrin::TSRichEdit* pane;
  };
  for (const Side& side : {Side{"send pane", window.OpenSendDialog(), &kestrin::Tf_main::N_loadsendClick,
                                window.RichEdit_Send},
                           Side{"receive log", window.OpenRecvDialog(), &kestrin::Tf_main::N_loadrecvClick,
                                window.RichEdit_Recv}}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      times.push_back(TimeLoad(side.dialog, dir.path(), name, [&] { (window.*side.command)(); }));
    }
    std::printf("%-12s %8.1f ms  %5d lines  peak memory so far %5ld MB\n", side.label, Median(times),
                side.pane->LineCount(), PeakRssMb());
  }
  std::printf("message boxes: %d\n", services.messages.shown);
  window.FormDestroy();
  return 0;
}
