// The check codes: page "添加校验" and the menu "发报添加校验".
#include "gui/tf_main.h"

namespace kestrin {

void Tf_main::BuildVerifyPage(QWidget* /*page*/) {}

}  // namespace kestrin
