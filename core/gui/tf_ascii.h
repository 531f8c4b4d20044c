// The ASCII table window: a read-only memo with the 129 table lines, shown
// non-modal and hidden when closed, for the whole run. Where the program's
// profile asks for it, showing the window installs its Esc hook, which closes
// the window on an Esc pressed anywhere in the program until another window
// (a modal dialog) installs its own hook.
#pragma once

#include <QMargins>
#include <QWidget>

class QPlainTextEdit;

namespace kestrin {

struct BuildProfile;

class Tf_ascii : public QWidget {
  Q_OBJECT
 public:
  // Outer size and screen position of the window.
  static constexpr int kOuterWidth = 271;
  static constexpr int kOuterHeight = 396;
  static constexpr int kLeft = 306;
  static constexpr int kTop = 205;

  Tf_ascii(const BuildProfile& profile, QWidget* owner);
  ~Tf_ascii() override;

  // Makes the window visible and brings it to the front.
  void ShowInFront();

  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void CloseOnEscape();
  void PlaceOnScreen();
  bool closeOnEscape_;
  bool placed_ = false;
  QMargins frame_;
};

}  // namespace kestrin
