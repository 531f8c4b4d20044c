// The send path: send options page, send command and send timer.
#include <QLineEdit>

#include "gui/tf_main.h"

namespace kestrin {
namespace {

// A whole number as the user may type it: optional sign, decimal digits,
// within the 32-bit range.
bool ParseWholeNumber(const QString& text, long long& value) {
  bool ok = false;
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() != text.size()) return false;
  value = t.toLongLong(&ok, 10);
  return ok && value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

void Tf_main::Edit_FrameNumChange(QLineEdit* sender) {
  long long value = 0;
  const bool whole = ParseWholeNumber(sender->text(), value);
  if (whole && value >= 1 && value <= 32767) return;
  if (!whole) messages_->Error(QStringLiteral("请输入正整数!"));
  else messages_->Warning(QStringLiteral("请输入正整数1-32767范围内!"));
  // Writing "1" runs the check again, which passes without a message.
  sender->setText(QStringLiteral("1"));
  sender->selectAll();
}

void Tf_main::BuildSendSetupPage(QWidget* /*page*/) {}

}  // namespace kestrin
