/*
 * Keeps two tables under one lock: the clients of each server, and one start-up event per client.
 * CreateStartupEvent wakes threads blocked in WaitForStartupEvent, which returns the event without
 * waiting on it; Release sets that event.
 */
#include "PanelStack.h"

#include <algorithm>
#include <chrono>

namespace lx::panel {

void CPanelStack::AddDependency(std::int32_t serverId, StackClient client) {
  std::lock_guard guard(m_lock);
  m_dependencies.emplace(serverId, client);
}

void CPanelStack::SetDependency(std::int32_t serverId, StackClient client) {
  std::lock_guard guard(m_lock);
  for (auto [it, end] = m_dependencies.equal_range(serverId); it != end; ++it) {
    if (it->second.clientId == client.clientId) {
      it->second.delayCount = client.delayCount;
      return;
    }
  }
  m_dependencies.emplace(serverId, client);
}

std::vector<StackClient> CPanelStack::ClientsOf(std::int32_t serverId) const {
  std::lock_guard guard(m_lock);
  std::vector<StackClient> clients;
  for (auto [it, end] = m_dependencies.equal_range(serverId); it != end; ++it) clients.push_back(it->second);
  std::stable_sort(clients.begin(), clients.end(),
                   [](const StackClient& a, const StackClient& b) { return a.clientId < b.clientId; });
  return clients;
}

std::vector<std::int32_t> CPanelStack::ServersOf(std::int32_t clientId) const {
  std::lock_guard guard(m_lock);
  std::vector<std::int32_t> servers;
  for (const auto& [server, client] : m_dependencies) {
    // The map is walked in ascending server order, so repeats of a server are neighbours and
    // comparing with the last one found is enough.
    if (client.clientId == clientId && (servers.empty() || servers.back() != server)) servers.push_back(server);
  }
  return servers;
}

void CPanelStack::CreateStartupEvent(std::int32_t clientId) {
  {
    std::lock_guard guard(m_lock);
    // A second call replaces the client's event; a thread holding the earlier one keeps it, but
    // Release no longer reaches it.
    m_events[clientId] = std::make_shared<lx::Event>(false);
  }
  m_eventAdded.notify_all();
}

// Checks again whenever an event is added, and every 100 ms for the stop request.
std::shared_ptr<lx::Event> CPanelStack::WaitForStartupEvent(std::int32_t clientId, std::uint32_t timeoutMs,
                                                            lx::Event& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(m_lock);
  for (;;) {
    // Looked up before the stop and deadline tests, so an existing event is returned even with
    // timeoutMs 0.
    if (auto found = m_events.find(clientId); found != m_events.end()) return found->second;
    if (stop.IsSet() || std::chrono::steady_clock::now() >= deadline) return nullptr;
    // The wait gives up the lock, letting CreateStartupEvent in. The deadline is tested only
    // between waits: with timeoutMs 250 and no event, null comes after about 300 ms.
    m_eventAdded.wait_for(lock, std::chrono::milliseconds(100));
  }
}

bool CPanelStack::Release(std::int32_t clientId) {
  std::lock_guard guard(m_lock);
  auto found = m_events.find(clientId);
  if (found == m_events.end()) return false;
  found->second->Set();
  return true;
}

}  // namespace lx::panel
