// What a crosspoint connector looks up about devices and levels: the physical port of a device
// on a virtual level, the signal types of a virtual level, coherence of a physical level and the
// stored tieline paths between two levels. The program answers from the preset mapper.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "TielineRecords.h"
#include "Utilities/Routing/PresetMapper.h"

namespace lx::tieline {

class CConnectorLookups {
 public:
  virtual ~CConnectorLookups() = default;
  virtual bool PhysicalPort(std::int32_t device, std::int32_t virtualLevel, LxPortDirection direction, Port* port) = 0;
  virtual std::set<std::int32_t> SignalTypes(std::int32_t virtualLevel) = 0;
  virtual bool IsCoherent(std::int32_t physLevel) = 0;
  virtual std::int32_t CoherentDelay(std::int32_t physLevel) = 0;
  // Best cost first.
  virtual std::vector<const CTielinePath*> TielinePaths(std::int32_t srcLevel, std::int32_t srcVirtualLevel,
                                                        std::int32_t dstLevel, std::int32_t dstVirtualLevel) = 0;
};

// Each lookup reads the tables published at the time; made with a view, every lookup reads that
// view's tables (the lookups of one call, at the cost of one).
class CPresetMapperLookups final : public CConnectorLookups {
 public:
  CPresetMapperLookups() = default;
  explicit CPresetMapperLookups(CPresetMapperView view) : m_view(std::move(view)) {}

  bool PhysicalPort(std::int32_t device, std::int32_t virtualLevel, LxPortDirection direction, Port* port) override {
    return Read([&](const CPresetMapperView& v) {
      return v.GetPhysicalPort(device, virtualLevel, direction, &port->level, &port->port);
    });
  }
  std::set<std::int32_t> SignalTypes(std::int32_t virtualLevel) override {
    return Read([&](const CPresetMapperView& v) { return v.SignalTypes(virtualLevel); });
  }
  bool IsCoherent(std::int32_t physLevel) override { return CPresetMapper::IsCoherent(physLevel); }
  std::int32_t CoherentDelay(std::int32_t physLevel) override { return CPresetMapper::GetCoherentDelay(physLevel); }
  std::vector<const CTielinePath*> TielinePaths(std::int32_t srcLevel, std::int32_t srcVirtualLevel,
                                                std::int32_t dstLevel, std::int32_t dstVirtualLevel) override {
    LxTielinePathList paths;
    CPresetMapper::GetTielinePathsForLevels(srcLevel, srcVirtualLevel, dstLevel, dstVirtualLevel, &paths);
    return paths;
  }

 private:
  template <class Lookup>
  std::invoke_result_t<Lookup, const CPresetMapperView&> Read(Lookup lookup) const {
    return m_view ? lookup(*m_view) : lookup(CPresetMapperView());
  }

  std::optional<CPresetMapperView> m_view;
};

}  // namespace lx::tieline
