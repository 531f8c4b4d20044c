// The main block of a program: application title, the forms, the loop.
#pragma once

#include <functional>
#include <memory>

#include "gui/build_profile.h"
#include "gui/transport_seam.h"

class QCoreApplication;
class QTranslator;
class QWidget;

namespace kestrin {

// Runs a whole program with its profile and its transport (may be null).
int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport);

// Qt's own texts (file dialogs, standard buttons) in Simplified Chinese, as
// the rest of the program, whatever the user's locale. Returns the installed
// translator (owned by app), null when the translations are not installed.
QTranslator* InstallQtChineseTexts(QCoreApplication& app);

// Calls quit once the main window has been closed (its close query let the
// close proceed). Hiding the window for any other reason, such as re-creating
// it to keep it on top, and a non-modal dialog still open, do not count.
void QuitWhenClosed(QWidget* mainWindow, std::function<void()> quit);

}  // namespace kestrin
