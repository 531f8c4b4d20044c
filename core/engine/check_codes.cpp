/*
 * Appends check codes to a line of hexadecimal byte text. Each Add function parses the line once
 * into its complete bytes and its trailing comment, and refuses it with a status when the text or
 * the length does not fit. Otherwise it rebuilds the line with sum, XOR, CRC or frame bytes
 * inserted and the comment kept at the end. AddCheckCode picks the function by kind. The DNP CRC
 * reads a global table that AddDnpFrame builds on first use.
 */
#include "engine/check_codes.h"

#include <algorithm>
#include <vector>

#include "engine/send_text.h"

namespace kestrin {

const std::array<std::uint8_t, 256> CdtCrcTable = {
    0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15, 0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D,
    0x70, 0x77, 0x7E, 0x79, 0x6C, 0x6B, 0x62, 0x65, 0x48, 0x4F, 0x46, 0x41, 0x54, 0x53, 0x5A, 0x5D,
    0xE0, 0xE7, 0xEE, 0xE9, 0xFC, 0xFB, 0xF2, 0xF5, 0xD8, 0xDF, 0xD6, 0xD1, 0xC4, 0xC3, 0xCA, 0xCD,
    0x90, 0x97, 0x9E, 0x99, 0x8C, 0x8B, 0x82, 0x85, 0xA8, 0xAF, 0xA6, 0xA1, 0xB4, 0xB3, 0xBA, 0xBD,
    0xC7, 0xC0, 0xC9, 0xCE, 0xDB, 0xDC, 0xD5, 0xD2, 0xFF, 0xF8, 0xF1, 0xF6, 0xE3, 0xE4, 0xED, 0xEA,
    0xB7, 0xB0, 0xB9, 0xBE, 0xAB, 0xAC, 0xA5, 0xA2, 0x8F, 0x88, 0x81, 0x86, 0x93, 0x94, 0x9D, 0x9A,
    0x27, 0x20, 0x29, 0x2E, 0x3B, 0x3C, 0x35, 0x32, 0x1F, 0x18, 0x11, 0x16, 0x03, 0x04, 0x0D, 0x0A,
    0x57, 0x50, 0x59, 0x5E, 0x4B, 0x4C, 0x45, 0x42, 0x6F, 0x68, 0x61, 0x66, 0x73, 0x74, 0x7D, 0x7A,
    0x89, 0x8E, 0x87, 0x80, 0x95, 0x92, 0x9B, 0x9C, 0xB1, 0xB6, 0xBF, 0xB8, 0xAD, 0xAA, 0xA3, 0xA4,
    0xF9, 0xFE, 0xF7, 0xF0, 0xE5, 0xE2, 0xEB, 0xEC, 0xC1, 0xC6, 0xCF, 0xC8, 0xDD, 0xDA, 0xD3, 0xD4,
    0x69, 0x6E, 0x67, 0x60, 0x75, 0x72, 0x7B, 0x7C, 0x51, 0x56, 0x5F, 0x58, 0x4D, 0x4A, 0x43, 0x44,
    0x19, 0x1E, 0x17, 0x10, 0x05, 0x02, 0x0B, 0x0C, 0x21, 0x26, 0x2F, 0x28, 0x3D, 0x3A, 0x33, 0x34,
    0x4E, 0x49, 0x40, 0x47, 0x52, 0x55, 0x5C, 0x5B, 0x76, 0x71, 0x78, 0x7F, 0x6A, 0x6D, 0x64, 0x63,
    0x3E, 0x39, 0x30, 0x37, 0x22, 0x25, 0x2C, 0x2B, 0x06, 0x01, 0x08, 0x0F, 0x1A, 0x1D, 0x14, 0x13,
    0xAE, 0xA9, 0xA0, 0xA7, 0xB2, 0xB5, 0xBC, 0xBB, 0x96, 0x91, 0x98, 0x9F, 0x8A, 0x8D, 0x84, 0x83,
    0xDE, 0xD9, 0xD0, 0xD7, 0xC2, 0xC5, 0xCC, 0xCB, 0xE6, 0xE1, 0xE8, 0xEF, 0xFA, 0xFD, 0xF4, 0xF3,
};

// Filled only by BuildDnpCrcTable and all zero until then, so UpdateDnpCrc needs it built first;
// AddDnpFrame checks this through DnpCrcTableBuilt.
std::array<std::uint16_t, 256> DnpCrcTable{};

namespace {

constexpr std::uint16_t kDnpPolynomial = 0x3D65;
bool dnpTableBuilt = false;

void AppendHex(std::string& out, std::uint8_t byte) { out.append(HexPair(byte), 2); }

// Bytes as upper-case pairs joined by single blanks, appended to out.
void AppendHexBytes(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  if (!out.empty() && out.back() != ' ') out.push_back(' ');
  out += BytesToHexText(std::span<const std::uint8_t>(bytes, count));
}

// The caret line taken apart: body S (cut to its complete tokens), comment T,
// and the byte values of S.
struct ParsedLine {
  CheckCodeResult::Status status = CheckCodeResult::Status::Done;
  std::string_view body;     // S without the remainder the grammar ignores
  std::string_view comment;  // T
  std::vector<std::uint8_t> bytes;
};

ParsedLine Parse(std::string_view line) {
  ParsedLine p;
  const std::string_view s = StripLineComment(line);
  // The comment is everything after the stripped part, so appending it to the rebuilt body brings
  // back the line's tail unchanged.
  p.comment = line.substr(s.size());
  const HexCheck check = CheckHexText(s);
  switch (check.kind) {
    case HexCheck::Kind::NoCompleteByte: p.status = CheckCodeResult::Status::NoCompleteByte; return p;
    case HexCheck::Kind::TooLong: p.status = CheckCodeResult::Status::TooLong; return p;
    case HexCheck::Kind::FormatError: p.status = CheckCodeResult::Status::FormatError; return p;
    case HexCheck::Kind::Count: break;
  }
  // n tokens take 3n - 1 characters; a trailing blank or a last partial
  // token behind them is dropped so the joined line stays valid.
  p.body = s.substr(0, static_cast<std::size_t>(3 * check.count - 1));
  // For "01 02 0" with two complete tokens, the body is the first 5 characters, "01 02", and bytes
  // becomes {0x01, 0x02}.
  p.bytes = HexBodyBytes(p.body);
  return p;
}

CheckCodeResult Refuse(CheckCodeResult::Status status) { return {status, {}}; }

CheckCodeResult Done(std::string line) { return {CheckCodeResult::Status::Done, std::move(line)}; }

// Sum modulo 256: 01 02 FF totals 0x102 and gives 0x02.
std::uint8_t ByteSum(const std::vector<std::uint8_t>& bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// S, then each code as " HH", then T.
CheckCodeResult AppendCodes(const ParsedLine& p, std::initializer_list<std::uint8_t> codes) {
  std::string out(p.body);
  for (std::uint8_t code : codes) {
    out.push_back(' ');
    AppendHex(out, code);
  }
  out.append(p.comment);
  return Done(std::move(out));
}

}  // namespace

CheckCodeResult AddSumCode(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  return AppendCodes(p, {ByteSum(p.bytes)});
}

CheckCodeResult AddIec101Frame(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  // The count is written into the single-octet length fields, so it must stay within the limit;
  // body "53 01" becomes "68 02 02 68 53 01 54 16", where 54 is the byte sum.
  if (p.bytes.size() > static_cast<std::size_t>(kIec101MaxUserData)) {
    return Refuse(CheckCodeResult::Status::Iec101TooLong);
  }
  const auto n = static_cast<std::uint8_t>(p.bytes.size());
  std::string out = "68 ";
  AppendHex(out, n);
  out.push_back(' ');
  AppendHex(out, n);
  out += " 68 ";
  out.append(p.body);
  out.push_back(' ');
  AppendHex(out, ByteSum(p.bytes));
  out += " 16";
  out.append(p.comment);
  return Done(std::move(out));
}

CheckCodeResult AddCdtCodes(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  // CDT works on 5-byte words, so a byte count that is not a multiple of 5 is refused rather than
  // padded.
  if (p.bytes.size() % 5 != 0) return Refuse(CheckCodeResult::Status::CdtNotWhole);
  const std::size_t words = p.bytes.size() / 5;
  // Each word grows to 6 bytes with its check byte, and the whole output must stay within the line
  // limit; 3 words give 18 bytes.
  if (static_cast<std::int64_t>(words * 6) > kMaxCheckedLineBytes) {
    return Refuse(CheckCodeResult::Status::CdtTooLong);
  }
  std::string out;
  out.reserve(words * 18 + p.comment.size());
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint8_t* word = p.bytes.data() + 5 * w;
    // The line is rebuilt from the parsed bytes, not from the body text, with one check byte after
    // every word.
    AppendHexBytes(out, word, 5);
    const std::uint8_t check = CdtCheckByte(word);
    AppendHexBytes(out, &check, 1);
  }
  out.append(p.comment);
  return Done(std::move(out));
}

CheckCodeResult AddModbusCrc(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  // The CRC goes low byte first: "01 03 00 00 00 01" gets "84 0A" appended.
  const std::uint16_t crc = ModbusCrc(p.bytes);
  return AppendCodes(p, {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)});
}

CheckCodeResult AddDnpFrame(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  const std::size_t n = p.bytes.size();
  // The first five bytes fill the header fields, so fewer cannot form a frame.
  if (n < 5) return Refuse(CheckCodeResult::Status::DnpTooShort);
  if (!DnpCrcTableBuilt()) BuildDnpCrcTable();

  std::string out;
  out.reserve((10 + n + 2 * (n / 16 + 1)) * 3 + p.comment.size());
  // Header: start octets, length, control, destination, source, CRC.
  std::array<std::uint8_t, 10> header{0x05, 0x64, static_cast<std::uint8_t>(n & 0xFF),
                                      p.bytes[0], p.bytes[1], p.bytes[2], p.bytes[3], p.bytes[4]};
  DnpCrcBytes(header.data(), 8, header.data() + 8);
  AppendHexBytes(out, header.data(), header.size());
  // User data in blocks of 16, each followed by its own CRC.
  std::array<std::uint8_t, 18> block{};
  // Blocks start after the five header bytes: n = 22 gives one block of 16, n = 23 gives blocks of
  // 16 and 1, and n = 5 gives the header alone.
  for (std::size_t at = 5; at < n; at += 16) {
    const std::size_t len = std::min<std::size_t>(16, n - at);
    std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(at), len, block.begin());
    // The CRC lands in the two slots right after the data, so len + 2 bytes are emitted.
    DnpCrcBytes(block.data(), static_cast<int>(len), block.data() + len);
    AppendHexBytes(out, block.data(), len + 2);
  }
  out.append(p.comment);
  return Done(std::move(out));
}

CheckCodeResult AddSc1801Code(std::string_view line) {
  const ParsedLine p = Parse(line);
  if (p.status != CheckCodeResult::Status::Done) return Refuse(p.status);
  // XOR of all bytes, starting from 0xFF: "01 02" gives 0xFC.
  std::uint8_t x = 0xFF;
  for (std::uint8_t b : p.bytes) x ^= b;
  return AppendCodes(p, {x});
}

CheckCodeResult AddCheckCode(CheckCodeKind kind, std::string_view line) {
  switch (kind) {
    case CheckCodeKind::Sum: return AddSumCode(line);
    case CheckCodeKind::Iec101: return AddIec101Frame(line);
    case CheckCodeKind::Cdt: return AddCdtCodes(line);
    case CheckCodeKind::Modbus: return AddModbusCrc(line);
    case CheckCodeKind::Dnp: return AddDnpFrame(line);
    case CheckCodeKind::Sc1801: return AddSc1801Code(line);
  }
  // Reached only for a value outside the listed kinds, which is answered as a refusal.
  return Refuse(CheckCodeResult::Status::NoCompleteByte);
}

std::uint8_t CdtCheckByte(const std::uint8_t* word) {
  // Reads exactly five bytes. The first indexes the table directly, each later one is XORed into
  // the running value before its lookup, and the result is inverted.
  std::uint8_t c = CdtCrcTable[word[0]];
  for (int i = 1; i < 5; ++i) c = CdtCrcTable[c ^ word[i]];
  return static_cast<std::uint8_t>(c ^ 0xFF);
}

std::uint16_t ModbusCrc(std::span<const std::uint8_t> bytes) {
  // Starts from 0xFFFF and shifts right, XORing 0xA001 when the dropped bit was 1, so each byte is
  // taken low bit first.
  std::uint16_t r = 0xFFFF;
  for (std::uint8_t b : bytes) {
    r ^= b;
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0xA001) : static_cast<std::uint16_t>(r >> 1);
    }
  }
  return r;
}

std::uint16_t CrcTableEntry16(std::uint8_t byte, std::uint16_t polynomial, std::uint16_t reg) {
  // Takes the byte from its top bit down, aligned with the register's high bit; with reg 0, as
  // BuildDnpCrcTable passes, the result is the table entry for that byte.
  std::uint16_t d = static_cast<std::uint16_t>(byte << 8);
  std::uint16_t r = reg;
  for (int bit = 0; bit < 8; ++bit) {
    r = ((r ^ d) & 0x8000) ? static_cast<std::uint16_t>((r << 1) ^ polynomial) : static_cast<std::uint16_t>(r << 1);
    d = static_cast<std::uint16_t>(d << 1);
  }
  return r;
}

void BuildDnpCrcTable() {
  for (int i = 0; i < 256; ++i) {
    DnpCrcTable[static_cast<std::size_t>(i)] = CrcTableEntry16(static_cast<std::uint8_t>(i), kDnpPolynomial, 0);
  }
  dnpTableBuilt = true;
}

bool DnpCrcTableBuilt() { return dnpTableBuilt; }

// Mirrors the bit order, so 0x01 becomes 0x80 and 0x0F becomes 0xF0.
std::uint8_t ReverseBits8(std::uint8_t byte) {
  std::uint8_t r = 0;
  for (int bit = 0; bit < 8; ++bit) {
    r = static_cast<std::uint8_t>((r << 1) | ((byte >> bit) & 1));
  }
  return r;
}

std::uint16_t UpdateDnpCrc(std::uint16_t reg, std::uint8_t byte) {
  // The table is built high bit first, so each input byte is reversed before it meets the
  // register's high byte, and the register shifts left by eight.
  return static_cast<std::uint16_t>(DnpCrcTable[((reg >> 8) ^ ReverseBits8(byte)) & 0xFF] ^ ((reg << 8) & 0xFFFF));
}

std::uint16_t FinishDnpCrc(std::uint16_t reg) {
  // Reversing each byte and swapping the two mirrors all 16 bits; the result is then complemented.
  const std::uint16_t reflected = static_cast<std::uint16_t>((ReverseBits8(static_cast<std::uint8_t>(reg & 0xFF)) << 8) |
                                                             ReverseBits8(static_cast<std::uint8_t>(reg >> 8)));
  return static_cast<std::uint16_t>(~reflected);
}

std::uint16_t DnpCrc(const std::uint8_t* bytes, int count) {
  std::uint16_t r = 0;
  for (int i = 0; i < count; ++i) r = UpdateDnpCrc(r, bytes[i]);
  return FinishDnpCrc(r);
}

void DnpCrcBytes(const std::uint8_t* bytes, int count, std::uint8_t* out) {
  // Only the low 8 bits of count are used; AddDnpFrame passes 8 or at most 16. The CRC is written
  // low byte first.
  const std::uint16_t crc = DnpCrc(bytes, count & 0xFF);
  out[0] = static_cast<std::uint8_t>(crc & 0xFF);
  out[1] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace kestrin
