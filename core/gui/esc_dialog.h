// Base of the modal dialogs (keyword, filter, trigger, auto-save, transport
// settings). While a dialog shows, its Esc hook watches every key press of
// the application: Esc closes the dialog as cancel would (nothing stored) and
// then plays the click. The title bar's close box closes without the click.
// The hook ends when the dialog hides, so a later Esc elsewhere does nothing.
// A dialog with a parent opens centred on the parent's window every time
// (dialog_placement.h); a dialog with another rule sets it in its constructor.
#pragma once

#include <QDialog>
#include <functional>

namespace kestrin {

// The application's single Esc hook: an event filter on the application
// object. Installing one replaces whichever was installed before; removing
// one only acts while it is the installed hook.
namespace AppEscHook {
void Install(QObject* hook);
void Remove(QObject* hook);
QObject* Current();
}  // namespace AppEscHook

class EscDialog : public QDialog {
  Q_OBJECT
 public:
  // playClick is called after an Esc closed the dialog.
  explicit EscDialog(std::function<void()> playClick, QWidget* parent = nullptr);
  ~EscDialog() override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The Esc hook: closes the dialog with modal result Cancel, then clicks.
  void CloseOnEscape();
  // QDialog's own Esc handling is replaced by the hook.
  void keyPressEvent(QKeyEvent* event) override;
  // An Esc came while the dialog was being shown: it closes as soon as it is.
  bool ClosingAfterShow() const { return closeAfterShow_; }

 private:
  void RemoveHook();
  std::function<void()> playClick_;
  // How many show events the dialog is handling, one inside the other (a
  // show event may refill controls and raise a box, during which another
  // show event can come); an Esc meanwhile closes the dialog once it is
  // shown.
  int showEventDepth_ = 0;
  bool closeAfterShow_ = false;
};

}  // namespace kestrin
