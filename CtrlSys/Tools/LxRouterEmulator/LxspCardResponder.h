// The emulated router's control card on a serial line (LXSP): cuts the byte stream into
// frames (start byte 0xFF, four address bytes, length, command, data, checksum) and answers
// the configuration tool's requests on the card and the router's crosspoints: product id
// (0x10), control card type 529 (0x13), takes
// ('I', X-Y kind 0) and chops ('I' sub-commands 7 and 8, traced), source reads ('J'
// sub-command 0, at most 64 outputs of the first level; sub-command 3 mono, at most 32), the configuration parameters ('O' sub-commands 21 and 22: 1 dual reference, 2 the
// frame id, 3 the rear port's baud index, the same settings the Ethernet side keeps), board
// commands ('O' sub-command 20), the controller state (6), the software versions (0x15, and
// the module list 0x11, empty), the card address ('D'), the soft
// reset ('N') and the
// Ethernet settings ('E' sub-commands 2 and 3, the table the Ethernet side keeps). A frame with a bad checksum gets the checksum error; unknown commands the "unknown
// command" error; bytes before a start byte are dropped. One thread at a time, with the
// router it answers for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "LxRouterEmulator/RtrXptEmulator.h"

namespace lx::emulator {

class CLxspCardResponder {
 public:
  static constexpr std::uint8_t kOwnProductMarker = 0x51;
  static constexpr std::uint8_t kSerialProductId = 76;

  explicit CLxspCardResponder(CRtrXptEmulator& router, TraceSink trace = {});

  // Bytes as they arrive; the answers to every whole frame among them.
  std::vector<std::uint8_t> Feed(std::span<const std::uint8_t> bytes);

 private:
  std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Take(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> ReadSources(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> ReadMonoSources(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Chop(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Versions(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Configuration(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> ReadParameter(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> WriteParameter(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> EthernetSettings(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Acknowledge(std::span<const std::uint8_t> frame, const std::string& trace);

  CRtrXptEmulator& m_router;
  TraceSink m_trace;
  std::vector<std::uint8_t> m_pending;
  std::uint8_t m_cardAddress = 1;  // the card's address on its serial bus
};

}  // namespace lx::emulator
