// The reading of a bus connection: a role the threads of the worker pool take in turns. The
// thread in the role reads until it has read an incoming call, hands the role on to an idle
// worker and runs the call itself. Handing the call to a worker instead would put that worker's
// wake-up, on another processor, on the path of every call; the worker woken here wakes while the
// call already runs. The call runs only after sdbus-c++ has returned from reading: inside, it
// would hold the connection's lock, blocking every send of the process, and a nested call it made
// could never have its reply read.
//
// sdbus-c++'s own loop computes what it waits for before it sleeps and is not woken by a message
// queued on another thread: a call or reply larger than the socket's buffer then stays in the
// queue until something else happens on the connection. Whoever reads is woken after a send that
// left part of its message queued (Sent) and recomputes its poll events each time, so the rest of
// a queued message goes out as soon as the socket has room. A send the socket took whole needs no
// wake-up: the reader would only go back to sleep, a switch of threads on every call. The reader
// sleeps at most a second, so that a reply time-out of a call sent while it slept is counted from
// its next wake-up at the latest; a call with a shorter time-out wakes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Bus/WorkerPool.h"

namespace lx::bus {

class EventLoop {
 public:
  // `onLost` runs once, on the thread that was reading, when the connection fails; nothing is
  // read after it.
  EventLoop(sdbus::IConnection& connection, WorkerPool& pool, std::function<void()> onLost);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs the task of an incoming call. Called while reading, it runs on the reading thread once
  // the read has returned (the first call of a read; any further ones go to the pool); elsewhere
  // it goes to the pool, where a full queue of calls refuses it (WorkerPool::PostCall).
  Posted RunIncomingCall(std::function<void()> task);
  // As RunIncomingCall, for work that must not be refused (a signal's clean-up); false once the
  // pool has been stopped.
  bool RunIncoming(std::function<void()> task);
  // Runs `task` on this thread once the read in progress here has returned (outside sdbus-c++'s
  // reading and its lock), before the thread reads on; at once on a thread that is not reading.
  // For what a reply handler must not do inside the read: let go of the proxy it belongs to, or
  // run a caller's completion.
  static void AfterRead(std::function<void()> task);
  // Starts reading, on a thread of the pool.
  void Start();
  // Called after anything was sent on the connection from any thread; `replyTimeoutUs` is the
  // time-out of the reply the message waits for (0: none).
  void Sent(std::uint64_t replyTimeoutUs);
  // Ends the reading and waits until no thread reads any more; a call read before still runs (on
  // a thread of the pool). Idempotent. Never called from within a read.
  void Stop();
  // True once the reading has ended for good (stopped, or the connection failed) and no thread
  // is still in it, the call it read included: the loop may then be destroyed on any thread.
  bool Finished() const { return m_readsInFlight.load() == 0; }

 private:
  // The first call of a read runs on the reading thread once the read has returned.
  bool TakeWhileReading(std::function<void()>& task);
  // What a reader sleeps on: the connection's poll events and time-out (computed by whoever
  // read last, so that a new reader sleeps without taking the connection's lock), and the wake-up.
  struct Wait {
    int fd;
    short events;
    int timeoutMs;
  };
  struct Reading;
  // The reading role, a task of the pool: sleeps on `wait`, reads until a call was taken, the
  // loop stops or the connection fails, then hands the role on and runs the call taken.
  void Read(Wait wait);
  void PostRead(Wait wait);
  // Reads into `reading` until it took a call or the loop stops; false when the connection failed.
  bool ReadUntilTaken(Reading& reading);
  // Runs what the handlers of the last read left for after it (AfterRead).
  static void RunAfterRead(Reading& reading);
  Wait NextWait() const;
  void Sleep(const Wait& wait);
  void Wake();

  static thread_local Reading* s_reading;  // this thread's read, while it reads

  sdbus::IConnection& m_connection;
  WorkerPool& m_pool;
  std::function<void()> m_onLost;
  int m_wakeFd = -1;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_readerLeft;
  bool m_reading = false;
  std::atomic<int> m_readsInFlight{0};  // reading tasks posted or running
};

}  // namespace lx::bus
