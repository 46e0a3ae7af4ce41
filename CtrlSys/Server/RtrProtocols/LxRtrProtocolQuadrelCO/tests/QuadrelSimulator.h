// The Quadrel router simulator (tests/quadrel_sim.py) as a process of its own on a free loopback
// UDP port; and what a host needs for the plug-in: the message file its frames come from under
// the install root, and a free local port as the setting "QuadrelLocalPort".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PeerScript.h"

namespace lx::quadrel::testing {

// Writes the message file and the local-port setting (into the process's registry and install
// root, as a test site or the install roots made them).
void PrepareQuadrelHost();

class QuadrelSimulator {
 public:
  QuadrelSimulator() : m_peer(LX_QUADREL_SIMULATOR, {}) {}

  std::string InitString() const { return "E1,127.0.0.1,HP:" + m_peer.FirstLine(); }
  // Every datagram received so far, in hex.
  std::vector<std::string> Journal() const { return m_peer.Journal(); }
  void Stop() { m_peer.Stop(); }

 private:
  lx::rtrprotocol::testing::PeerScript m_peer;
};

}  // namespace lx::quadrel::testing
