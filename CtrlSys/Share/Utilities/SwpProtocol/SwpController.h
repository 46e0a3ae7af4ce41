// The controller's side of SW-P-02 and SW-P-08: builders of the requests a controller sends to a
// router (crosspoint interrogate and connect, tally dump requests, protect requests) and
// decoders of the reports a router sends back (tallies, connected messages, tally dumps, protect
// reports). Numbers are the protocol's own, counted from 0. A builder answers nothing for
// numbers its form cannot carry; a decoder answers nothing for a message too short for its
// fields, and a dump's entries end where the message ends, whatever count it states.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Utilities/SwpProtocol/SwpMessages.h"

namespace lx::swp {

// The general forms carry numbers below 1024 (three multiplier bits above seven of their own);
// the extended forms up to 65535.
inline constexpr std::uint32_t kMaxGeneralNumber = 1023;
inline constexpr std::uint32_t kMaxExtendedNumber = 0xFFFF;
// The general protect forms carry the matrix and the level in one byte, four bits each.
inline constexpr std::uint32_t kMaxNibble = 15;

// Commands of this side that the other side's tables do not name.
inline constexpr std::uint8_t kP8ProtectTallyDumpRequest = 0x13;
inline constexpr std::uint8_t kP8ProtectTallyDump = 0x14;
inline constexpr std::uint8_t kP8TallyDumpByte = 0x16;

// Where a SW-P-08 request goes: the combined byte for the general forms, the separate matrix
// and level numbers for the extended forms.
struct MatrixLevel {
  std::uint8_t combined = 0;
  std::uint8_t matrix = 0;
  std::uint8_t level = 0;
  bool extended = false;
};

// SW-P-02 interrogate (5 bytes) and connect (6 bytes), with the 7-bit checksum.
std::optional<Bytes> BuildP2Interrogate(std::uint32_t destination);
std::optional<Bytes> BuildP2Connect(std::uint32_t destination, std::uint32_t source);

// SW-P-08 frames, general or extended by `where.extended`.
std::optional<Bytes> BuildP8Interrogate(const MatrixLevel& where, std::uint32_t destination);
std::optional<Bytes> BuildP8Connect(const MatrixLevel& where, std::uint32_t destination, std::uint32_t source);
Bytes BuildP8TallyDumpRequest(const MatrixLevel& where);

// Protect interrogate (0x0A), connect (0x0C), disconnect (0x0E) or tally dump request (0x13):
// the general form while the destination fits it and matrix and level fit four bits each, else
// the extended form (command + 0x80). Nothing for a device above 1023 or a matrix or level
// above 255. The interrogate carries no device; the dump request starts at `destination`.
std::optional<Bytes> BuildP8ProtectMessage(std::uint8_t command, std::uint32_t matrix, std::uint32_t level,
                                           std::uint32_t destination, std::uint32_t device);

// A tally or connected message of either dialect.
struct CrosspointReport {
  std::uint32_t matrix = 0;
  std::uint32_t level = 0;
  std::uint32_t destination = 0;
  std::uint32_t source = 0;
};
// SW-P-02 tally (0x03) or connected (0x04), start byte first.
std::optional<CrosspointReport> DecodeP2Report(std::span<const std::uint8_t> message);
// SW-P-08 tally or connected, general (0x03, 0x04) or extended (0x83, 0x84).
std::optional<CrosspointReport> DecodeP8Report(std::span<const std::uint8_t> payload);

// A crosspoint tally dump (0x16 one-byte numbers, 0x17 two-byte numbers, 0x97 extended): the
// sources of the destinations from `firstDestination` up.
struct CrosspointDump {
  std::uint32_t matrix = 0;
  std::uint32_t level = 0;
  std::uint32_t firstDestination = 0;
  std::vector<std::uint32_t> sources;
};
std::optional<CrosspointDump> DecodeP8CrosspointDump(std::span<const std::uint8_t> payload);

// Protect reports: one record for a protect tally, connected or disconnected (0x0B, 0x0D, 0x0F
// and their extended forms), a record per entry for a protect tally dump (0x14, 0x94).
struct ProtectRecord {
  std::uint32_t destination = 0;
  std::uint32_t device = 0;
  std::uint32_t state = 0;  // 0 not protected
};
struct ProtectReport {
  std::uint32_t matrix = 0;
  std::uint32_t level = 0;
  bool dump = false;
  std::vector<ProtectRecord> records;
};
std::optional<ProtectReport> DecodeP8ProtectReport(std::span<const std::uint8_t> payload);

}  // namespace lx::swp
