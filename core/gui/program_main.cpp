#include "gui/program_main.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include "engine/process_signals.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

// Watches the close events of the main window; once a close has gone
// through (the window is hidden afterwards), the program ends.
class CloseWatcher : public QObject {
 public:
  CloseWatcher(QWidget* window, std::function<void()> quit)
      : QObject(window), window_(window), quit_(std::move(quit)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) {
      // The close query runs after this filter; look once it is done.
      QTimer::singleShot(0, this, [this] {
        if (window_ && !window_->isVisible() && !done_) {
          done_ = true;
          quit_();
        }
      });
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> quit_;
  bool done_ = false;
};

// The requests to end that come from outside the window: SIGTERM, SIGHUP
// and SIGINT, read from the signals' pipe in an event loop.
class EndRequests : public QObject {
 public:
  explicit EndRequests(std::function<void()> end) : end_(std::move(end)) {
    const int fd = CatchEndSignals();
    if (fd >= 0) {
      auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
        const int signal = TakeEndSignal(fd);
        if (signal == 0 || signal_ != 0) return;
        signal_ = signal;
        // A second request during the shutdown ends the program at once.
        RestoreEndSignals();
        end_();
      });
    }
  }
  // The signal that ended the program, 0 when none did.
  int Signal() const { return signal_; }

 private:
  std::function<void()> end_;
  int signal_ = 0;
};

}  // namespace

void EndWithoutUser(Tf_main& window) {
  // No box opens any more, and every event loop ends: the main one and those
  // of the boxes and dialogs that are open, which return as if cancelled
  // (nothing stored, a question answered No). No loop runs again before the
  // program ends, so the shutdown that follows waits for no one.
  window.ShowNoMoreBoxes();
  QCoreApplication::exit(0);
}

void StoreForSession(Tf_main& window, const std::function<bool()>& allowBox) { window.StoreIniFile(allowBox); }

void QuitWhenClosed(QWidget* mainWindow, std::function<void()> quit) {
  mainWindow->installEventFilter(new CloseWatcher(mainWindow, std::move(quit)));
}

QTranslator* InstallQtChineseTexts(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport,
                const std::function<void(Tf_main&)>& started) {
  // A recording or the INI file at the file size limit, or a recording whose
  // reader has gone, fails and is reported; it does not end the program.
  CatchWriteFailureSignals();

  int result = 0;
  int endedBy = 0;
  {
    QApplication app(argc, argv);
    InstallQtChineseTexts(app);
    QApplication::setApplicationName(profile.title);
    // Ties the windows to the program's desktop entry (and its icon) in the
    // task switcher.
    QGuiApplication::setDesktopFileName(profile.desktopName);
    std::unique_ptr<Transport> transport = makeTransport ? makeTransport() : nullptr;

    // The main window first, then the dialogs in the program's order; all of
    // them live until the program ends.
    Tf_main window(profile, transport.get());
    // Ending by a signal runs the same shutdown as closing the window: the
    // INI file written, a recording closed.
    EndRequests requests([&window] { EndWithoutUser(window); });
    // The desktop session asks to save: the INI file is written now, and
    // the program runs on until the session ends it. A box only with the
    // session manager's leave, so that a logout never waits on one.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& m) {
      StoreForSession(window, [&m] { return m.allowsErrorInteraction(); });
    });
    window.FormCreate();
    for (const QString& form : profile.formOrder) window.CreateForm(form);
    window.showMaximized();
    // The program ends with its main window, even while a non-modal dialog
    // (the ASCII table) is still open.
    QuitWhenClosed(&window, [] { QCoreApplication::quit(); });
    if (started) started(window);
    // A signal read in an event loop of the start-up (a box) has already
    // ended that loop; the main loop is not started after it.
    if (requests.Signal() == 0) result = app.exec();
    window.FormDestroy();
    endedBy = requests.Signal();
  }
  // Whoever sent the signal sees the program ended by it, now that nothing
  // is lost.
  if (endedBy != 0) EndBySignal(endedBy);
  return result;
}

}  // namespace kestrin
