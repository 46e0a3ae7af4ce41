// What the model's tests give a router in place of the router server's services: a sink that
// keeps every port change, a controller-state link that answers what the test sets, and
// configurations of small levels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Model/RtrControllerState.h"
#include "Model/RtrLvlConfig.h"
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"
#include "Server/LxRtrServerCO/Notify/RtrChangeSink.h"
#include "Utilities/CtrlState/ControllerFault.h"

namespace rtr_testing {

class FakePortChangeSink final : public CRtrChangeSink {
 public:
  LxStatus AddNotify(const LxRtrNotifyData3& record) override;
  LxStatus AddNotify(LxDevNotifyData& record) override;

  std::vector<LxRtrNotifyData3> RouterRecords() const;
  std::vector<LxDevNotifyData> DeviceRecords() const;
  void Clear();
  // Waits until a record satisfies `match`; false after `timeoutMs`.
  bool WaitFor(const std::function<bool(const LxRtrNotifyData3&)>& match, int timeoutMs);

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxRtrNotifyData3> m_router;
  std::vector<LxDevNotifyData> m_devices;
};

class FakeControllerState final : public IRtrControllerState {
 public:
  std::atomic<bool> active{true};
  bool GetControllerActive() override { return active; }
  void PostSystemFault(const LxControllerFault& fault) override;
  void ClearSystemFault(const LxControllerFault& fault) override;
  bool QueryControllerState(const std::string&, bool& isActive, bool& healthy) override;
  bool QueryVerboseControllerStatus(const std::string&, std::vector<std::uint8_t>& reply) override;

  std::vector<LxControllerFault> Posted() const;
  std::vector<LxControllerFault> Cleared() const;
  bool partnerActive = false, partnerHealthy = true;
  // What the partner's verbose status answers; empty: no answer.
  void SetVerboseReply(std::vector<std::uint8_t> reply);
  // A verbose status listing one posted fault.
  static std::vector<std::uint8_t> VerboseReplyWithFault(const std::string& name, const std::string& text);

 private:
  mutable std::mutex m_lock;
  std::vector<LxControllerFault> m_posted, m_cleared;
  std::vector<std::uint8_t> m_verboseReply;
};

// A level of `router`: inputs and outputs 1..size, lock and protect kept in the server.
RtrLvlConfig SmallLevel(std::int32_t router, std::int32_t number, std::int32_t size, std::int32_t virtualXPTs = 0);

}  // namespace rtr_testing
