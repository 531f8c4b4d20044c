// Pane text <-> GBK bytes, through the one code-page module of the engine.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "engine/codepage.h"

namespace kestrin {

inline std::string ToGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

inline QString FromGbk(std::string_view bytes) {
  const std::string utf8 = GbkToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace kestrin

namespace kestrin {

// Bytes shown in a pane line: as FromGbk, with 0x00, LF and CR kept inside
// the line as stand-in characters that turn back into the same bytes.
inline QString FromRawBytes(std::string_view bytes) {
  const std::string utf8 = RawBytesToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace kestrin
