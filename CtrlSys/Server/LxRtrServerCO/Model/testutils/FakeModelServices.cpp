/*
 * Keeps what a router reports and answers its queries from values a test sets. Port changes and
 * faults are appended to lists under a mutex, and the getters hand out copies, so a test can
 * inspect them while other threads go on reporting. A new router record also wakes the threads in
 * WaitFor. The remaining helpers build input: a verbose status reply as bytes, and the
 * configuration of a small level.
 */
#include "FakeModelServices.h"

#include <chrono>

namespace rtr_testing {

LxStatus FakePortChangeSink::AddNotify(const LxRtrNotifyData3& record) {
  {
    // The inner scope releases the lock before the notify, so a woken waiter doesn't block on it
    // straight away.
    std::lock_guard<std::mutex> guard(m_lock);
    m_router.push_back(record);
  }
  m_changed.notify_all();
  return sLxSuccess;
}

LxStatus FakePortChangeSink::AddNotify(LxDevNotifyData& record) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Nobody is woken here, because WaitFor looks at router records alone.
  m_devices.push_back(record);
  return sLxSuccess;
}

std::vector<LxRtrNotifyData3> FakePortChangeSink::RouterRecords() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_router;
}

std::vector<LxDevNotifyData> FakePortChangeSink::DeviceRecords() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_devices;
}

void FakePortChangeSink::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_router.clear();
  m_devices.clear();
}

bool FakePortChangeSink::WaitFor(const std::function<bool(const LxRtrNotifyData3&)>& match, int timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Counts the records already tested, so a wake-up looks just at the new ones. Records present
  // before the call are tested too. The match runs with m_lock held and must not call back into
  // the sink.
  std::size_t seen = 0;
  return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (; seen < m_router.size(); ++seen)
      if (match(m_router[seen])) return true;
    return false;
  });
}

void FakeControllerState::PostSystemFault(const LxControllerFault& fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_posted.push_back(fault);
}

void FakeControllerState::ClearSystemFault(const LxControllerFault& fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_cleared.push_back(fault);
}

bool FakeControllerState::QueryControllerState(const std::string&, bool& isActive, bool& healthy) {
  isActive = partnerActive;
  healthy = partnerHealthy;
  return partnerActive;
}

bool FakeControllerState::QueryVerboseControllerStatus(const std::string&, std::vector<std::uint8_t>& reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  reply = m_verboseReply;
  return !reply.empty();
}

void FakeControllerState::SetVerboseReply(std::vector<std::uint8_t> reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_verboseReply = std::move(reply);
}

std::vector<std::uint8_t> FakeControllerState::VerboseReplyWithFault(const std::string& name, const std::string& text) {
  std::vector<std::uint8_t> reply;
  const auto word = [&](std::uint32_t value) {
    // Writes the most significant byte first: 2 becomes 00 00 00 02.
    for (int shift = 24; shift >= 0; shift -= 8) reply.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  const auto utf16 = [&](const std::string& ascii) {
    // The length prefix counts characters, not bytes: "AB" gives 00 00 00 02 00 41 00 42. A zero
    // high byte is right for ASCII text only.
    word(static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) {
      reply.push_back(0);
      reply.push_back(static_cast<std::uint8_t>(c));
    }
  };
  word(0);
  word(0);
  word(2);  // a reply that carries the fault list
  word(1);
  utf16(name);
  utf16(text);
  return reply;
}

std::vector<LxControllerFault> FakeControllerState::Posted() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_posted;
}

std::vector<LxControllerFault> FakeControllerState::Cleared() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_cleared;
}

RtrLvlConfig SmallLevel(std::int32_t router, std::int32_t number, std::int32_t size, std::int32_t virtualXPTs) {
  RtrLvlConfig config;
  config.routerId = router;
  config.levelNumber = number;
  config.inputStart = config.outputStart = 1;
  config.inputEnd = config.outputEnd = size;
  config.inputLock = config.inputProtect = config.outputLock = config.outputProtect = 1;
  config.numVirtualXPTs = virtualXPTs;
  config.defaultVirtualInput = 1;
  config.chopInterval = 10;
  return config;
}

}  // namespace rtr_testing
