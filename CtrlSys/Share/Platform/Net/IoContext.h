// lx::net::IoContext: the run loop of the network layer. Its owner starts it (one thread of its
// own) and stops it; every handler of the sockets and timers made on it runs on that thread, one
// at a time, so a program's network state needs no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace lx::net {

class IoContext {
 public:
  IoContext();
  // Stops the loop. The context outlives every socket and timer made on it.
  ~IoContext();
  IoContext(const IoContext&) = delete;
  IoContext& operator=(const IoContext&) = delete;

  // Starts the loop thread; false when it already runs.
  bool Start();
  // Ends the loop thread and waits for it; work it had not reached yet runs on the calling
  // thread before Stop returns. Not from a handler of this context.
  void Stop();
  bool IsRunning() const;

  // Runs `work` on the loop thread later.
  void Post(std::function<void()> work);
  // Runs `work` on the loop thread and returns once it has run: at once when called on the loop
  // thread or while the loop does not run (on the calling thread then, one caller at a time, so
  // that handlers still never run together).
  void RunOnLoop(const std::function<void()>& work);
  bool IsLoopThread() const;

  // `hook` runs at the end of each Stop, as a handler, once the work the loop left has run: for
  // an owner whose callers wait for an outcome only the running loop gives (a connect under way).
  // It may still run once while RemoveStopHook returns on another thread.
  std::uint64_t AddStopHook(std::function<void()> hook);
  void RemoveStopHook(std::uint64_t id);

  struct Impl;
  Impl& GetImpl() { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace lx::net
