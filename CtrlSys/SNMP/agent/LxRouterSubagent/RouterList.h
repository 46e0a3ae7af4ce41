// The router list file "lxRouters.csv" in the store folder: one line per frame,
// "<logical router>,<frame>,<card 1 address>[,<card 2 address>]", and optionally a line
// "FATval,<n>" that sets the fan-alarm threshold and ends the list. Logical routers and their
// frames come out ordered by name (bytes); a frame named twice keeps its later line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx::snmp::router {

struct CardSlot {
  bool named = false;                     // the line names a card here ("" and "0" do not)
  std::optional<std::uint32_t> address;   // host order; none when the text is not an address
  std::string text;                       // as written
};

struct FrameEntry {
  std::string name;
  CardSlot primary, secondary;
};

struct LogicalRouterEntry {
  std::string name;
  std::vector<FrameEntry> frames;
};

struct RouterList {
  std::vector<LogicalRouterEntry> routers;
  std::uint32_t fanAlarmThreshold = 0;
};

inline constexpr const char* kRouterListFile = "lxRouters.csv";

RouterList ParseRouterList(std::string_view text);
// Null when the file is missing or cannot be read, or is no regular file of one name (read as the
// agents read their own files: a FIFO there is never waited on, a link never followed).
std::optional<RouterList> ReadRouterList(const std::string& path);

}  // namespace lx::snmp::router
