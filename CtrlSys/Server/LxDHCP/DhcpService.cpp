/*
 * Run starts the loop, starts a server for each scope that can be served, then blocks its caller
 * until Stop sets m_stop under m_lock. Teardown runs backwards, servers before the loop they work
 * on.
 */
#include "Server/LxDHCP/DhcpService.h"

#include <memory>
#include <vector>

#include "Platform/Net/IoContext.h"
#include "Server/LxDHCP/ScopeRegistry.h"
#include "Server/LxDHCP/ScopeServer.h"

namespace lx::dhcp {

void DhcpService::Run() {
  lx::net::IoContext context;
  context.Start();
  AdapterScopes adapters;  // outlives the servers
  std::vector<std::unique_ptr<ScopeServer>> servers;
  for (int index = 0;; ++index) {
    const ScopeReading reading = ReadScope(index);
    if (reading.outcome == ScopeReading::Outcome::kNoScope) break;
    if (reading.outcome == ScopeReading::Outcome::kNotServed) {
      m_log("Scope " + std::to_string(index) + " not served: " + reading.why);
      // A scope passed over here doesn't end the walk: with Scope1 unusable, Scope2 is still read.
      continue;
    }
    servers.push_back(std::make_unique<ScopeServer>(context, reading.scope, adapters, m_log));
    servers.back()->Start();
  }
  if (servers.empty()) m_log("No scope to serve under HKLM\\" + std::string(kDhcpKey));
  WaitForStop();
  servers.clear();  // each closes its socket and timer on the loop
  context.Stop();
}

void DhcpService::WaitForStop() {
  std::unique_lock lock(m_lock);
  // The predicate lets a Stop that came before this wait end it at once.
  m_stopped.wait(lock, [this] { return m_stop; });
}

void DhcpService::Stop() {
  std::lock_guard lock(m_lock);
  m_stop = true;
  m_stopped.notify_all();
}

}  // namespace lx::dhcp
