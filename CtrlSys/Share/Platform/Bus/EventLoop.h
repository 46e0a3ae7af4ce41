// The reading of a bus connection: a role that one thread holds at a time. A worker of the pool
// in the role reads until it has read an incoming call and runs the call itself, keeping the role:
// when the call ends it reads on, so that a call answered at once costs no thread switch. Handing
// the call or the role to another worker would put that worker's wake-up, on another processor,
// on the path of every call. While the call runs nobody reads: the role is free, and
//  - a thread waiting for the reply of a call it sent (the running call's own nested calls
//    included) takes it and reads until its reply came, sending the incoming calls it reads to
//    the pool, then gives it back: to the running call when it was that call's own, to the pool
//    otherwise (the running call may be waiting for a reply of its own by then);
//  - a call still running after kHandOnAfter has the role handed to the pool by the loop's watch,
//    so that a call that blocks (on a lock, in a long computation) keeps no other incoming call or
//    reply waiting longer than that;
//  - a read that left further messages already read hands the role to the pool at once.
// A caller that finds the connection read by another thread waits for that thread to read its
// reply. An incoming call never runs inside sdbus-c++'s read: there it would hold the
// connection's lock, blocking every send of the process, and a nested call it made could never
// have its reply read.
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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Bus/WorkerPool.h"

namespace lx::bus {

class EventLoop {
 public:
  // How long a call may keep the role before the watch hands it to the pool.
  static constexpr std::chrono::microseconds kHandOnAfter{1000};

  // `onLost` runs once, on the thread that was reading, when the connection fails; nothing is
  // read after it.
  EventLoop(sdbus::IConnection& connection, WorkerPool& pool, std::function<void()> onLost);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs the task of an incoming call. Called while a worker reads for itself, it runs on that
  // worker once the read has returned (the first call of a read; any further ones go to the
  // pool); elsewhere, a caller's read for its reply included, it goes to the pool, where a full
  // queue of calls refuses it (WorkerPool::PostCall).
  Posted RunIncomingCall(std::function<void()> task);
  // As RunIncomingCall, for work that must not be refused (a signal's clean-up); false once the
  // pool has been stopped.
  bool RunIncoming(std::function<void()> task);
  // Runs `task` on this thread once the read in progress here has returned (outside sdbus-c++'s
  // reading and its lock), before the thread reads on; at once on a thread that is not reading.
  // For what a reply handler must not do inside the read: let go of the proxy it belongs to, or
  // run a caller's completion. A thread that reads for the reply of its own call hands these
  // tasks to the pool instead, in the order they came: they are other calls' completions, which
  // must not run inside its call (it may hold locks they take).
  static void AfterRead(std::function<void()> task);
  // Starts reading, on a thread of the pool.
  void Start();
  // Called after anything was sent on the connection from any thread; `replyTimeoutUs` is the
  // time-out of the reply the message waits for (0: none).
  void Sent(std::uint64_t replyTimeoutUs);
  // For a thread waiting for the reply of a call it sent: while the role is free, takes it and
  // reads until `arrived()` (the reply, or the end of the wait) or the reading ends, then gives it
  // back. Returns at once when another thread reads: that one reads the reply.
  void ReadUntil(const std::function<bool()>& arrived);
  // Ends the reading and waits until no thread reads any more; a call read before still runs (on
  // a thread of the pool). Idempotent. Never called from within a read.
  void Stop();
  // True once the reading has ended for good (stopped, or the connection failed) and no thread
  // is still in it, the call it read included: the loop may then be destroyed on any thread.
  bool Finished() const { return m_readsInFlight.load() == 0; }

 private:
  using Clock = std::chrono::steady_clock;
  // Who has the role: a task of the pool on its way to it, a thread reading, the thread of the
  // call a worker read (nobody reads: free), or nobody ever again.
  enum class Role { kPosted, kReading, kRunning, kEnded };
  // What a reader sleeps on: the connection's poll events and time-out (computed by whoever
  // read last, so that a new reader sleeps without taking the connection's lock), and the wake-up.
  struct Wait {
    int fd;
    short events;
    int timeoutMs;
  };
  struct Reading;

  // The first call of a worker's read runs on that worker once the read has returned.
  bool TakeWhileReading(std::function<void()>& task);
  // The role as a task of the pool: reads until a call was taken, runs it, and reads on while
  // the role is still its own when the call ends.
  void Read();
  void PostRead();
  // After a worker's read: the role goes to the call taken (free while it runs), to the pool when
  // more was read already, or ends. False when the worker has no call to run.
  bool EndWorkerRead(Reading& reading, bool connected);
  // Frees the role while `runner`'s call runs, watched from now on; true when the watch sleeps
  // and must be woken.
  bool FreeLocked(const Reading& runner);
  // When the call taken has ended: whether its worker has the role back.
  bool TakeBack(Reading& reading);
  // Reads into `reading` until `done()`, the loop stops or the connection fails; false on failure.
  bool ReadFor(Reading& reading, const std::function<bool()>& done);
  // Runs what the handlers of the last read left for after it (AfterRead).
  static void RunAfterRead(Reading& reading);
  // After each read: a worker runs what its handlers left for after it (RunAfterRead); a caller
  // reading for its reply hands it to the pool, in order.
  void FinishRead(Reading& reading);
  // Hands the role of a call running longer than kHandOnAfter to the pool; sleeps for good while
  // no call runs.
  void Watch();
  Wait NextWait() const;
  void Sleep(const Wait& wait);
  void Wake();

  static thread_local Reading* s_reading;        // this thread's read, while it reads
  static thread_local const Reading* s_running;  // the read whose call this thread runs

  sdbus::IConnection& m_connection;
  WorkerPool& m_pool;
  std::function<void()> m_onLost;
  int m_wakeFd = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_readsInFlight{0};  // reading tasks posted or running, callers reading

  std::mutex m_mutex;
  std::condition_variable m_readerLeft;
  std::atomic<Role> m_role{Role::kPosted};  // changed under m_mutex; looked at without it first
  Wait m_wait{-1, 0, 0};                // what the next reader sleeps on
  const Reading* m_runner = nullptr;    // the worker whose call runs, wanting the role back
  Clock::time_point m_runSince;         // when the role last became free
  bool m_ranSinceWatch = false;         // a call ran since the watch last looked
  bool m_watchParked = false;           // the watch sleeps until a call runs
  std::condition_variable m_watchWake;
  std::thread m_watch;
};

}  // namespace lx::bus
