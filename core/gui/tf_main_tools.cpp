// The tools and the help of the main window: the desktop's calculator, the
// ASCII table window, the help viewer and the About page; and the program's
// icon on its windows.
#include <QIcon>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "gui/help_window.h"
#include "gui/tf_ascii.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

// The usual calculators of Linux desktops, each with the desktops (names as
// XDG_CURRENT_DESKTOP gives them) that bring it.
struct Calculator {
  const char* program;
  const char* desktops;
};
constexpr Calculator kCalculators[] = {
    {"gnome-calculator", "GNOME:Unity:Cinnamon:Budgie:Pantheon"},
    {"kcalc", "KDE"},
    {"mate-calc", "MATE"},
    {"galculator", "XFCE:LXDE"},
    {"qalculate-qt", "LXQt"},
    {"qalculate-gtk", ""},
    {"xcalc", ""},
};

}  // namespace

QString Tf_main::FindCalculator() {
  const QStringList desktops = QProcessEnvironment::systemEnvironment()
                                   .value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
  auto ofDesktop = [&desktops](const Calculator& c) {
    const QStringList own = QString::fromLatin1(c.desktops).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& d : desktops)
      if (own.contains(d, Qt::CaseInsensitive)) return true;
    return false;
  };
  for (bool desktopOwn : {true, false}) {
    for (const Calculator& c : kCalculators) {
      if (desktopOwn && !ofDesktop(c)) continue;
      const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
      if (!path.isEmpty()) return path;
    }
  }
  return {};
}

void Tf_main::ConnectToolCommands() {
  if (!profile_.desktopName.isEmpty()) setWindowIcon(QIcon(QStringLiteral(":/apps/%1.svg").arg(profile_.desktopName)));
  connect(Act(QStringLiteral("N_Calc")), &QAction::triggered, this, [this] { N_CalcClick(); });
  connect(Act(QStringLiteral("N_ASCII")), &QAction::triggered, this, [this] { N_ASCIIClick(); });
  connect(Act(QStringLiteral("N_HelpFile")), &QAction::triggered, this, [this] { N_HelpFileClick(); });
  connect(Act(QStringLiteral("N_About")), &QAction::triggered, this, [this] { N_AboutClick(); });
}

Tf_ascii* Tf_main::f_ascii() {
  if (!asciiForm_) asciiForm_ = new Tf_ascii(profile_, this);
  return asciiForm_;
}

HelpWindow* Tf_main::f_help() {
  if (!helpWindow_) helpWindow_ = new HelpWindow(this);
  return helpWindow_;
}

void Tf_main::N_CalcClick() {
  PlayClick();
  // Started with an empty argument list, never through a shell; nothing is
  // shown when no calculator is installed or it does not start.
  const QString calculator = FindCalculator();
  if (!calculator.isEmpty()) launcher_->Launch(calculator, {});
}

void Tf_main::N_ASCIIClick() {
  PlayClick();
  f_ascii()->ShowInFront();
}

void Tf_main::N_HelpFileClick() {
  PlayClick();
  f_help()->DisplayTopic(HelpWindow::kHelpFile);
}

void Tf_main::N_AboutClick() {
  // The contact section of the help; no click.
  f_help()->DisplayTopic(
      QStringLiteral("%1::/%2#%3").arg(HelpWindow::kHelpFile, HelpWindow::kStartPage, HelpWindow::kContactAnchor));
}

}  // namespace kestrin
