// Services that would block or make noise in a test, injected into the window:
// the message box, the click sound and the launcher of other programs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kestrin {

// The main window's message box: one OK button, or Yes/No for a question.
class MessageService {
 public:
  // None: a plain box without an icon.
  enum class Icon { Information, Warning, Error, None };
  virtual ~MessageService() = default;
  virtual void Show(Icon icon, const QString& text) = 0;
  // A Yes/No question in the warning box; returns true for Yes.
  virtual bool AskYesNo(const QString& text) = 0;

  void Warning(const QString& text) { Show(Icon::Warning, text); }
  void Error(const QString& text) { Show(Icon::Error, text); }
  void Information(const QString& text) { Show(Icon::Information, text); }
};

// The click that nearly every user command plays first; never blocks.
class ClickService {
 public:
  virtual ~ClickService() = default;
  virtual void PlayClick() = 0;
};

// A program to start and its arguments.
struct LaunchCommand {
  QString program;
  QStringList arguments;
};

// Starts another program (calculator, text editor, help viewer) from an
// argument list, never through a shell.
class LauncherService {
 public:
  virtual ~LauncherService() = default;
  virtual bool Launch(const QString& program, const QStringList& arguments) = 0;
  // How to open a file in the desktop's text editor; nothing when there is
  // none. By default looked up on this machine (FindTextEditor).
  virtual std::optional<LaunchCommand> TextEditorFor(const QString& file);
};

// Where the desktop's text editor is looked up.
struct DesktopLookup {
  // The desktop file id of the default application for text/plain
  // ("org.gnome.gedit.desktop"), empty when none is set.
  std::function<QString()> defaultTextApp;
  // The XDG data folders, the most important first; entries are in their
  // "applications" subfolder.
  QStringList dataDirs;
  // Full path of an executable on PATH (or checked as given), empty if none.
  std::function<QString(const QString&)> findExecutable;
  // This machine: `xdg-mime query default text/plain`, the XDG data dirs, PATH.
  static DesktopLookup FromEnvironment();
};

// The command that opens `file` (a full path) in the desktop's text editor:
// the default application for plain text, from the Exec line of its desktop
// entry with the field codes replaced; else the first of a few usual editors
// found on PATH; else nothing.
std::optional<LaunchCommand> FindTextEditor(const QString& file, const DesktopLookup& lookup);

// The real services.
// The box belongs to the modal dialog that is open when it is asked for (so
// it stands above the dialog and takes the keys), else to `window`. It is at
// least as wide as its caption needs in a title bar.
class QtMessageService : public MessageService {
 public:
  explicit QtMessageService(QWidget* window) : window_(window) {}
  void Show(Icon icon, const QString& text) override;
  bool AskYesNo(const QString& text) override;

 private:
  QWidget* window_;
};

class SoundClickService : public ClickService {
 public:
  SoundClickService();
  ~SoundClickService() override;
  void PlayClick() override;

 private:
  class Impl;
  Impl* impl_;
};

class ProcessLauncherService : public LauncherService {
 public:
  bool Launch(const QString& program, const QStringList& arguments) override;
};

}  // namespace kestrin
