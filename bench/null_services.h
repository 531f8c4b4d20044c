// Services for the harnesses that neither open dialogs nor make a sound; a
// message box or a question is printed on stderr.
#pragma once

#include <cstdio>
#include <optional>

#include "gui/services.h"
#include "gui/tf_main.h"

struct NullMessages : kestrin::MessageService {
  int shown = 0;
  void Show(Icon, const QString& text) override {
    ++shown;
    std::fprintf(stderr, "message box: %s\n", qPrintable(text));
  }
  bool AskYesNo(const QString& text) override {
    ++shown;
    std::fprintf(stderr, "question: %s\n", qPrintable(text));
    return false;
  }
};
struct NullClick : kestrin::ClickService {
  int clicks = 0;
  void PlayClick() override { ++clicks; }
};
struct NullLauncher : kestrin::LauncherService {
  bool Launch(const QString&, const QStringList&) override { return false; }
  std::optional<kestrin::LaunchCommand> TextEditorFor(const QString&) override { return std::nullopt; }
};

// The three, for a window.
struct NullServices {
  NullMessages messages;
  NullClick click;
  NullLauncher launcher;
  kestrin::WindowServices Window() { return {&messages, &click, &launcher}; }
};
