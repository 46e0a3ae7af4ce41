// A device-profile level of a virtual router (signal type 3): its ports stand for devices (the
// PhysConn rows of this physical level), and its crosspoints are device takes, lock/protect
// requests and crosspoint queries on the distributor.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Utilities/Routing/PresetMapper.h"

class CLogFileManager2;

class VirtualProfileRtrLvl : public VirtualXYRtrLvl {
 public:
  // While the distributor cannot be had it is asked for again at most this often: the level's
  // calls run under the plug-in's lock, one per output of a poll.
  static constexpr std::chrono::milliseconds kActivationRetry{5000};

  // `log` (not owned) gets the lines of failed distributor calls.
  VirtualProfileRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log);
  ~VirtualProfileRtrLvl() override;

  // Lock/protect of the destination device on every level but the one that connects it here.
  LxStatus SetLPR(std::int32_t userID, std::int32_t port, std::int32_t state) override;
  LxStatus GetOutputXPTsAndLPRs(std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries) override;
  // The input whose source device feeds the output's destination device; (-1,
  // sLxUnknownPortStatus) when that cannot be told.
  lx::virtualrtr::XptState GetXPT(std::int32_t output) override;
  LxStatus GetPortStatus(std::int32_t) override { return sLxSuccess; }
  // A device take of the input's source device to the output's destination device.
  LxStatus SetXPT(std::int32_t userID, std::int32_t input, std::int32_t output, LxStatus status) override;

 private:
  // The destination device on an output and its virtual level here.
  struct DeviceOnPort {
    std::int32_t device = 0;
    std::int32_t level = 0;
  };

  // Creates what is missing of the local database object, the distributor (not again within
  // kActivationRetry of a failed activation), the mapper's tables and the device-logic
  // processor; false while either object cannot be had.
  bool ConnectServices();
  void LoadInputMaps();
  void DropDistributor();
  std::optional<DeviceOnPort> DeviceOn(std::int32_t direction, std::int32_t port) const;
  // The primary destination level pair of a device (exactly one, else nothing).
  std::optional<LxDevIDAndVLID> PrimaryLevel(std::int32_t device);
  // The port of this level that carries source device `src` (feeding on virtual level `level`).
  std::optional<std::int32_t> InputForSource(std::int32_t src, std::int32_t level);
  // The lock/protect state of the output's destination device (released when the distributor
  // cannot be asked); nothing when the output has no device or level to ask for.
  std::optional<LxLPR> ReadLockProtect(std::int32_t output, LxStatus& result);

  CLogFileManager2* m_log;
  CPresetMapper m_mapper;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxDevControl2Itf> m_distributor;
  std::chrono::steady_clock::time_point m_nextActivation{};
  std::unique_ptr<CLxDeviceLogicProcessor> m_logic;
  // Input side of the PhysConn rows: the connections of each device, and the devices of each
  // (physical level, port), both in row order.
  std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> m_inputsOfDevice;
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::int32_t>> m_devicesOnInput;
};
