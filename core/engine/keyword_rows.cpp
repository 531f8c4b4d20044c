/*
 * Stores the keyword dialog's three rows into the keyword table in order, stopping at the first
 * row whose hex text is refused. On an early stop it reports which row ended the command and why.
 * Two helpers go with it: one tells whether any stored row is on, the other gives the warning text
 * for an early end.
 */
#include "engine/keyword_rows.h"

#include <algorithm>
#include <vector>

#include "engine/send_text.h"

namespace kestrin {

// Each row is checked before anything is written to it, so a refused row leaves its table entry as
// it was, while earlier rows stay stored.
KeywordOkResult ApplyKeywordRows(const std::array<KeywordInput, 3>& rows, std::array<KeywordRow, 3>& table) {
  for (int k = 0; k < 3; ++k) {
    const KeywordInput& in = rows[static_cast<std::size_t>(k)];
    KeywordRow& row = table[static_cast<std::size_t>(k)];
    if (!in.ticked || in.text.empty()) {
      row.enabled = false;
      continue;
    }
    // The text is checked whole: a "//" is no comment here.
    const HexCheck check = CheckHexText(in.text);
    switch (check.kind) {
      case HexCheck::Kind::NoCompleteByte: return {KeywordOkEnd::SingleChar, k};
      case HexCheck::Kind::FormatError: return {KeywordOkEnd::FormatError, k};
      case HexCheck::Kind::TooLong: return {KeywordOkEnd::TooLong, k};
      case HexCheck::Kind::Count: break;
    }
    // This second limit still refuses a text that parses cleanly but holds more than 32 bytes, for
    // example 33.
    if (check.count > kMaxKeywordBytes) return {KeywordOkEnd::TooLong, k};

    KeywordRow stored = row;  // the bytes after the n-th keep their values
    const std::vector<std::uint8_t> bytes = HexBodyBytes(in.text);
    stored.enabled = true;
    stored.length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), stored.bytes.begin());
    stored.color = in.color;
    stored.pauseRecv = in.pauseRecv;
    row = stored;
  }
  return {};
}

bool AnyKeywordEnabled(const std::array<KeywordRow, 3>& table) {
  return std::any_of(table.begin(), table.end(), [](const KeywordRow& r) { return r.enabled; });
}

std::string_view KeywordOkMessage(KeywordOkEnd end) {
  switch (end) {
    case KeywordOkEnd::FormatError: return "关键字存在格式错误,请修改!";
    case KeywordOkEnd::TooLong: return "关键字长度超过32,请修改!";
    // AllRows and SingleChar have no warning, so they get an empty view.
    default: return {};
  }
}

}  // namespace kestrin
