// A whole program, as the tests of start-up and of the ways a program ends
// run it: KestrinCast's profile and its UDP transport through ProgramMain,
// with a known send pane and setting, a recording that takes a block every
// millisecond, and the keyword dialog open with a box on top of it. It says
// on its standard output what it found at start-up and when it is ready.
// With the argument box-at-start it opens a box before its main loop runs
// and says that it is ready from inside that box. With session-save it
// passes a save request of the desktop session to the program, through the
// application's own session manager, once its main loop runs, and says
// whether a box is open after it.
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gui/program_main.h"
#include "gui/services.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"
#include "transport/udp/udp_transport.h"

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrin;
  UdpTransport* udp = nullptr;
  auto makeTransport = [&udp]() -> std::unique_ptr<Transport> {
    auto transport = std::make_unique<UdpTransport>();
    udp = transport.get();
    return transport;
  };
  if (argc > 1 && std::strcmp(argv[1], "box-at-start") == 0) {
    return ProgramMain(argc, argv, BuildProfile::Cast(), makeTransport, [](Tf_main& window) {
      window.RichEdit_Send->setPlainText(QStringLiteral("68 04 07 // kept\n01 02"));
      QTimer::singleShot(300, &window, [] {
        QWidget* modal = QApplication::activeModalWidget();
        Say(modal ? (QByteArray("READY ") + modal->metaObject()->className()).constData() : "READY without a box");
      });
      window.Messages().Warning(QStringLiteral("a box during start-up"));
    });
  }
  if (argc > 1 && std::strcmp(argv[1], "session-save") == 0) {
    return ProgramMain(argc, argv, BuildProfile::Cast(), makeTransport, [](Tf_main& window) {
      window.RichEdit_Send->setPlainText(QStringLiteral("68 04 07 // kept\n01 02"));
      QTimer::singleShot(0, &window, [] {
        auto* manager = qApp->findChild<QSessionManager*>();
        if (!manager) {
          Say("AFTER without a session manager");
          return;
        }
        // Says what is open a while after the request, also from inside a
        // box that the request may have opened.
        QTimer::singleShot(300, qApp, [] {
          QWidget* modal = QApplication::activeModalWidget();
          Say(modal ? (QByteArray("AFTER ") + modal->metaObject()->className()).constData() : "AFTER without a box");
        });
        emit qApp->commitDataRequest(*manager);
      });
    });
  }
  return ProgramMain(argc, argv, BuildProfile::Cast(), makeTransport, [&udp](Tf_main& window) {
    // A write into a pipe without a reader fails; it does not end the program.
    int fds[2];
    if (::pipe(fds) == 0) {
      ::close(fds[0]);
      if (::write(fds[1], "x", 1) < 0 && errno == EPIPE) Say("write: EPIPE");
      ::close(fds[1]);
    }
    // A program started from here, as the text editor is.
    ProcessLauncherService().Launch(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("grep '^SigIgn:' /proc/self/status | cut -f2 "
                                                                          "> started-program.tmp && mv started-program.tmp "
                                                                          "started-program.txt")});

    window.RichEdit_Send->setPlainText(QStringLiteral("68 04 07 // kept\n01 02"));
    if (udp) udp->UdpSendPort = QStringLiteral("4321");
    QString error;
    if (!window.StartRecording(QStringLiteral("rec.dat"), 30, &error)) Say(error.toLocal8Bit().constData());

    auto* feed = new QTimer(&window);
    QObject::connect(feed, &QTimer::timeout, &window, [&window] {
      static const std::uint8_t block[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      window.ProcessRecvData(block, sizeof block);
    });
    feed->start(1);
    // The keyword dialog, then a box above it, then the word that all is up.
    QTimer::singleShot(0, &window, [&window] { window.Act(QStringLiteral("N_keyWord"))->trigger(); });
    QTimer::singleShot(300, &window, [&window] { window.Messages().Warning(QStringLiteral("a box above the dialog")); });
    QTimer::singleShot(600, &window, [] {
      QWidget* modal = QApplication::activeModalWidget();
      Say(modal ? (QByteArray("READY ") + modal->metaObject()->className()).constData() : "READY without a box");
    });
  });
}
