// Stacked panels: a server panel (4742, 4749) and its client panels (4746, 4748), which must
// start after their server. The dependency table lists the clients of each server with a delay;
// a server's panel object, when it initialises, creates the start-up event of each client, which
// the server's panel thread sets to release the client.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Sys/SyncObjects.h"

namespace lx::panel {

struct StackClient {
  std::int32_t clientId = 0;
  std::int32_t delayCount = 0;  // units of 500 ms
};

class CPanelStack {
 public:
  void AddDependency(std::int32_t serverId, StackClient client);
  // Adds the client under the server, or gives the entry it has there the client's delay: a
  // server that reads its clients again never lists one twice.
  void SetDependency(std::int32_t serverId, StackClient client);
  std::vector<StackClient> ClientsOf(std::int32_t serverId) const;
  // The servers whose clients include `clientId`, in ascending order.
  std::vector<std::int32_t> ServersOf(std::int32_t clientId) const;
  // Creates the client's start-up event (a server's panel object does this as it initialises).
  void CreateStartupEvent(std::int32_t clientId);
  // The client's event once it exists: waits for it up to `timeoutMs`, or until `stop` is set.
  std::shared_ptr<lx::Event> WaitForStartupEvent(std::int32_t clientId, std::uint32_t timeoutMs, lx::Event& stop);
  // Releases a waiting client; false when it has no event yet.
  bool Release(std::int32_t clientId);

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_eventAdded;
  std::multimap<std::int32_t, StackClient> m_dependencies;
  std::map<std::int32_t, std::shared_ptr<lx::Event>> m_events;
};

}  // namespace lx::panel
