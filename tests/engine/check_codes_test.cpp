/*
 * Tests the check codes added to a line of hex bytes and the CRC routines behind them. One table
 * of rows runs every kind through AddCheckCode, pairing an input line with the expected status and
 * rewritten line. Further tests cover the byte-count limits, standard CRC check values over
 * "123456789", and the CRC tables against bitwise recomputation. The DNP table is built once for
 * the whole suite before any test runs.
 */
#include "engine/check_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using Status = CheckCodeResult::Status;

std::string HexRun(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    char pair[4];
    // The 0xFF mask wraps runs longer than 256, so HexRun(0, 256) ends in "FF" and its 256 values
    // still fit one byte each.
    std::snprintf(pair, sizeof pair, "%02X", (first + i) & 0xFF);
    if (i) out.push_back(' ');
    out += pair;
  }
  return out;
}

class CheckCodesTest : public ::testing::Test {
 protected:
  // BuildDnpCrcTable has to run before DnpCrc, DnpCrcBytes or a Dnp row is used;
  // TablesMatchTheirPolynomials relies on it through DnpCrcTableBuilt.
  static void SetUpTestSuite() { BuildDnpCrcTable(); }
};

struct Row {
  CheckCodeKind kind;
  std::string before;
  Status status;
  // For every other status the expected line is empty.
  std::string after;  // the new line when status == Done
};

TEST_F(CheckCodesTest, EveryKindRewritesTheLineOrRefuses) {
  using K = CheckCodeKind;
  // The Sum rows keep only the low byte of the total: 01+02+03 = 06, 0a+0b = 15, and FF+02 = 0x101
  // gives 01. An Iec101 line is framed by 68, the byte count twice and 68, then ends with the sum
  // and 16. A Dnp line gets 05 64 and the byte count in front, then a two-byte code after the
  // first 5 bytes and after each later block of up to 16 bytes: 21 bytes give two codes, 22 give
  // three. A trailing comment is put back after the code, without the space before it.
  const std::vector<Row> rows = {
      {K::Sum, "01 02 03", Status::Done, "01 02 03 06"},
      {K::Sum, "01 02 03//c", Status::Done, "01 02 03 06//c"},
      {K::Sum, "0a 0b", Status::Done, "0a 0b 15"},
      {K::Sum, "01 02 03 06", Status::Done, "01 02 03 06 0C"},
      {K::Sum, "FF 02", Status::Done, "FF 02 01"},
      {K::Iec101, "01 02 03", Status::Done, "68 03 03 68 01 02 03 06 16"},
      {K::Iec101, "0a 0b", Status::Done, "68 02 02 68 0a 0b 15 16"},
      {K::Iec101, HexRun(0, 255), Status::Done,
       "68 FF FF 68 " + HexRun(0, 255) + " 81 16"},  // sum 0..254 = 32385 = 0x7E81
      {K::Cdt, "71 61 00 00 01", Status::Done, "71 61 00 00 01 47"},
      {K::Cdt, "71 61 00 00 01 F0 00 00 00 00", Status::Done, "71 61 00 00 01 47 F0 00 00 00 00 F6"},
      {K::Cdt, "71 61 00 00 01 //ctl", Status::Done, "71 61 00 00 01 47//ctl"},
      {K::Cdt, "71 61 00 00 01 f0 00 00 00 00", Status::Done, "71 61 00 00 01 47 F0 00 00 00 00 F6"},
      {K::Cdt, "01 02 03 04 05 06 07", Status::CdtNotWhole, ""},
      {K::Modbus, "01 03 00 00 00 0A", Status::Done, "01 03 00 00 00 0A C5 CD"},
      {K::Modbus, "01 03 00 00 00 0a//q", Status::Done, "01 03 00 00 00 0a C5 CD//q"},
      {K::Dnp, "C0 01 00 00 04", Status::Done, "05 64 05 C0 01 00 00 04 E9 21"},
      {K::Dnp, "c0 01 00 00 04 //reset", Status::Done, "05 64 05 C0 01 00 00 04 E9 21//reset"},
      {K::Dnp, "C4 01 00 00 04 C0 C1 01 3C 02 06", Status::Done,
       "05 64 0B C4 01 00 00 04 F4 5C C0 C1 01 3C 02 06 52 C3"},
      {K::Dnp, HexRun(0, 21), Status::Done,
       "05 64 15 00 01 02 03 04 3D 8B 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 BF B4"},
      {K::Dnp, HexRun(0, 22), Status::Done,
       "05 64 16 00 01 02 03 04 6D 18 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 BF B4 15 B2 A2"},
      {K::Dnp, "C0 01 00 00", Status::DnpTooShort, ""},
      {K::Sc1801, "01 02 04", Status::Done, "01 02 04 F8"},
      {K::Sc1801, "01 02 03", Status::Done, "01 02 03 FF"},
      // The remainder the grammar ignores is dropped before the code is joined.
      {K::Sum, "01 02 03 //c", Status::Done, "01 02 03 06//c"},
      {K::Sum, "01 02 03 X", Status::Done, "01 02 03 06"},
      {K::Iec101, "0a 0b ", Status::Done, "68 02 02 68 0a 0b 15 16"},
      {K::Modbus, "01 03 00 00 00 0A 7//x", Status::Done, "01 03 00 00 00 0A C5 CD//x"},
      {K::Sc1801, "01 02 04 ", Status::Done, "01 02 04 F8"},
      // Nothing to do: no message either.
      {K::Sum, "", Status::NoCompleteByte, ""},
      {K::Dnp, "//only a comment", Status::NoCompleteByte, ""},
      {K::Cdt, "7", Status::NoCompleteByte, ""},
      // The grammar decides before the kind.
      {K::Sum, "01 2G", Status::FormatError, ""},
      {K::Cdt, "01 2G", Status::FormatError, ""},
      {K::Dnp, "01  02", Status::FormatError, ""},
      {K::Iec101, HexRun(0, 256), Status::Iec101TooLong, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before);
    // SCOPED_TRACE puts the input line into every failure message from this loop.
    const CheckCodeResult result = AddCheckCode(row.kind, row.before);
    // Both fields are compared, so a refused line must also come back empty.
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.line, row.after);
  }
}

TEST_F(CheckCodesTest, LongLinesAtTheLimits) {
  // 256 and 65536 bytes are ordinary counts; one more byte is too long.
  const std::string b256 = HexRun(0, 256);
  // 256 bytes are accepted, although 256 is one more than an Iec101 frame can count.
  EXPECT_EQ(AddSumCode(b256).line, b256 + " 80");  // 0..255 sums to 0x7F80
  // Every third character, starting at 0, gets the pair "00", giving 65536 bytes of 00 separated
  // by single spaces.
  std::string big(65536 * 3 - 1, ' ');
  for (std::size_t i = 0; i < big.size(); i += 3) big[i] = big[i + 1] = '0';
  // A line of 65536 bytes is still accepted; the row data fits a complemented XOR, as 01^02^04 =
  // 07 gives F8 and a line of zeros gives FF.
  EXPECT_EQ(AddSc1801Code(big).line, big + " FF");
  // One more byte, 65537 in all, is refused with TooLong.
  EXPECT_EQ(AddSumCode(big + " 00").status, Status::TooLong);

  // CDT: 10922 words give 65532 bytes; 10923 words would give 65538.
  std::string words;
  // Each word is 5 bytes and gains one code byte, so 10923 words would make 65538 bytes, over
  // 65536.
  for (int w = 0; w < 10923; ++w) words += w ? " 71 61 00 00 01" : "71 61 00 00 01";
  EXPECT_EQ(AddCdtCodes(words).status, Status::CdtTooLong);
  // The last word takes 15 characters (a space and five pairs), so cutting them leaves 10922
  // words, which come to 65532 bytes.
  const CheckCodeResult fits = AddCdtCodes(words.substr(0, words.size() - 15));
  ASSERT_TRUE(fits.ok());
  // A line of n bytes is n pairs and n - 1 spaces, hence 65532 * 3 - 1 characters.
  EXPECT_EQ(fits.line.size(), 65532u * 3 - 1);
}

TEST_F(CheckCodesTest, CrcCheckValues) {
  const std::string nine = "123456789";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(nine.data());
  // "123456789" is the usual CRC check input; the expected values are the published checks for
  // CRC-16/DNP and CRC-16/MODBUS.
  EXPECT_EQ(DnpCrc(bytes, 9), 0xEA82);
  std::uint8_t out[2];
  DnpCrcBytes(bytes, 9, out);
  // DnpCrcBytes writes the low byte first.
  EXPECT_EQ(out[0], 0x82);
  EXPECT_EQ(out[1], 0xEA);
  EXPECT_EQ(ModbusCrc({bytes, 9}), 0x4B37);
  // The CDT rule over nine bytes: the table CRC-8 complemented.
  std::uint8_t c = CdtCrcTable[bytes[0]];
  // The first byte indexes the table directly; each later byte is XORed with the running value
  // before the lookup.
  for (int i = 1; i < 9; ++i) c = CdtCrcTable[c ^ bytes[i]];
  EXPECT_EQ(c ^ 0xFF, 0x0B);
}

TEST_F(CheckCodesTest, TablesMatchTheirPolynomials) {
  const std::vector<std::uint8_t> head = {0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15};
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(CdtCrcTable[i], head[i]);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t r = static_cast<std::uint8_t>(i);
    // Entry i of the CDT table must equal i shifted left through eight steps, XORing in 0x07
    // whenever the top bit leaves.
    for (int bit = 0; bit < 8; ++bit) r = static_cast<std::uint8_t>((r & 0x80) ? (r << 1) ^ 0x07 : r << 1);
    EXPECT_EQ(CdtCrcTable[static_cast<std::size_t>(i)], r) << i;
  }
  // The DNP3 table: entry i is the CRC-16 of byte i under 0x3D65, MSB first.
  EXPECT_TRUE(DnpCrcTableBuilt());
  for (int i = 0; i < 256; ++i) {
    std::uint16_t r = static_cast<std::uint16_t>(i << 8);
    // The byte starts in the high eight bits of a 16-bit register, and 0x3D65 is XORed in whenever
    // the top bit is shifted out.
    for (int bit = 0; bit < 8; ++bit) r = static_cast<std::uint16_t>((r & 0x8000) ? (r << 1) ^ 0x3D65 : r << 1);
    EXPECT_EQ(DnpCrcTable[static_cast<std::size_t>(i)], r) << i;
  }
  EXPECT_EQ(ReverseBits8(0x01), 0x80);
  // ReverseBits8 mirrors the bit order: 0xC4 = 11000100 becomes 00100011 = 0x23.
  EXPECT_EQ(ReverseBits8(0xC4), 0x23);
}

TEST_F(CheckCodesTest, DnpCrcEqualsTheReflectedBitwiseCrc) {
  // CRC-16/DNP in its reflected shift-right form (0xA6BC), over many lengths.
  auto reference = [](const std::vector<std::uint8_t>& data) {
    std::uint16_t r = 0;
    for (std::uint8_t b : data) {
      r ^= b;
      for (int bit = 0; bit < 8; ++bit) r = static_cast<std::uint16_t>((r & 1) ? (r >> 1) ^ 0xA6BC : r >> 1);
    }
    // The reference complements the register at the end, as the DNP CRC requires.
    return static_cast<std::uint16_t>(~r);
  };
  std::vector<std::uint8_t> data;
  std::uint32_t seed = 12345;
  for (int len = 1; len <= 40; ++len) {
    // A fixed linear congruential generator keeps the data the same on every run, so a failure can
    // be repeated.
    seed = seed * 1103515245u + 12345u;
    // Each pass adds one byte, so the same growing buffer checks every length from 1 to 40.
    data.push_back(static_cast<std::uint8_t>(seed >> 16));
    EXPECT_EQ(DnpCrc(data.data(), len), reference(data)) << len;
  }
}

}  // namespace
}  // namespace kestrin
