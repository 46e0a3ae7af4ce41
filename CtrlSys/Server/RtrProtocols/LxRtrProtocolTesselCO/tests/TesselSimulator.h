// The control-system simulator (tests/tessel_sim.py) as a process of its own on a free loopback
// port, with the journal of every payload it received; stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lx::tessel::testing {

class TesselSimulator {
 public:
  explicit TesselSimulator(const std::vector<std::string>& options = {});
  ~TesselSimulator();
  TesselSimulator(const TesselSimulator&) = delete;
  TesselSimulator& operator=(const TesselSimulator&) = delete;

  std::uint16_t Port() const { return m_port; }
  // The init string of a control point on this simulator, with `options` after the address.
  std::string InitString(const std::string& options = "") const;
  // Every payload received so far, TABs shown as ','.
  std::vector<std::string> Journal() const;
  bool Received(const std::string& payload) const;

 private:
  std::filesystem::path m_journal;
  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
};

}  // namespace lx::tessel::testing
