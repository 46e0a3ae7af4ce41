// The Pellton controller simulator (tests/pellton_sim.py) as a process of its own on the far end
// of a socat pseudo-terminal pair, whose near end the registry names as COM<port>; both
// processes are stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lx::pellton::testing {

class PelltonSimulator {
 public:
  PelltonSimulator(int comPort, const std::vector<std::string>& options = {});
  ~PelltonSimulator();
  PelltonSimulator(const PelltonSimulator&) = delete;
  PelltonSimulator& operator=(const PelltonSimulator&) = delete;

  // Every frame received so far, in hex.
  std::vector<std::string> Journal() const;
  // Waits (5 s at most) until `count` frames that begin with `hexPrefix` have arrived.
  bool WaitForFrames(const std::string& hexPrefix, std::size_t count = 1) const;

 private:
  std::filesystem::path m_dir;
  pid_t m_socat = -1;
  pid_t m_sim = -1;
};

}  // namespace lx::pellton::testing
