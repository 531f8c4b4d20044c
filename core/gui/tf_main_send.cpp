// The send path: send options page, send command and send timer.
#include "gui/tf_main.h"

namespace kestrin {

void Tf_main::BuildSendSetupPage(QWidget* /*page*/) {}

}  // namespace kestrin
