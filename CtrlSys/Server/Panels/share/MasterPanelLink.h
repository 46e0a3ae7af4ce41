// A client panel's link to its master (a stacking master or a server panel) in the same panel
// server: found by panel ID for each call and held only for it, so a master that goes away leaves
// its clients without one, never with a dangling one. No call holds the client's lock: the
// master takes its own, and a client never waits for its master under its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "PanelModelFrame.h"

namespace lx::panel {

class CMasterPanelLink {
 public:
  void SetMasterId(std::int32_t panelId) { m_masterId = panelId; }
  std::int32_t MasterId() const { return m_masterId.load(); }
  bool IsClient() const { return m_masterId.load() > 0; }
  // The master while the server runs it; null for none.
  std::shared_ptr<CLxPanelModel> Master(IPanelHost* host) const;
  // A press handed to the master; a master that does not know the client registers it instead,
  // and the press is lost. False when no master is running.
  bool RelayPress(const LxPanelStartParams& client, std::int32_t buttonCount, std::int32_t index) const;
  // Registers the client with its master; false when no master is running.
  bool Register(const LxPanelStartParams& client, std::int32_t buttonCount) const;

 private:
  std::atomic<std::int32_t> m_masterId{0};
};

}  // namespace lx::panel
