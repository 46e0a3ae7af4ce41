// The emulated router's control card on a serial line (LXSP): cuts the byte stream into
// frames (start byte 0xFF, four address bytes, length, command, data, checksum) and answers
// the configuration tool's requests on the card and the router's crosspoints: product id
// (0x10), the control card type (0x13, 529 unless given), the router type ('C', the product id
// reported from then on), takes
// ('I', X-Y kind 0) and chops ('I' sub-commands 7 and 8, traced), source reads ('J'
// sub-command 0, at most 64 outputs of the first level; sub-command 3 mono, at most 32), the configuration parameters ('O' sub-commands 21 and 22: 1 dual reference, 2 the
// frame id, 3 the rear port's baud index, the same settings the Ethernet side keeps), board
// commands ('O' sub-command 20), the controller state (6), the soft reset ('N'), the software
// versions (0x15) and the Ethernet settings ('E' sub-commands 2 and 3, the table the Ethernet
// side keeps), the frame's status (0x12); the module list (17, empty);
// for the diagnostic tool
// card address (68, 'D'), serial settings (69 sub-commands 0 and 1), partitions (71
// sub-commands 0 and 1), the scramble tables (70) and the port types (72); its console (126:
// typed lines echoed, start-up messages after a soft reset, status messages when the frame's
// fault changes) and its flash loader (64 enter flash write mode, 65 one S-record, 66 leave
// it). A frame with a bad checksum gets the checksum error; unknown commands the "unknown
// command" error; bytes before a start byte are dropped. One thread at a time, with the
// router it answers for.
#pragma once

#include <array>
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
  // The console frames the card sends on its own when its frame's fault is raised or cleared.
  std::vector<std::uint8_t> FaultMessage(bool raised) const;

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
  std::vector<std::uint8_t> Status(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> RouterType(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Acknowledge(std::span<const std::uint8_t> frame, const std::string& trace);
  // The diagnostic tool's reads and writes of the card (LxspCardDiagnostics.cpp): the module
  // list (17), card address (68), serial settings (69) and partitions (71).
  std::vector<std::uint8_t> Diagnostic(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Modules(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> CardAddress(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> SerialSettings(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> Partitions(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> PartitionRecords() const;
  // The diagnostic tool's scramble tables (70) and port types (72) (LxspCardMaps.cpp).
  static constexpr std::size_t kScrambleSize = 256;
  struct ScrambleTable {
    std::array<std::uint16_t, kScrambleSize> a12{}, a34{};
  };
  static std::array<ScrambleTable, 2> DefaultScramble();
  std::vector<std::uint8_t> Scramble(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> PortTypes(std::span<const std::uint8_t> frame);
  // One type a port of the first level's inputs, all 0 until written.
  std::vector<std::uint8_t>& PortTypeTable();
  // The console and the flash loader (LxspCardConsole.cpp).
  std::vector<std::uint8_t> Console(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> SoftReset(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> EnterFlash(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> FlashRecord(std::span<const std::uint8_t> frame);
  std::vector<std::uint8_t> LeaveFlash(std::span<const std::uint8_t> frame);
  static std::vector<std::uint8_t> ConsoleFrames(const std::string& text);
  static std::vector<std::uint8_t> Reply(std::span<const std::uint8_t> request, std::uint8_t code,
                                         const std::vector<std::uint8_t>& data);
  static std::vector<std::uint8_t> Refuse(std::span<const std::uint8_t> request,
                                          std::uint8_t errorNumber);

  CRtrXptEmulator& m_router;
  TraceSink m_trace;
  std::vector<std::uint8_t> m_pending;
  // What the diagnostic commands keep: the card address, the serial settings as the read
  // answers them (protocol, reply mode, a kept byte, baud index, port flags, four unused
  // bytes, rear port mode) and the partitions once written (flags, count, records).
  std::uint8_t m_cardAddress = 1;
  std::vector<std::uint8_t> m_serialSettings{9, 1, 0, 4, 0, 0, 0, 0, 0, 1};
  std::vector<std::uint8_t> m_partitions;
  // The inputs' and the outputs' scramble tables, the port types with their reverse flag and
  // take delay.
  std::array<ScrambleTable, 2> m_scramble = DefaultScramble();
  std::vector<std::uint8_t> m_portTypes;
  bool m_portReverse = false;
  std::uint8_t m_takeDelay = 0;
  // The component in flash write mode (none: -1) and the records it has taken.
  int m_flashComponent = -1;
  std::size_t m_flashRecords = 0;
};

}  // namespace lx::emulator
