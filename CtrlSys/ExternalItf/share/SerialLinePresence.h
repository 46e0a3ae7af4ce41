// Whether an interface's serial line is there for its peer, by the one rule of every interface
// with a line: from a try to open its port that failed (the host has no device for the port, or
// the device does not open as one; the interface's log says why) until a try opens it. What the
// interface's serving mark tells as absent, so that the run names such a line at once instead of
// waiting for it.
#pragma once

#include <atomic>
#include <functional>

namespace lx::extitf {

class SerialLinePresence {
 public:
  // What is told at each change, on the thread that tried; set before the first try.
  void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }
  // After each try to open the line's port: whether it opened.
  void Tried(bool opened);
  // Whether the last try failed; any thread.
  bool IsAbsent() const { return m_absent.load(); }
  // Whether this host has a device for COM port `port` at all: a line it lacks is not configured
  // here, one whose device is there and fails is told with the device's reason.
  static bool HostHasDevice(int port);

 private:
  std::function<void()> m_listener;
  std::atomic<bool> m_absent{false};
};

}  // namespace lx::extitf
