/*
 * Shared setup for the settings dialogs: the Esc click goes to the host's click, and the controls
 * are refilled only on showings the program makes.
 */
#include "gui/transport_settings_dialog.h"

#include <QLineEdit>
#include <QShowEvent>

#include "gui/services.h"
#include "gui/transport_seam.h"

namespace kestrin {

TransportSettingsDialog::TransportSettingsDialog(TransportHost& host, const QString& title, QWidget* parent)
    : EscDialog([&host] { host.PlayClick(); }, parent), host_(host) {
  setObjectName(QStringLiteral("F_csn"));
  setWindowTitle(title);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TransportSettingsDialog::showEvent(QShowEvent* event) {
  EscDialog::showEvent(event);  // the Esc hook
  // A spontaneous show comes from the window system, such as restoring a minimised dialog;
  // refilling then would overwrite what the user has edited.
  if (event->spontaneous()) return;
  FormShow();
  FormActivate();
}

void TransportSettingsDialog::Button_CancelClick() {
  host_.PlayClick();
  reject();
}

void TransportSettingsDialog::CheckPortEdit(QLineEdit* edit, bool isPort, const QString& message,
                                            const QString& fallback) {
  // A valid port leaves the edit as typed.
  if (isPort) return;
  // No further box for a dialog that the user has already closed with Esc.
  if (!ClosingAfterShow()) host_.Messages().Error(message);
  edit->setText(fallback);
  edit->selectAll();
}

}  // namespace kestrin
