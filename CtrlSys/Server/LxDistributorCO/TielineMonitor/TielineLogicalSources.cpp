// The logical source of each tieline's downstream inputs: the chain of tielines is followed
// upstream to the input where a configured source device enters it, and the router server is
// told that device for the inputs where the tieline arrives. A grouped tieline's virtual level
// follows the device that feeds it.
#include <algorithm>
#include <map>

#include "TielineMonitor.h"

namespace lx::tieline {
namespace {

constexpr int kMaxChainHops = 16;

}  // namespace

// One trace: the upstream ports already walked, with the hop count they were walked at and
// what they gave, so that tielines fed through several ways, or in a loop, are walked once.
struct CLxTielineMonitor::TraceMemo {
  struct Entry {
    int hops;
    LxStatus status;
    Port source;
  };
  std::map<Port, Entry> walked;
};

LxStatus CLxTielineMonitor::FindPenultimateSrc(int hops, std::int32_t tieline, Port upstream, Port* source) {
  TraceMemo memo;
  return TraceUpstream(hops, tieline, upstream, source, memo);
}

LxStatus CLxTielineMonitor::TraceUpstream(int hops, std::int32_t tieline, Port upstream, Port* source,
                                          TraceMemo& memo) {
  if (hops > kMaxChainHops) return sLxFailed;
  auto record = m_oUpstreamTielinePortMap.find(upstream);
  if (record == m_oUpstreamTielinePortMap.end()) return sLxFailed;
  // A port walked before with as many hops left gives the same answer; one still being walked
  // (a loop) gives none.
  if (auto seen = memo.walked.find(upstream); seen != memo.walked.end() && seen->second.hops <= hops) {
    if (seen->second.status == sLxSuccess) *source = seen->second.source;
    return seen->second.status;
  }
  memo.walked[upstream] = {hops, sLxFailed, {}};
  const std::string id = std::to_string(tieline);
  Log(llmLxDebug, "FindPenultimateSrc( ) for tieline ", id, " Hops = ", hops);
  const Port feed{upstream.level, record->second.m_lInput};
  LxStatus status = sLxFailed;
  if (auto fed = m_oDownstreamTielinePortMap.find(feed); fed != m_oDownstreamTielinePortMap.end()) {
    const std::int32_t feeder = fed->second.m_lTielineID;
    Log(llmLxVerboseDebug, "TLID ", id, " phy lvl ", upstream.level, " port ", upstream.port, " is being fed by TLID ",
        feeder, " phys lvl ", feed.level, " port ", feed.port);
    if (auto ports = m_oUpstreamPortsByTieline.find(feeder); ports != m_oUpstreamPortsByTieline.end()) {
      for (const auto& [port, types] : ports->second) status = TraceUpstream(hops + 1, feeder, port, source, memo);
    }
  } else if (const auto devices = SourceDevicesOf(feed); !devices.empty()) {
    Log(llmLxDebug, "TLID ", id, " is being fed by device ", devices.front().device.first);
    *source = feed;
    status = sLxSuccess;
  } else {
    if (record->second.m_eStatus == sLxFreeSrc) TakeFreeSourceToFedOutputs(tieline);
    Log(llmLxDebug, "TLID ", id, " is being fed unconfigured port ", feed.port);
  }
  memo.walked[upstream] = {hops, status, status == sLxSuccess ? *source : Port{}};
  return status;
}

// The tieline carries the free source: the outputs that its downstream ends feed take the free
// source too, each on its own level.
void CLxTielineMonitor::TakeFreeSourceToFedOutputs(std::int32_t tieline) {
  auto ports = m_oDownstreamPortsByTieline.find(tieline);
  if (ports == m_oDownstreamPortsByTieline.end()) return;
  for (const auto& [port, types] : ports->second) {
    auto record = m_oDownstreamTielinePortMap.find(port);
    if (record == m_oDownstreamTielinePortMap.end()) continue;
    for (std::int32_t output : record->second.m_oOutputs) {
      CallRouterLater([take = LxRtrTakeData2{port.level, port.port, output, tmLxFreeSrc, {}}](ILxRtrControl4Itf& control) {
        std::vector<LxStatus> statuses;
        LxStatus status = sLxSuccess;
        control.TakeByMode(0, {take}, &statuses, &status);
      });
    }
  }
}

void CLxTielineMonitor::SynchronizeTielinesToLogicalSources() {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::SynchronizeTielinesToLogicalSources.");
  if (m_oUpstreamPortsByTieline.empty()) return;
  for (const auto& [tieline, ports] : m_oUpstreamPortsByTieline) {
    for (const auto& [upstream, types] : ports) {
      Port source;
      if (FindPenultimateSrc(1, tieline, upstream, &source) == sLxSuccess) {
        SetLogicalSourceForTieline(tieline, upstream, source);
        break;
      }
    }
  }
  if (!m_virtualLevelsToValidate || m_oTielineGroupMap.empty()) return;
  if (!m_oGroupedTielinesByVL.empty()) {
    ValidateGroupedTielineVirtualLevels();
    m_virtualLevelsToValidate = false;
  } else if (!m_noMappingLogged) {
    Log(llmLxErrors, "Tielines in tieline groups do not have any virtual level mapping.");
    m_noMappingLogged = true;
  }
}

void CLxTielineMonitor::ValidateGroupedTielineVirtualLevels() {
  for (const auto& [id, group] : m_oTielineGroupMap) {
    for (std::int32_t member : group.oTielines) {
      auto info = m_oTielineMap.find(member);
      if (info != m_oTielineMap.end() && info->second.lVLID <= 0) {
        Log(llmLxErrors, "Tieline: ", member, " does not have a virtual level mapping.");
      }
    }
  }
}

void CLxTielineMonitor::SetLogicalSourceForTieline(std::int32_t tieline, Port upstream, Port source) {
  if (m_log.IsWatched()) Log(llmLxDebug, "SetLogicalSourceForTieline( ) for tieline ", tieline);
  const auto devicesOf = [this](Port port) {  // a copy: the router calls made later hold it
    std::vector<std::pair<std::int32_t, std::int32_t>> devices;
    for (const PortDevice& d : SourceDevicesOf(port)) devices.push_back(d.device);
    return devices;
  };
  const auto sourceDevices = devicesOf(source);
  if (auto record = m_oUpstreamTielinePortMap.find(upstream);
      record != m_oUpstreamTielinePortMap.end() && record->second.m_oLogicalSrc != source) {
    Log(llmLxDebug, "SetLogicalSourceForTieline( ) Physical ports of logical source don't match upstream.");
    const Port old = record->second.m_oLogicalSrc;
    record->second.m_oLogicalSrc = source;
    if (IsTielineInGroup(tieline)) {
      // The tieline's virtual level follows the device that now feeds it.
      std::int32_t vl = 0;
      if (!sourceDevices.empty()) {
        vl = sourceDevices.front().second;
        Log(llmLxTransactions, "Tieline id: ", tieline,
            " does not have a virtual level mapping. Setting virtual level to ", vl);
        if (auto info = m_oTielineMap.find(tieline); info != m_oTielineMap.end()) info->second.lVLID = vl;
        m_oGroupedTielinesByVL[vl].insert(tieline);
      }
      const auto oldDevices = devicesOf(old);
      if (!oldDevices.empty() && oldDevices.front().second != vl) {
        if (auto set = m_oGroupedTielinesByVL.find(oldDevices.front().second); set != m_oGroupedTielinesByVL.end()) {
          set->second.erase(tieline);
        }
      }
    }
  }
  auto downs = m_oDownstreamPortsByTieline.find(tieline);
  if (downs == m_oDownstreamPortsByTieline.end() || sourceDevices.empty()) return;
  const LxLocalLogMode level = IsTielineInGroup(tieline) ? llmLxTransactions : llmLxDebug;
  for (const auto& [port, types] : downs->second) {
    // Read and set together once the tables lock is released: what the input names is the router's.
    CallRouterLater([this, tieline, port = port, source, sourceDevices, level](ILxRtrControl4Itf& control) {
      std::vector<LxGetLogicalSrcData3> info;
      LxStatus result = sLxFailed;
      if (FAILED(control.GetLogicalSrcForInputs({{port.level, port.port}}, &info, &result)) || info.empty()) return;
      const LxDevIDAndVLID current = info.front().oLogicalSrc;
      const bool named = std::any_of(sourceDevices.begin(), sourceDevices.end(), [&](const auto& d) {
        return d.first == current.lDevID && d.second == current.lVLID;
      });
      if (named) return;  // already right: repeated passes set nothing
      Log(llmLxDebug, "SetLogicalSourceForTieline( ) Physical ports of logical source don't match downstream");
      const auto [device, vl] = sourceDevices.front();
      Log(level, "Setting logical source device ", device, " virtual level ", vl, " for tieline ", tieline);
      std::vector<LxStatus> statuses;
      control.SetLogicalSrcForInputs({{port.level, port.port, sLxTLSuccess, {device, vl}, {source.level, source.port}}},
                                     &statuses, &result);
    });
  }
}

void CLxTielineMonitor::ClearLogicalSourceForTieline(std::int32_t tieline) {
  if (m_log.IsWatched()) Log(llmLxDebug, "ClearLogicalSourceForTieline( ) for tieline ", tieline);
  auto ports = m_oDownstreamPortsByTieline.find(tieline);
  if (ports == m_oDownstreamPortsByTieline.end()) return;
  for (const auto& [port, types] : ports->second) {
    Log(llmLxTransactions, "Clearing logical source data for tieline ", tieline);
    CallRouterLater([port = port](ILxRtrControl4Itf& control) {
      std::vector<LxStatus> statuses;
      LxStatus result = sLxFailed;
      control.SetLogicalSrcForInputs({{port.level, port.port, sLxUnknownPortStatus, {0, 0}, {0, 0}}}, &statuses,
                                     &result);
    });
  }
}

}  // namespace lx::tieline
