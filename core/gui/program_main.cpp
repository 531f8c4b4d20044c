#include "gui/program_main.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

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

}  // namespace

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
                const std::function<std::unique_ptr<Transport>()>& makeTransport) {
  // A recording or the INI file at the file size limit fails and is
  // reported; it does not end the program.
  IgnoreFileSizeSignal();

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
  window.FormCreate();
  for (const QString& form : profile.formOrder) window.CreateForm(form);
  window.showMaximized();
  // The program ends with its main window, even while a non-modal dialog
  // (the ASCII table) is still open.
  QuitWhenClosed(&window, [] { QCoreApplication::quit(); });
  const int result = app.exec();
  window.FormDestroy();
  return result;
}

}  // namespace kestrin
