// The translation between the router server's physical levels and ports and the names of a
// control system or router that names its ports by device (the Tessel control system, the
// Panasonic routers): area names ("<level set>:<mnemonic>") of sources and destinations, display
// indexes (the control system's level numbers) and user names. Loaded once from the control
// database when the control point is initialised, then read only.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CLogFileManager2;

namespace lx::tessel {

struct LevelPort {
  std::int32_t level = 0;  // physical level number
  std::int32_t port = 0;
  friend auto operator<=>(const LevelPort&, const LevelPort&) = default;
};

struct DevicePort {
  std::int32_t level = 0;  // physical level number
  std::int32_t port = 0;
  std::int32_t virtualLevel = 0;
};

// Whose names: sources (inputs) or destinations (outputs).
enum class Side { Source, Destination };

class CMnemonicLookup {
 public:
  // The loaders in order; false at the first that fails (its line is in `log`). A port with two
  // devices is reported as a problem of the interface named `interfaceName`.
  bool Load(CLogFileManager2& log, std::int32_t routerId, const std::string& interfaceName = "Tessel");

  // The area name of the device on (level, port); `displayIndex` becomes the smallest display
  // index of the port's virtual level, unchanged when it has none. False when no area name.
  bool GetNameByPort(Side side, std::int32_t level, std::int32_t port, std::string& areaName,
                     std::int32_t& displayIndex) const;
  // The ports of a named device: an area name in the RCL form; in the native form a mnemonic,
  // matched against the first area name that ends in ":" and it.
  const std::vector<DevicePort>* PortsOfName(Side side, const std::string& name, bool rclForm) const;
  // The device's port on a display index.
  std::optional<DevicePort> PortOnDisplayIndex(const std::vector<DevicePort>& ports, std::int32_t displayIndex) const;
  // The device (name, ports) on (level, port), for replies that name ports by index.
  bool HasDevice(Side side, std::int32_t level, std::int32_t port) const;
  // The router whose control point `controlPoint` is (from RouterControl); false, with the
  // database's line in `log`, when it cannot be read.
  static bool ReadRouterId(CLogFileManager2& log, std::int32_t controlPoint, std::int32_t& routerId);

  // An empty name gives 0 and false.
  bool GetUserIdByName(const std::string& name, std::int32_t& userId) const;

  // The text after the first colon of an area name (the whole name when it has none).
  static std::string ShortName(const std::string& areaName);

  // Filled by the loaders (public for the tests of the loaders' rules).
  struct Tables {
    std::map<std::int32_t, std::string> userIdToName;
    std::map<std::string, std::int32_t> userNameToId;
    std::map<std::int32_t, std::string> mnemonic[2];
    std::map<std::string, std::int32_t> mnemonicToId[2];
    std::map<LevelPort, std::pair<std::int32_t, std::int32_t>> ports[2];  // -> (virtual level, device)
    std::map<std::int32_t, std::vector<DevicePort>> devicePorts[2];
    std::map<std::int32_t, std::string> idToAreaName[2];
    std::map<std::string, std::int32_t> areaNameToId[2];
    std::map<std::int32_t, std::int32_t> displayIndexToVL;
    std::map<std::int32_t, std::string> levelSetIdToName;
    std::map<std::int32_t, std::int32_t> deviceToLevelSet;
  };
  const Tables& Data() const { return m_tables; }

 private:
  bool LoadPortTable(CLogFileManager2& log, std::int32_t routerId, const std::string& interfaceName);
  bool LoadDisplayIndices(CLogFileManager2& log, std::int32_t routerId);
  bool LoadLevelSetNames(CLogFileManager2& log);
  bool LoadDeviceLevelSets(CLogFileManager2& log);
  bool LoadAreaNames(CLogFileManager2& log);
  bool LoadUsers();
  bool LoadMnemonics(Side side);

  Tables m_tables;
};

}  // namespace lx::tessel
