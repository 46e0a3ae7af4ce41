// CTakeOutcome: what became of a device take once the controller queued it. The controller answers
// a take as soon as its routers' queues hold it; the router makes or refuses it afterwards, and
// the destination's crosspoint notification tells which (a refusal carries the router's status).
// Registered for the destination before the take is sent, it gathers that word for each level
// taken, until every level has it or the time allowed has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "LX4000CommandLineInterpreter/OwnedSink.h"

namespace lx::cli {

class CTakeOutcome : public COwnedSink<ILxDevNotifySink2Itf> {
 public:
  // Watches destination `dstDevice` on `levels` for source device `srcDevice`.
  CTakeOutcome(ILxDevNotifySource2Itf& source, std::int32_t dstDevice, std::int32_t srcDevice,
               std::set<std::int32_t> levels);
  ~CTakeOutcome();
  CTakeOutcome(const CTakeOutcome&) = delete;
  CTakeOutcome& operator=(const CTakeOutcome&) = delete;

  // Registers for the destination's crosspoint changes; the registration's status.
  LxStatus Register();
  // Waits until every level has had its word or `wait` has passed; then each level's outcome:
  // success (made), the router's refusal, or nothing (no word in time).
  std::map<std::int32_t, std::optional<LxStatus>> Wait(std::chrono::milliseconds wait);

  // ILxDevNotifySink2Itf
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override;
  HRESULT DevNotifyDisconnect(LxStatus* status) override;

 private:
  ILxDevNotifySource2Itf& m_source;
  const std::int32_t m_dstDevice;
  const std::int32_t m_srcDevice;
  const std::set<std::int32_t> m_levels;
  bool m_registered = false;
  std::mutex m_lock;
  std::condition_variable m_heard;
  std::map<std::int32_t, LxStatus> m_outcomes;  // by level, the first word of each
};

}  // namespace lx::cli
