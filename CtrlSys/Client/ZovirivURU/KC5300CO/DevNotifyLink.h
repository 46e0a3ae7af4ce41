// DevNotifyLink: a registration at the device notification source (a tally control's; the control
// model's, for the refusals of its takes). It keeps the set of (device, criteria) pairs registered
// now and changes the registration by the difference to the wanted set; it cancels everything
// when the source changes or its owner goes, so the source never calls an owner that is gone.
#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Platform/Com/Unknown.h"

namespace lx::kc5300 {

class DevNotifyLink {
 public:
  using Pair = std::pair<std::int32_t, LxDevNotifyCriteria>;
  using Handler = std::function<void(const std::vector<LxDevNotifyData>&)>;

  explicit DevNotifyLink(Handler onNotify);
  ~DevNotifyLink();
  DevNotifyLink(const DevNotifyLink&) = delete;
  DevNotifyLink& operator=(const DevNotifyLink&) = delete;

  // Cancels at the old source; holds the new one. A failed query leaves none and is returned.
  HRESULT Set(IUnknown* object);
  explicit operator bool() const { return static_cast<bool>(m_source); }

  // Registers what is wanted and not registered, unregisters what is registered and no longer
  // wanted (one call each, only with pairs).
  void Update(const std::set<Pair>& wanted);
  const std::set<Pair>& Registered() const { return m_registered; }

 private:
  class Sink;
  ComPtr<Sink> m_sink;
  ComPtr<ILxDevNotifySource2Itf> m_source;
  std::set<Pair> m_registered;
};

}  // namespace lx::kc5300
