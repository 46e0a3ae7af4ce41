// The controller-state service of one controller without a partner, whose master service runs,
// as a process for tests and benchmarks of programs that ask whether this controller is active
// (run it in a network namespace of the caller's own, so that UDP 6557 is its alone).
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace lx::testing {

class SingleControllerService {
 public:
  // Starts `program` (the LxCtrlStateServiceHost) with its registry, flags and log in `dir`.
  SingleControllerService(const std::filesystem::path& dir, const char* program);
  // Stops it (SIGTERM) and waits for it.
  ~SingleControllerService();
  SingleControllerService(const SingleControllerService&) = delete;
  SingleControllerService& operator=(const SingleControllerService&) = delete;

  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

}  // namespace lx::testing
