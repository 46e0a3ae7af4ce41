// --IP: points one run of lxroute at another system by writing its address to the registry
// values Controller1IP and PrimaryHostIP, from which the client-protocol client picks its
// controller. What the values held before (or that they were missing) is put back when the
// object goes or Restore is called, however the run ends short of being killed outright. Runs
// that overlap share one record of what the values held before the first of them (kept in the
// registry, taken in turns under a file lock): the last one to end puts that back, an earlier
// one leaves the address of the latest run still under way.
#pragma once

#include <mutex>
#include <string>

namespace lx::cli {

class TemporarySystemAddress {
 public:
  TemporarySystemAddress() = default;
  ~TemporarySystemAddress() { Restore(); }
  TemporarySystemAddress(const TemporarySystemAddress&) = delete;
  TemporarySystemAddress& operator=(const TemporarySystemAddress&) = delete;

  // Writes `address` to both values and records this run. False when the registry could not be
  // written (what was written is put back at once).
  bool Set(const std::string& address);
  // Ends this run's hold: the values from before go back (a value that was missing is deleted
  // again) unless another run holds them; nothing when Set was never called.
  void Restore();

 private:
  std::mutex m_lock;  // Restore may come from a signal's thread while the run ends
  std::string m_runName;  // this run's record while it holds the values
};

}  // namespace lx::cli
