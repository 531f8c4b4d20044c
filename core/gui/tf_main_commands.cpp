// Commands of the main window: the open and close actions.
#include "gui/tf_main.h"

namespace kestrin {

void Tf_main::BuildMenusAndToolBar() {}

void Tf_main::Action_closecom() {
  QAction* com = Act(QStringLiteral("N_actcom"));
  SetMenuImage(com, 0);
  state_.PortOpen = false;
  QAction* button = Act(QStringLiteral("B_com"));
  SetGlyph(button, QStringLiteral("IDB_GO"));
  button->setToolTip(profile_.openCaption);
  button->setText(profile_.openCaption);
  com->setText(profile_.openCaption);
  Act(QStringLiteral("B_setupcom"))->setEnabled(true);
  if (profile_.closeDisablesSend) SetSendCommandsEnabled(false);
  if (profile_.hasConnectedFlag) state_.Connected = false;
  if (transport_) transport_->Close();
}

}  // namespace kestrin
