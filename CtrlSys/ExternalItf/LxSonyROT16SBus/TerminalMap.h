// An R80's virtual/physical terminal map. The R80 addresses terminals by virtual number per level
// and reports, per virtual terminal, the physical terminal and level on each of its 8 levels
// (MCODE 0x17). The map keeps both directions, can be stored in a binary file (8-byte records:
// virtual key, physical key, little-endian) with a CSV copy for people, and is complete when it
// knows 16384 physical terminals (1024 terminals x 8 levels x 2 types).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"

namespace lx::sbus {

// A terminal key: terminal number in the low 16 bits, level 1 to 8 in byte 2, type in byte 3
// (1 destination, 0 source). A level outside 1 to 8 is taken as 1.
class CSonyR80TermEncode {
 public:
  CSonyR80TermEncode() : CSonyR80TermEncode(0, 1, false) {}
  CSonyR80TermEncode(std::uint16_t terminal, int level, bool destination)
      : m_value(terminal | static_cast<std::uint32_t>(level >= 1 && level <= 8 ? level : 1) << 16 |
                static_cast<std::uint32_t>(destination ? 1 : 0) << 24) {}
  CSonyR80TermEncode(std::uint8_t terminalHigh, std::uint8_t terminalLow, int level, bool destination)
      : CSonyR80TermEncode(static_cast<std::uint16_t>(terminalHigh << 8 | terminalLow), level, destination) {}
  static CSonyR80TermEncode FromValue(std::uint32_t value) {
    CSonyR80TermEncode key;
    key.SetValue(value);
    return key;
  }

  std::uint32_t Value() const { return m_value; }
  void SetValue(std::uint32_t value) { m_value = value; }
  std::uint16_t Terminal() const { return static_cast<std::uint16_t>(m_value); }
  int Level() const { return static_cast<int>(m_value >> 16 & 0xFF); }
  int Type() const { return static_cast<int>(m_value >> 24 & 0xFF); }

 private:
  std::uint32_t m_value;
};

// Which way a lookup goes.
enum class TermLookup { kPhysicalToVirtual = 0, kVirtualToPhysical = 1 };

// The records of a binary map file: size / 8 whole records (a trailing part is ignored).
std::vector<std::pair<std::uint32_t, std::uint32_t>> ParseVMapRecords(std::span<const std::uint8_t> bytes);

struct TerminalMapSettings {
  std::uint32_t ssid = 0;      // names the files
  std::string folder;          // where they lie, ending in '/'
  bool useBinFile = false;     // write the binary file when the map is complete
  bool createCsv = false;      // and then its CSV copy
};

// One R80's map; every operation takes the map's lock, so the receive thread that fills it and
// the update thread that reads it never overlap.
class R80TerminalMap {
 public:
  R80TerminalMap(TerminalMapSettings settings, SbusLogSink log);

  std::string BinFilePath() const;
  std::string CsvFilePath() const;

  // Empties both directions and the record count (what has been written stays written).
  void Reset();
  bool SetVirtualMap(CSonyR80TermEncode virtualKey, CSonyR80TermEncode physicalKey);
  // Enters the records of one MCODE 0x17 frame (the message's data, from the to-address on) and
  // writes the files once the map becomes complete. The number of records in the frame.
  std::uint32_t ParsePhysAssignDataXfr(std::span<const std::uint8_t> frame);
  // Loads the binary file (and writes its CSV copy); false when it is missing, empty or unreadable.
  bool ReadR80VMapFile();
  bool CreateR80VMapBinFile();
  bool CreateR80VMapCsvFile();
  std::int32_t LogVirtualMapSizes();
  // The other side of `key`; false (with a line) when it is not known or maps to terminal 0.
  bool GetKeyValueTermIDPair(TermLookup direction, CSonyR80TermEncode key, CSonyR80TermEncode* value);
  // The terminal a port's name goes out under: the virtual terminal of the port (a physical
  // terminal on level 1) in either direction, else the port itself.
  std::uint16_t NameTerminal(bool destination, std::uint16_t port);

  std::size_t PhysicalCount() const;
  std::size_t VirtualCount() const;
  std::uint32_t RecordCount() const;

 private:
  bool SetLocked(std::uint32_t virtualKey, std::uint32_t physicalKey);
  bool WriteBinLocked();
  bool WriteCsvLocked();
  std::int32_t LogSizesLocked();
  void AfterRecordsLocked();
  void Log(LxLocalLogMode level, const std::string& text) const;

  const TerminalMapSettings m_settings;
  const SbusLogSink m_log;
  mutable std::mutex m_lock;
  std::map<std::uint32_t, std::uint32_t> m_virtToPhys;
  std::map<std::uint32_t, std::uint32_t> m_physToVirt;  // only physical terminals other than 0
  std::uint32_t m_physAssignRecords = 0;
  std::int32_t m_mapSizeSteps = 0;
  bool m_binWritten = false;
  bool m_csvWritten = false;
};

inline constexpr std::size_t kCompleteTerminalMap = 16384;

}  // namespace lx::sbus
