// The DHCP service's work: one ScopeServer per served scope (Scope0, Scope1, ... up to the
// first missing key), all on one network loop, from Run until Stop.
#pragma once

#include <condition_variable>
#include <mutex>

#include "Server/LxDHCP/ScopeLeases.h"

namespace lx::dhcp {

inline constexpr const char* kServiceName = "LxDHCP";

class DhcpService {
 public:
  explicit DhcpService(Logger log) : m_log(std::move(log)) {}
  // Serves until Stop; every scope's socket is closed and the loop thread joined before it
  // returns.
  void Run();
  // Any thread.
  void Stop();

 private:
  void WaitForStop();

  Logger m_log;
  std::mutex m_lock;
  std::condition_variable m_stopped;
  bool m_stop = false;
};

}  // namespace lx::dhcp
