// The control-system simulator (tests/tessel_sim.py) as a process of its own on a free loopback
// port, with the journal of every payload it received; stopped when the object goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PeerScript.h"

namespace lx::tessel::testing {

class TesselSimulator {
 public:
  explicit TesselSimulator(const std::vector<std::string>& options = {})
      : m_peer(LX_TESSEL_SIMULATOR, options), m_port(static_cast<std::uint16_t>(std::stoi(m_peer.FirstLine()))) {}

  std::uint16_t Port() const { return m_port; }
  // The init string of a control point on this simulator, with `options` after the address.
  std::string InitString(const std::string& options = "") const {
    return "E1,127.0.0.1,HP:" + std::to_string(m_port) + (options.empty() ? "" : " " + options);
  }
  // Every payload received so far, TABs shown as ','.
  std::vector<std::string> Journal() const { return m_peer.Journal(); }
  bool Received(const std::string& payload) const;

 private:
  lx::rtrprotocol::testing::PeerScript m_peer;
  std::uint16_t m_port;
};

inline bool TesselSimulator::Received(const std::string& payload) const {
  for (const std::string& line : Journal())
    if (line == payload) return true;
  return false;
}

}  // namespace lx::tessel::testing
