// --IP: points one run of lxroute at another system by writing its address to the registry
// values Controller1IP and PrimaryHostIP, from which the client-protocol client picks its
// controller. What the values held before (or that they were missing) is put back when the
// object goes or Restore is called, however the run ends short of being killed outright.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace lx::cli {

class TemporarySystemAddress {
 public:
  TemporarySystemAddress() = default;
  ~TemporarySystemAddress() { Restore(); }
  TemporarySystemAddress(const TemporarySystemAddress&) = delete;
  TemporarySystemAddress& operator=(const TemporarySystemAddress&) = delete;

  // Writes `address` to both values; the first call records what they held. False when the
  // registry could not be written (what was written is put back at once).
  bool Set(const std::string& address);
  // Puts the recorded values back (a value that was missing is deleted again); nothing when
  // Set was never called.
  void Restore();

 private:
  struct Saved {
    std::optional<std::string> controller;
    std::optional<std::string> primaryHost;
  };
  std::mutex m_lock;  // Restore may come from a signal's thread while the run ends
  std::optional<Saved> m_saved;
};

}  // namespace lx::cli
