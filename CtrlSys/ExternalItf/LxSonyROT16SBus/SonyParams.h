// The configured R80s: one "SonyROT16" application row each, whose control point's setup text
// gives the R80's address and secondary station ID ("E,<address>", "SSID=<n>") and whose
// parameter text gives the Sony level slots ("LS={<physical level IDs>}", 0 = empty slot), the
// station ID again when it differs, and the options "VM", "BF", "CSV", "N=<names>", "VNM".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"

namespace lx::sbus {

// One R80's parameters. In every map a key entered twice keeps its first value.
struct SonyR80Params {
  std::int32_t appId = 0;
  std::int32_t controlPointId = 0;
  std::uint32_t ssid = 0;
  std::string r80Ip;                  // dotted text, at most 15 characters
  std::uint32_t r80Addr = 0;          // network byte order; 0xFFFFFFFF when the text is no address
  bool sendNames = false;
  std::uint32_t numNames = 0;
  bool virtualMap = false;            // "VM"
  bool namesByVirtualMap = false;     // "VNM"
  bool useBinFile = false;            // "BF"
  bool createCsv = false;             // "CSV"
  std::map<std::int32_t, std::int32_t> slotToPhysLevel;   // slot -> physical level ID, 0 for an empty slot
  std::map<std::int32_t, std::int32_t> physLevelToSlot;
  std::map<std::int32_t, std::int32_t> physLevelNumbers;  // physical level ID -> its number in its router
  std::map<std::int32_t, std::int32_t> physLevelEnabled;  // 1 when the level is not one of the R80's own
};

inline constexpr std::uint32_t kNoR80Address = 0xFFFFFFFF;
inline constexpr std::size_t kMaxR80IpText = 15;

// The address text as a number in network byte order, kNoR80Address when it is not one.
std::uint32_t R80AddressOf(const std::string& text);

// The station ID and the address of a control point's setup text; true when both are there.
bool ParseControlPointParams(const std::string& setup, std::uint32_t* ssid, std::string* address, const SbusLogSink& log);

// The physical level IDs of the R80's own routers, or nothing when they could not be read (every
// listed level then counts as usable).
using R80OwnLevels = std::function<std::optional<std::set<std::int32_t>>()>;

// The application text into `record` (its station ID replaced when the text names one); false
// when it holds no level list. `ownLevels` is asked once the list is found.
bool ParseAppParams(const std::string& address, const std::string& app, std::uint32_t* ssid, SonyR80Params* record,
                    const R80OwnLevels& ownLevels, const SbusLogSink& log);

// The levels of the routers under the R80 at `address` (routers named like "SonyR80" whose
// control point names exactly this address), physical level ID -> level number; nothing when
// they could not be read.
std::optional<std::map<std::int32_t, std::int32_t>> ReadR80RouterLevels(const std::string& address);

// Reads the R80s of this host's "SonyROT16" applications from the control database. A row that
// cannot be parsed is left out with its line; false when no R80 could be read.
bool ReadSonyDBParams(std::vector<SonyR80Params>* records, const SbusLogSink& log);

}  // namespace lx::sbus
