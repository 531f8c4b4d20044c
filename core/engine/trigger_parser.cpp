/*
 * Turns a trigger row's frame and reply texts into byte arrays, wildcard positions and lengths,
 * reading tokens by position through HexDigitValue and HexTokenCount, and maps each refusal to the
 * message shown to the user. Parsing fills a copy of the row and commits it in one assignment at
 * the end.
 */
#include "engine/trigger_parser.h"

#include <cstddef>

#include "engine/send_text.h"

namespace kestrin {
namespace {

// Keeps both lengths within the row's uint8_t length fields and 255-byte arrays.
constexpr std::size_t kMaxTokens = 255;

// The value of token k (0-based), or -1 when it is not a byte pair.
int TokenValue(std::string_view text, std::size_t k) {
  const int hi = HexDigitValue(text[3 * k]);
  const int lo = HexDigitValue(text[3 * k + 1]);
  return hi < 0 || lo < 0 ? -1 : (hi << 4) | lo;
}

bool TokenIs(std::string_view text, std::size_t k, char c) {
  return text[3 * k] == c && text[3 * k + 1] == c;
}

}  // namespace

std::string_view TriggerParseMessage(TriggerParseError error) {
  switch (error) {
    case TriggerParseError::None: return {};
    case TriggerParseError::Empty: return "不能为空串";
    case TriggerParseError::SingleCharacter: return "不能单字节表示16进制，如\"1\"应表示为\"01\"";
    case TriggerParseError::TooLong: return "报文超长，不得超过255个字节";
    case TriggerParseError::SecondWildcard: return "触发报文通配符不能大于两个,请修改!";
    case TriggerParseError::InvalidFrameToken: return "触发报文存在无效字符，请修改";
    case TriggerParseError::InvalidReplyToken: return "发送报文存在无效字符，请修改";
  }
  return {};
}

TriggerParseError ParseTrigger(TriggerRow& slot, std::string_view frame, std::string_view reply) {
  // After these size checks each text has at least two bytes, so it holds at least one token, and
  // every read at 3k + 1 stays inside the text.
  if (frame.empty() || reply.empty()) return TriggerParseError::Empty;
  if (frame.size() == 1 || reply.size() == 1) return TriggerParseError::SingleCharacter;
  if (HexTokenCount(frame) > kMaxTokens || HexTokenCount(reply) > kMaxTokens) return TriggerParseError::TooLong;

  TriggerRow work = slot;
  // Cleared so that the single-wildcard test sees only wildcards of the new frame.
  work.anyBytePos = 0;
  work.anyRunPos = 0;

  const std::size_t nF = HexTokenCount(frame);
  for (std::size_t k = 0; k < nF; ++k) {
    const bool anyByte = TokenIs(frame, k, '?');
    const bool anyRun = TokenIs(frame, k, '*');
    if (anyByte || anyRun) {
      if (work.anyBytePos != 0 || work.anyRunPos != 0) return TriggerParseError::SecondWildcard;
      (anyByte ? work.anyBytePos : work.anyRunPos) = static_cast<std::uint8_t>(k + 1);
      continue;
    }
    const int value = TokenValue(frame, k);
    if (value < 0) return TriggerParseError::InvalidFrameToken;
    work.frame[k] = static_cast<std::uint8_t>(value);
  }

  const std::size_t nR = HexTokenCount(reply);
  for (std::size_t k = 0; k < nR; ++k) {
    const int value = TokenValue(reply, k);
    if (value < 0) return TriggerParseError::InvalidReplyToken;
    work.reply[k] = static_cast<std::uint8_t>(value);
  }

  // Set only after both loops succeed; bytes past the new lengths keep the slot's earlier values.
  work.frameLength = static_cast<std::uint8_t>(nF);
  work.replyLength = static_cast<std::uint8_t>(nR);
  slot = work;
  return TriggerParseError::None;
}

}  // namespace kestrin
