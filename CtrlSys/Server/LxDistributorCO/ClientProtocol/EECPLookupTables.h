// The tables the client protocol server answers many requests from, read from the control
// database and shared by every connection: mnemonics by table and ID, device and user IDs by
// name and back, the device on each router port, and the physical levels with their ranges.
// A load builds a new set; the server swaps it in whole, so readers never see half a load.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"

class CLogFileManager2;

struct EECPPhysLevel {
  std::int32_t routerId = 0, levelId = 0, levelNumber = 0;
  std::int32_t firstInput = 0, lastInput = 0, firstOutput = 0, lastOutput = 0;  // virtual crosspoints included
  std::int32_t signalType = 0;  // as stored, minus 1
  std::string name;
};

struct EECPPortDevice {
  std::int32_t deviceId = 0;
  std::string mnemonic;
};

// Direction flag of the port table: 1 for ports stored with direction 1, 0 for direction 2.
using EECPPortKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // level, port, flag

class EECPLookupTables {
 public:
  static constexpr std::int32_t kDeviceTable = 0;
  static constexpr std::int32_t kUserTable = 9;
  using NameTable = std::map<std::int32_t, std::string>;

  // Reads every table; throws std::string naming the stage that failed (what was read up to
  // then stays).
  void Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log);

  const NameTable* FindNameTable(std::int32_t table) const;
  // 0 for a name not in the table.
  std::int32_t DeviceIdByName(const std::string& name) const;
  std::optional<std::int32_t> UserIdByName(const std::string& name) const;
  std::optional<std::string> DeviceName(std::int32_t deviceId) const;
  std::optional<std::string> UserName(std::int32_t userId) const;
  const EECPPortDevice* FindPort(std::int32_t level, std::int32_t port, std::int32_t flag) const;
  const std::vector<EECPPhysLevel>& PhysLevels() const { return m_physLevels; }
  const EECPPhysLevel* FindPhysLevel(std::int32_t levelId) const;
  // (serial port "COM<n>", protocol name) of each external interface of the first host.
  const std::vector<std::pair<std::string, std::string>>& ExternalInterfaces() const { return m_externalInterfaces; }

 private:
  void LoadPorts(ILxLocalDB6Itf* localDb, CLogFileManager2* log);
  void LoadPhysLevels(ILxLocalDB6Itf* localDb, CLogFileManager2* log);
  void LoadNameTables(ILxLocalDB6Itf* localDb, CLogFileManager2* log);
  void LoadExternalInterfaces(ILxLocalDB6Itf* localDb, CLogFileManager2* log);

  std::map<EECPPortKey, EECPPortDevice> m_ports;
  std::vector<EECPPhysLevel> m_physLevels;
  std::map<std::int32_t, NameTable> m_nameTables;
  std::map<std::string, std::int32_t> m_deviceIds;
  std::map<std::string, std::int32_t> m_userIds;
  std::vector<std::pair<std::string, std::string>> m_externalInterfaces;
};
