// Request statistics of one client of the controller-state service: when it last asked and the
// interval it usually asks at, so that a client that falls silent can be reported.
#pragma once

#include <cstdint>

class LxControllerClientRequestStats {
 public:
  // now: the tick count in ms at creation.
  explicit LxControllerClientRequestStats(std::uint32_t now);
  virtual ~LxControllerClientRequestStats() = default;
  LxControllerClientRequestStats(const LxControllerClientRequestStats&) = default;
  LxControllerClientRequestStats& operator=(const LxControllerClientRequestStats&) = default;

  void RecordRequest(std::uint32_t now);

  std::uint32_t LastRequest() const { return m_lastRequest; }
  std::uint32_t ExpectedInterval() const { return m_expectedInterval; }
  bool IsSilent() const { return m_silent; }
  void SetSilent(bool silent) { m_silent = silent; }

 private:
  std::uint32_t m_lastRequest;
  std::uint32_t m_expectedInterval = 10000;
  bool m_silent = false;
  std::uint64_t m_sum = 0;  // wide, so that a steady client never overflows it
  std::uint32_t m_count = 1;
};
