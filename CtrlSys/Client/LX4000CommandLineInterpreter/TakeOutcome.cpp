/*
 * Gathers, level by level, the first answer a router gives to a take. The controller's
 * notifications enter through DevNotifyEvent, which filters them into a map under the lock and
 * wakes the thread blocked in Wait. Register has to precede the take, or an early answer is
 * missed, and Wait follows it.
 */
#include "LX4000CommandLineInterpreter/TakeOutcome.h"

#include <optional>
#include <utility>

namespace lx::cli {

CTakeOutcome::CTakeOutcome(ILxDevNotifySource2Itf& source, std::int32_t dstDevice, std::int32_t srcDevice,
                           std::set<std::int32_t> levels)
    : m_source(source), m_dstDevice(dstDevice), m_srcDevice(srcDevice), m_levels(std::move(levels)) {}

CTakeOutcome::~CTakeOutcome() {
  LxStatus status = sLxFailed;
  // Waits for a delivery to this sink under way: none comes after.
  if (m_registered) m_source.DevCancelNotify(this, &status);
}

LxStatus CTakeOutcome::Register() {
  LxStatus status = sLxFailed;
  const HRESULT hr = m_source.DevRegisterNotify(this, {DevNotifyRequest{m_dstDevice, dncLxXPT}}, &status);
  // This follows the call's result, not the returned status, so a registration that went through
  // with a failing status is still cancelled in the destructor.
  m_registered = SUCCEEDED(hr);
  return SUCCEEDED(hr) ? status : sLxFailed;
}

std::map<std::int32_t, std::optional<LxStatus>> CTakeOutcome::Wait(std::chrono::milliseconds wait) {
  std::unique_lock guard(m_lock);
  // Comparing sizes is enough because DevNotifyEvent admits only levels in m_levels and keeps one
  // entry for each. An empty level set returns at once.
  m_heard.wait_for(guard, wait, [&] { return m_outcomes.size() == m_levels.size(); });
  std::map<std::int32_t, std::optional<LxStatus>> outcomes;
  for (const std::int32_t level : m_levels) {
    const auto it = m_outcomes.find(level);
    outcomes[level] = it == m_outcomes.end() ? std::nullopt : std::optional<LxStatus>(it->second);
  }
  return outcomes;
}

HRESULT CTakeOutcome::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  {
    std::lock_guard guard(m_lock);
    for (const LxDevNotifyData& e : events) {
      if (e.oNotifyRequest.eCriteria != dncLxXPT || e.lDstDevID != m_dstDevice || m_levels.count(e.lDstVLID) == 0) continue;
      // A change to another source is not this take's word; a refusal is, whatever the output
      // carries. A route over a tieline arrives as a tieline success.
      const bool switched = e.eDstStatus == sLxSuccess || e.eDstStatus == sLxTLSuccess;
      // try_emplace keeps the first word: a level refused and later switched stays refused.
      if (!switched) m_outcomes.try_emplace(e.lDstVLID, e.eDstStatus);
      else if (e.lSrcDevID == m_srcDevice) m_outcomes.try_emplace(e.lDstVLID, sLxSuccess);
    }
  }
  m_heard.notify_all();
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CTakeOutcome::DevNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

}  // namespace lx::cli
