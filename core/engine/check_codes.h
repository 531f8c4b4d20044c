// Check codes and frames of field protocols appended to a send line: the
// one-byte sum, the IEC 60870-5-101 variable-length frame, the CDT check byte
// of every five-byte word, the Modbus CRC, the DNP3 link frame with its CRC
// blocks and the SC1801 check byte.
//
// Every command takes the whole line as the pane holds it (GBK bytes, comment
// included) and returns the new line or the reason it refuses. The line's
// comment is put back unchanged behind the last code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

enum class CheckCodeKind { Sum, Iec101, Cdt, Modbus, Dnp, Sc1801 };

struct CheckCodeResult {
  enum class Status {
    Done,            // `line` holds the new line
    NoCompleteByte,  // nothing to do; no message
    FormatError,     // the body breaks the send-text grammar
    TooLong,         // the body holds more than 65536 bytes
    CdtNotWhole,     // CDT: the byte count is no multiple of 5
    DnpTooShort,     // DNP3: fewer than 5 bytes
    Iec101TooLong,   // IEC 101: more than 255 bytes of user data
    CdtTooLong,      // CDT: the result would pass 65536 bytes
  };
  Status status = Status::NoCompleteByte;
  std::string line;

  bool ok() const { return status == Status::Done; }
};

CheckCodeResult AddSumCode(std::string_view line);
CheckCodeResult AddIec101Frame(std::string_view line);
CheckCodeResult AddCdtCodes(std::string_view line);
CheckCodeResult AddModbusCrc(std::string_view line);
CheckCodeResult AddDnpFrame(std::string_view line);
CheckCodeResult AddSc1801Code(std::string_view line);
CheckCodeResult AddCheckCode(CheckCodeKind kind, std::string_view line);

// Most bytes an IEC 101 frame's length octet can name.
constexpr int kIec101MaxUserData = 255;
// Most bytes a rewritten line may hold.
constexpr std::int64_t kMaxCheckedLineBytes = 65536;

// ---- CDT -------------------------------------------------------------------
// CRC-8 of each single byte, polynomial 0x07, MSB first, register from 0.
extern const std::array<std::uint8_t, 256> CdtCrcTable;
// Check byte of one five-byte word: the table CRC-8 complemented.
std::uint8_t CdtCheckByte(const std::uint8_t* word);

// ---- Modbus ----------------------------------------------------------------
// CRC-16/MODBUS, bit by bit (0xA001 shift-right form, register from 0xFFFF).
std::uint16_t ModbusCrc(std::span<const std::uint8_t> bytes);

// ---- DNP3 ------------------------------------------------------------------
// Table of the unreflected polynomial 0x3D65, filled by BuildDnpCrcTable.
extern std::array<std::uint16_t, 256> DnpCrcTable;
void BuildDnpCrcTable();
bool DnpCrcTableBuilt();
// The MSB-first CRC-16 step over one byte that makes a table entry.
std::uint16_t CrcTableEntry16(std::uint8_t byte, std::uint16_t polynomial, std::uint16_t reg);
std::uint8_t ReverseBits8(std::uint8_t byte);
std::uint16_t UpdateDnpCrc(std::uint16_t reg, std::uint8_t byte);
std::uint16_t FinishDnpCrc(std::uint16_t reg);
// CRC-16/DNP of count bytes (count >= 1).
std::uint16_t DnpCrc(const std::uint8_t* bytes, int count);
// DnpCrc of the low eight bits of count bytes into out, low octet first.
void DnpCrcBytes(const std::uint8_t* bytes, int count, std::uint8_t* out);

}  // namespace kestrin
