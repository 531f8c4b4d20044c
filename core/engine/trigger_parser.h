// Reads the two texts of a trigger row (the frame to recognise and the reply
// to send) into a trigger table row.
//
// Both texts are read by position: a text of L bytes holds (L + 1) / 3
// tokens, token k being the bytes at offsets 3k and 3k + 1; the byte after a
// token is never looked at, so any character separates two tokens, and a last
// single byte that does not complete a token is ignored. In a frame the
// tokens "??" (any one byte) and "**" (a run of one or more bytes) are
// wildcards, at most one per frame; a reply holds plain byte pairs only.
#pragma once

#include <string_view>

#include "engine/terminal_state.h"

namespace kestrin {

// Why a row was refused, in the order the checks run.
enum class TriggerParseError {
  None,
  Empty,                // a text is empty
  SingleCharacter,      // a text is one character
  TooLong,              // a text holds more than 255 tokens (767 bytes or more)
  SecondWildcard,       // the frame holds a second wildcard
  InvalidFrameToken,    // a frame token is neither a byte pair nor a wildcard
  InvalidReplyToken,    // a reply token is not a byte pair
};

// The message shown for a refused row (UTF-8); empty for None.
std::string_view TriggerParseMessage(TriggerParseError error);

// Parses frame and reply (bytes in the pane's code page) into a working copy
// of `slot` and stores it only when both texts parse: on success the slot's
// frame, wildcard positions and reply are replaced, on failure the slot is
// left exactly as it was. The slot's enabled flag is never touched. The
// frame byte at a wildcard's position keeps what the slot held there before.
TriggerParseError ParseTrigger(TriggerRow& slot, std::string_view frame, std::string_view reply);

}  // namespace kestrin
