#include "gui/program_main.h"

#include <QApplication>

#include "gui/tf_main.h"

namespace kestrin {

int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(profile.title);
  QApplication::setApplicationDisplayName(profile.title);
  std::unique_ptr<Transport> transport = makeTransport ? makeTransport() : nullptr;
  Tf_main window(profile, transport.get());
  window.Action_closecom();
  window.showMaximized();
  return app.exec();
}

}  // namespace kestrin
