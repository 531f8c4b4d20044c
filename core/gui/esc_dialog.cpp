#include "gui/esc_dialog.h"

#include <QApplication>
#include <QKeyEvent>

#include "gui/dialog_placement.h"

namespace kestrin {
namespace {
// The application has one Esc hook at a time: showing a dialog replaces it.
EscDialog* g_hookOwner = nullptr;
}  // namespace

EscDialog::EscDialog(std::function<void()> playClick, QWidget* parent)
    : QDialog(parent), playClick_(std::move(playClick)) {
  setModal(true);
  if (parent) OpenCentredOn(this, parent->window());
}

EscDialog::~EscDialog() { RemoveHook(); }

void EscDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (g_hookOwner == this) return;
  if (g_hookOwner) g_hookOwner->RemoveHook();
  qApp->installEventFilter(this);
  g_hookOwner = this;
}

void EscDialog::hideEvent(QHideEvent* event) {
  RemoveHook();
  QDialog::hideEvent(event);
}

void EscDialog::RemoveHook() {
  if (g_hookOwner != this) return;
  qApp->removeEventFilter(this);
  g_hookOwner = nullptr;
}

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
  reject();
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
