#include "gui/program_main.h"

#include <QApplication>
#include <QWindow>

#include "gui/tf_main.h"

namespace kestrin {

int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(profile.title);
  std::unique_ptr<Transport> transport = makeTransport ? makeTransport() : nullptr;

  // The main window first, then the dialogs in the program's order; all of
  // them live until the program ends.
  Tf_main window(profile, transport.get());
  window.FormCreate();
  for (const QString& form : profile.formOrder) window.CreateForm(form);
  window.showMaximized();
  // The program ends with its main window, even while a non-modal dialog
  // (the ASCII table) is still open.
  QObject::connect(window.windowHandle(), &QWindow::visibleChanged, &app, [](bool visible) {
    if (!visible) QCoreApplication::quit();
  });
  const int result = app.exec();
  window.FormDestroy();
  return result;
}

}  // namespace kestrin
