// How long to wait before something that keeps failing is tried again: the first pause after a
// failure that followed a steady run, doubling with each quicker failure up to the longest.
#pragma once

#include <chrono>

namespace lx {

class RestartBackOff {
 public:
  struct Settings {
    std::chrono::seconds first;
    std::chrono::seconds longest;
    // A run at least this long starts the pauses over.
    std::chrono::steady_clock::duration steadyRun;
  };

  explicit RestartBackOff(const Settings& settings) : m_settings(settings) {}

  // The pause before the next try, after a failure that came `ranFor` after the last good start
  // (0 when the start itself failed).
  std::chrono::seconds Next(std::chrono::steady_clock::duration ranFor);

 private:
  Settings m_settings;
  std::chrono::seconds m_next{0};  // 0: the next pause is the first
};

}  // namespace lx
