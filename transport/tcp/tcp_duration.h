// The duration of a connection as the disconnect line shows it.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrin {

// hh:mm:ss of two digits each, whole seconds; whole days are dropped, so the
// hours run from 00 to 23. A negative duration (the clock went back) is 0.
inline QString DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  seconds %= 86400;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace kestrin
