// RTF documents of the send pane: a writer that stores the pane's text with
// its font, and a reader that takes any RTF document back into text.
//
// Text on both sides is GBK bytes with '\n' between lines, as the panes give
// and take it. The writer keeps every byte: GBK characters go out as \uN with
// their two GBK bytes as the fallback, bytes that form no character as \'xx,
// so a document read back gives the same text.
//
// The reader knows groups, control words and symbols, \'xx bytes in the code
// page of the document or of the current font, \uN characters with their
// fallback skipped by \ucN, the destinations that hold no text (font and
// colour tables, style sheet, information, pictures, \* groups...), \par,
// \line and the like as line breaks, \tab and \cell as TAB, and \bin data.
// Anything else it does not know is passed over, as RTF asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// The pane's text as an RTF document: "宋体" 9 points (the panes' 12 pixels).
std::string TextToRtf(std::string_view gbkText);

// True when the bytes begin as an RTF document does ("{\rtf").
bool LooksLikeRtf(std::string_view doc);

// The text of an RTF document, or nothing when it is not one or cannot be
// read as one: not beginning with "{\rtf", groups left open at the end or
// text after the closing brace, nesting deeper than kMaxRtfDepth, a control
// word longer than 32 letters or with a parameter beyond 32 bits, an escape
// cut off by the end, \bin data longer than what is left.
std::optional<std::string> RtfToText(std::string_view doc);

constexpr int kMaxRtfDepth = 512;

}  // namespace kestrin
