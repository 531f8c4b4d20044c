#include "gui/esc_dialog.h"

#include <QApplication>
#include <QKeyEvent>

#include "gui/dialog_placement.h"

namespace kestrin {
namespace {
QObject* g_hookOwner = nullptr;
}  // namespace

namespace AppEscHook {

void Install(QObject* hook) {
  if (g_hookOwner == hook) return;
  if (g_hookOwner) qApp->removeEventFilter(g_hookOwner);
  qApp->installEventFilter(hook);
  g_hookOwner = hook;
}

void Remove(QObject* hook) {
  if (g_hookOwner != hook) return;
  qApp->removeEventFilter(hook);
  g_hookOwner = nullptr;
}

QObject* Current() { return g_hookOwner; }

}  // namespace AppEscHook

EscDialog::EscDialog(std::function<void()> playClick, QWidget* parent)
    : QDialog(parent), playClick_(std::move(playClick)) {
  setModal(true);
  if (parent) OpenCentredOn(this, parent->window());
}

EscDialog::~EscDialog() { RemoveHook(); }

bool EscDialog::event(QEvent* event) {
  if (event->type() != QEvent::Show) return QDialog::event(event);
  // A box raised while the dialog is being shown runs its own loop, in which
  // the window system may show the dialog again: only the outermost show
  // event ends the showing.
  ++showEventDepth_;
  const bool handled = QDialog::event(event);
  --showEventDepth_;
  if (showEventDepth_ == 0 && closeAfterShow_) {
    closeAfterShow_ = false;
    // exec() starts the dialog's loop only once the show is done: closing
    // now would leave that loop running for a hidden dialog, holding the
    // whole program. The call is delivered by that loop.
    QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
  }
  return handled;
}

void EscDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing a dialog replaces whichever Esc hook was installed.
  AppEscHook::Install(this);
}

void EscDialog::hideEvent(QHideEvent* event) {
  RemoveHook();
  QDialog::hideEvent(event);
}

void EscDialog::RemoveHook() { AppEscHook::Remove(this); }

bool EscDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses sent to widgets count once (a key press travels through
  // the widget and, unhandled, its parents: react to the first delivery).
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && g_hookOwner == this && isVisible()) {
      CloseOnEscape();
      return false;  // the key press is dispatched as usual afterwards
    }
  }
  return QDialog::eventFilter(watched, event);
}

void EscDialog::CloseOnEscape() {
  // Esc on a box that the dialog raised as it was being shown.
  if (showEventDepth_ > 0) closeAfterShow_ = true;
  else reject();
  if (playClick_) playClick_();
}

void EscDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // handled by the hook
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kestrin
