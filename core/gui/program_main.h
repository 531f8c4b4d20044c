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

class Tf_main;

// Runs a whole program with its profile and its transport (may be null).
// SIGTERM, SIGHUP and SIGINT run the shutdown of a closed main window, also
// when they come before the event loop (in a box of start-up); after it the
// program ends by that signal. The desktop session's request to save runs
// StoreForSession. started, when given, runs once the window is up, before
// the event loop.
int ProgramMain(int argc, char** argv, const BuildProfile& profile,
                const std::function<std::unique_ptr<Transport>()>& makeTransport,
                const std::function<void(Tf_main&)>& started = {});

// Ends the program without its user: no box opens any more, the open boxes
// and dialogs return as if cancelled and the event loop ends, so that the
// shutdown after it runs at once.
void EndWithoutUser(Tf_main& window);

// The desktop session's request to save (a session saved by hand, or a
// logout that may still be cancelled): the INI file is written as at
// shutdown and the program runs on. Its end comes later, by SIGTERM or with
// the display. A refused write opens the "Unable to write to" box only when
// allowBox (the session manager's leave to show an error), asked only then,
// grants it; else the reason goes to the standard error output, and the
// shutdown's write tries again.
void StoreForSession(Tf_main& window, const std::function<bool()>& allowBox);

// Qt's own texts (file dialogs, standard buttons) in Simplified Chinese, as
// the rest of the program, whatever the user's locale. Returns the installed
// translator (owned by app), null when the translations are not installed.
QTranslator* InstallQtChineseTexts(QCoreApplication& app);

// Calls quit once the main window has been closed (its close query let the
// close proceed). Hiding the window for any other reason, such as re-creating
// it to keep it on top, and a non-modal dialog still open, do not count.
void QuitWhenClosed(QWidget* mainWindow, std::function<void()> quit);

}  // namespace kestrin
