// A router simulator script (PeerScript, started with the serial device as its first argument
// after the journal) on the far end of a socat pseudo-terminal pair, whose near end the registry
// names as COM<port>; socat is stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeerScript.h"

namespace lx::rtrprotocol::testing {

class SerialPeerProcess {
 public:
  SerialPeerProcess(const std::string& script, int comPort, const std::vector<std::string>& options = {});
  ~SerialPeerProcess();
  SerialPeerProcess(const SerialPeerProcess&) = delete;
  SerialPeerProcess& operator=(const SerialPeerProcess&) = delete;

  // Stops the simulator and leaves the line: a router switched off.
  void StopPeer() { m_peer->Stop(); }
  std::vector<std::string> Journal() const { return m_peer->Journal(); }
  bool WaitForFrames(const std::string& prefix, std::size_t count = 1) const { return m_peer->WaitForJournal(prefix, count); }

 private:
  std::filesystem::path m_dir;
  pid_t m_socat = -1;
  std::unique_ptr<PeerScript> m_peer;
};

}  // namespace lx::rtrprotocol::testing
