// Services that would block or make noise in a test, injected into the window:
// the message box, the click sound and the launcher of other programs.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kestrin {

// The main window's message box: one OK button, or Yes/No for a question.
class MessageService {
 public:
  enum class Icon { Information, Warning, Error };
  virtual ~MessageService() = default;
  virtual void Show(Icon icon, const QString& text) = 0;
  // Returns true for Yes.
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

// Starts another program (calculator, text editor, help viewer) from an
// argument list, never through a shell.
class LauncherService {
 public:
  virtual ~LauncherService() = default;
  virtual bool Launch(const QString& program, const QStringList& arguments) = 0;
};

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
