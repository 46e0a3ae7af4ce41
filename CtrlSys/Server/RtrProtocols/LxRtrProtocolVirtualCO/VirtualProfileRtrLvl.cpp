#include "LxRtrProtocolVirtualCO/VirtualProfileRtrLvl.h"

#include <algorithm>
#include <limits>

#include "Platform/Com/Activation.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// PhysConn_PhysLevelPortDir of a source device's connection (a router input).
constexpr std::int32_t kPhysConnInputSide = 1;

constexpr const char* kInputMapSql =
    "select pc.PhysConn_Device, pc.PhysConn_VirtualLevel, pc.PhysConn_PhysLevelPortDir, "
    "pc.PhysConn_PhysLevelPort, pl.PhysLevel_ID from PhysConn pc join Device on pc.PhysConn_Device= Device_ID "
    "join LevelSetDetail lsd on PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel join PhysLevel pl on "
    "LevelSetDetail_PhysLevel = pl.PhysLevel_ID WHERE LevelsetDetail_Levelset=Device_Levelset";

// Lock/protect state of the protocol (0 release, 1 lock, 2 protect, 16 release regardless of
// owner) -> the device operation.
struct LprOperation {
  std::int32_t state;
  LxLockProtRel operation;
};
constexpr LprOperation kLprOperations[] = {
    {0, lprLxRelease}, {1, lprLxLock}, {2, lprLxProtect}, {16, lprLxForceRel}};

std::optional<LxLockProtRel> OperationForState(std::int32_t state) {
  for (const LprOperation& entry : kLprOperations) {
    if (entry.state == state) return entry.operation;
  }
  return std::nullopt;
}

// Tieline statuses of a crosspoint found: the route stands.
bool IsTielineSuccess(LxStatus status) {
  return status == sLxTLSuccess || status == sLxTLUnknownSrc || status == sLxTLFanInBreakaway;
}

constexpr LxLPR kReleased{lprLxRelease, 0};

// One status for a list call on behalf of a single port: its first failed item, where an item
// the distributor left unanswered (a refused call answers none) counts as failed.
LxStatus FirstItemFailure(HRESULT hr, std::vector<LxStatus> statuses, LxStatus overall, std::size_t count) {
  const std::vector<LxStatus> items = lx::ItemStatuses(hr, std::move(statuses), overall, count);
  const auto failed = std::find_if(items.begin(), items.end(), [](LxStatus s) { return s != sLxSuccess; });
  return failed == items.end() ? sLxSuccess : *failed;
}

}  // namespace

VirtualProfileRtrLvl::VirtualProfileRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log)
    : VirtualXYRtrLvl(info, log), m_log(log) {}

VirtualProfileRtrLvl::~VirtualProfileRtrLvl() {
  m_logic.reset();
  m_distributor = nullptr;
  m_localDb = nullptr;
}

bool VirtualProfileRtrLvl::ConnectServices() {
  if (!m_localDb) {
    CoCreateInstance(CLSID_LxLocalDB, nullptr, CLSCTX_ALL, ILxLocalDB6Itf::kIid, m_localDb.PutVoid());
  }
  const auto now = std::chrono::steady_clock::now();
  if (!m_distributor && now >= m_nextActivation) {
    CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid, m_distributor.PutVoid());
    if (!m_distributor) m_nextActivation = now + kActivationRetry;
  }
  if (m_localDb && !m_logic) {
    m_localDb->InitializeDB();
    m_mapper.LoadFromDatabase(m_localDb.Get());
    LoadInputMaps();
    m_logic = std::make_unique<CLxDeviceLogicProcessor>(m_localDb.Get(), &m_mapper);
  }
  return m_distributor && m_logic;
}

void VirtualProfileRtrLvl::LoadInputMaps() {
  m_inputsOfDevice.clear();
  m_devicesOnInput.clear();
  LxIntTable rows;
  CLxDbUtils::ReadIntTable(m_localDb.Get(), kInputMapSql, 5, &rows, m_log);
  for (const auto& row : rows) {
    if (row.size() != 5 || row[2] != kPhysConnInputSide) continue;
    const std::int32_t device = row[0];
    const std::pair<std::int32_t, std::int32_t> port{row[4], row[3]};
    m_inputsOfDevice[device].push_back(port);
    m_devicesOnInput[port].push_back(device);
  }
}

void VirtualProfileRtrLvl::DropDistributor() { m_distributor = nullptr; }

std::optional<VirtualProfileRtrLvl::DeviceOnPort> VirtualProfileRtrLvl::DeviceOn(std::int32_t direction,
                                                                               std::int32_t port) const {
  DeviceOnPort found;
  if (!CPresetMapper::GetDeviceForPort(direction, GetLvlInfo().lLvlID, port, &found.device, &found.level)) {
    return std::nullopt;
  }
  return found;
}

std::optional<LxDevIDAndVLID> VirtualProfileRtrLvl::PrimaryLevel(std::int32_t device) {
  std::vector<LxDevIDAndVLID> pairs;
  m_logic->BuildLevelListForDevice(device, pairs, true);
  if (pairs.size() != 1) return std::nullopt;
  return pairs.front();
}

std::optional<std::int32_t> VirtualProfileRtrLvl::InputForSource(std::int32_t src, std::int32_t level) {
  const std::int32_t here = GetLvlInfo().lLvlID;
  std::set<std::int32_t> sourceLevels;
  m_logic->GetDeviceLevels(src, false, sourceLevels);
  std::optional<std::int32_t> input;
  for (const std::int32_t sourceLevel : sourceLevels) {
    std::int32_t phys = 0;
    std::int32_t port = 0;
    if (CPresetMapper::GetPhysicalPort(src, sourceLevel, kLxPortSource, &phys, &port) && phys == here) input = port;
  }
  if (input) return input;
  // A source device connected here through another device on the same router input.
  std::int32_t phys = 0;
  std::int32_t port = 0;
  if (!CPresetMapper::GetPhysicalPort(src, level, kLxPortSource, &phys, &port)) return std::nullopt;
  const auto sharing = m_devicesOnInput.find({phys, port});
  if (sharing == m_devicesOnInput.end()) return std::nullopt;
  for (const std::int32_t device : sharing->second) {
    const auto& connections = m_inputsOfDevice[device];
    if (connections.size() < 2) continue;
    const auto onHere = std::find_if(connections.begin(), connections.end(),
                                     [&](const auto& connection) { return connection.first == here; });
    if (onHere != connections.end()) input = onHere->second;
  }
  return input;
}

lx::virtualrtr::XptState VirtualProfileRtrLvl::GetXPT(std::int32_t output) {
  lx::virtualrtr::XptState unknown{-1, sLxUnknownPortStatus};
  if (!m_distributor && !ConnectServices()) return unknown;
  if (!m_logic) return unknown;
  const auto dst = DeviceOn(kLxPortDestination, output);
  if (!dst) return unknown;
  const auto primary = PrimaryLevel(dst->device);
  if (!primary) return unknown;
  std::vector<LxDevDstXPTInfo> infos;
  LxStatus overall = sLxSuccess;
  const HRESULT hr = m_distributor->GetXPTForDsts({*primary}, &infos, &overall);
  if (FAILED(hr) || infos.empty()) {
    if (m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "Distributor GetXPTForDsts failed for output", std::to_string(output));
    if (FAILED(hr)) DropDistributor();
    return unknown;
  }
  const LxDevDstXPTInfo& info = infos.front();
  std::set<std::int32_t> sourceLevels;
  if (!m_logic->GetDeviceLevels(info.lSrcDevID, false, sourceLevels)) {
    if (info.eDstStatus == sLxRouterOffline) unknown.status = sLxRouterOffline;
    return unknown;
  }
  const auto input = InputForSource(info.lSrcDevID, info.lSrcVLID);
  if (!input) return unknown;
  return {*input, IsTielineSuccess(info.eDstStatus) ? sLxSuccess : info.eDstStatus};
}

LxStatus VirtualProfileRtrLvl::SetXPT(std::int32_t userID, std::int32_t input, std::int32_t output, LxStatus) {
  if (!ConnectServices()) return sLxUnknownCOMError;
  const auto src = DeviceOn(kLxPortSource, input);
  const auto dst = DeviceOn(kLxPortDestination, output);
  if (!src || !dst) return sLxInvalidSrc;
  std::vector<LxDevTakeData2> takes;
  if (!m_logic->BuildTakeList(src->device, dst->device, takes)) return sLxInvalidSrc;
  // The level that connects the destination device to this virtual level is never taken.
  std::erase_if(takes, [&](const LxDevTakeData2& take) { return take.lDstVLID == dst->level; });
  if (takes.empty()) return sLxInvalidID;
  for (LxDevTakeData2& take : takes) {
    take.eTakeMode = tmLxAutomatic;
    take.oTakeFlags.cReserved2 = static_cast<std::int8_t>(userID & 0xFF);
  }
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_distributor->TakeByMode(userID, dst->device, lxbTrue, takes, &statuses, &overall);
  if (FAILED(hr)) {
    if (m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "Distributor TakeByMode failed for output", std::to_string(output));
    DropDistributor();
    return sLxUnknownCOMError;
  }
  return FirstItemFailure(hr, std::move(statuses), overall, takes.size());
}

LxStatus VirtualProfileRtrLvl::SetLPR(std::int32_t userID, std::int32_t port, std::int32_t state) {
  if (!ConnectServices()) return sLxUnknownCOMError;
  const auto dst = DeviceOn(kLxPortDestination, port);
  const auto operation = OperationForState(state);
  if (!dst || !operation) return sLxInvalidArgument;
  std::vector<LxDevIDAndVLID> levels;
  m_logic->BuildLevelListForDevice(dst->device, levels, false);
  std::vector<LxLPRSetData> records;
  for (const LxDevIDAndVLID& level : levels) {
    if (level.lVLID != dst->level) records.push_back({dst->device, level.lVLID, *operation, ddLxDestination});
  }
  if (records.empty()) return sLxInvalidArgument;
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_distributor->SetLockProtect(userID, records, &statuses, &overall);
  if (FAILED(hr)) {
    if (m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "Distributor SetLockProtect failed for output", std::to_string(port));
    DropDistributor();
    return sLxUnknownCOMError;
  }
  return FirstItemFailure(hr, std::move(statuses), overall, records.size());
}

std::optional<LxLPR> VirtualProfileRtrLvl::ReadLockProtect(std::int32_t output, LxStatus& result) {
  const auto dst = DeviceOn(kLxPortDestination, output);
  const auto primary = dst && m_logic ? PrimaryLevel(dst->device) : std::nullopt;
  if (!primary || !m_distributor) return std::nullopt;
  std::vector<LxLPRInfo> infos;
  LxStatus overall = sLxSuccess;
  const HRESULT hr =
      m_distributor->GetLockProtectInfo({LxLockProtectRequest{primary->lDevID, primary->lVLID, ddLxDestination}},
                                        &infos, &overall);
  if (FAILED(hr) || infos.empty()) return kReleased;
  result = overall;
  return infos.front().oLPR;
}

LxStatus VirtualProfileRtrLvl::GetOutputXPTsAndLPRs(std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries) {
  LxStatus result = sLxSuccess;
  std::int32_t output = startOutput;
  for (LxOutputXPTAndLPR& entry : entries) {
    const lx::virtualrtr::XptState xpt = GetXPT(output);
    entry.lInput = xpt.input;
    entry.eOutputStatus = xpt.status;
    if (xpt.status == sLxRouterOffline) {
      result = sLxRouterOffline;
      entry.oLPR = kReleased;
    } else {
      if (const auto lpr = ReadLockProtect(output, result)) entry.oLPR = *lpr;
    }
    if (output == std::numeric_limits<std::int32_t>::max()) break;
    ++output;
  }
  return result;
}
