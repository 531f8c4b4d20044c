// The keyword dialog's OK command, row by row, at table level.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/terminal_state.h"

namespace kestrin {

// What one row of the dialog shows when OK is pressed.
struct KeywordInput {
  bool ticked = false;
  std::string text;  // keyword edit, bytes in the pane's code page
  Rgb color = 0;     // colour selected in the row's colour box
  bool pauseRecv = false;
};

// How the command ended.
enum class KeywordOkEnd {
  AllRows,        // every row processed: update glyph and image, close, click
  SingleChar,     // a one-character text: close silently, nothing more
  FormatError,    // "关键字存在格式错误,请修改!", stay open
  TooLong,        // "关键字长度超过32,请修改!", stay open
};

struct KeywordOkResult {
  KeywordOkEnd end = KeywordOkEnd::AllRows;
  int row = -1;  // index of the row that ended the command early, else -1
};

constexpr int kMaxKeywordBytes = 32;

// Stores rows 0, 1, 2 in order into `table`. An unticked row or an empty text
// switches its row off (its other fields keep their values). A row that ends
// the command early, and the rows after it, keep what they held; the rows
// before it stay stored. Each row is written completely in one step.
KeywordOkResult ApplyKeywordRows(const std::array<KeywordInput, 3>& rows, std::array<KeywordRow, 3>& table);

bool AnyKeywordEnabled(const std::array<KeywordRow, 3>& table);

// The warning text of an early end (UTF-8); empty when there is none.
std::string_view KeywordOkMessage(KeywordOkEnd end);

}  // namespace kestrin
