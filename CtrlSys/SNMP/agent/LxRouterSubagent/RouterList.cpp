/*
 * Parses the router list text line by line into logical routers and their frames. Each usable line
 * becomes a FrameEntry in nested maps, which sort by name and let a repeated frame replace the
 * earlier one; the maps are then flattened into vectors. ReadRouterList adds the file access, so
 * the parser itself works on plain text.
 */
#include "LxRouterSubagent/RouterList.h"

#include <charconv>
#include <map>

#include "Frame/AgentSettings.h"
#include "Frame/StoreFile.h"

namespace lx::snmp::router {

namespace {

std::string_view WithoutTrailingReturns(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The text is kept even when it yields no address: "x" is named but has no address, while "0" is
// neither named nor an address.
CardSlot Slot(std::string_view text) {
  CardSlot slot;
  slot.text = std::string(text);
  slot.named = !text.empty() && text != "0";
  const std::optional<std::uint32_t> address = ParseDottedIpv4(text);
  if (address && *address != 0) slot.address = address;
  return slot;
}

// from_chars stops at the first character that is no digit and leaves 0 when nothing parses or the
// number overflows: "3\r" gives 3, "x" gives 0. Negative numbers become 0 too.
std::uint32_t Threshold(std::string_view text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value > 0 ? static_cast<std::uint32_t>(std::min<long>(value, UINT32_MAX)) : 0;
}

}  // namespace

RouterList ParseRouterList(std::string_view text) {
  RouterList list;
  std::map<std::string, std::map<std::string, FrameEntry>> routers;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t first = line.find(',');
    if (first == std::string_view::npos) continue;
    const std::string_view router = line.substr(0, first);
    // Tested before a second comma is required, since a threshold line has just one. It is a
    // prefix match, so a router name that begins this way also ends the list.
    if (router.starts_with("FATval")) {
      list.fanAlarmThreshold = Threshold(line.substr(first + 1));
      break;
    }
    const std::size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view frame = line.substr(first + 1, second - first - 1);
    const std::string_view rest = line.substr(second + 1);
    const std::size_t comma = rest.find(',');
    FrameEntry entry{std::string(frame), {}, {}};
    if (comma != std::string_view::npos) {
      entry.primary = Slot(rest.substr(0, comma));
      // On a CRLF line the last field still ends in the carriage return, which is not part of the
      // address.
      entry.secondary = Slot(WithoutTrailingReturns(rest.substr(comma + 1)));
    } else {
      entry.primary = Slot(WithoutTrailingReturns(rest));
      entry.secondary = Slot("");
    }
    // One usable address is enough. A rejected line stores nothing, so it neither creates a router
    // without frames nor replaces an earlier good line of the same frame.
    if (router.empty() || frame.empty() || (!entry.primary.address && !entry.secondary.address)) continue;
    routers[std::string(router)][entry.name] = entry;
  }
  for (auto& [name, frames] : routers) {
    LogicalRouterEntry router{name, {}};
    for (auto& [frameName, frame] : frames) router.frames.push_back(std::move(frame));
    list.routers.push_back(std::move(router));
  }
  return list;
}

std::optional<RouterList> ReadRouterList(const std::string& path) {
  std::string error;
  const std::optional<std::string> text = ReadStoreFile(path, error);
  if (!text) return std::nullopt;
  return ParseRouterList(*text);
}

}  // namespace lx::snmp::router
