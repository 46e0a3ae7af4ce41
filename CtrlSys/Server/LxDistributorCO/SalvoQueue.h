// CSalvoQueue: the distributor's salvo requests, queued by ExecuteSalvo and run one at a time in
// request order on the salvo thread, each through the executor and the distributor's own
// device control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Platform/Sys/StoppableThread.h"
#include "Utilities/SalvoEngine/SalvoExec.h"

class CLogFileManager2;

class CSalvoQueue {
 public:
  // Requests that may wait for the salvo thread; one more is refused with sLxFailedResourceAlloc.
  static constexpr std::size_t kMaxQueued = 100;

  explicit CSalvoQueue(CLogFileManager2& log) : m_log(log), m_exec(&log) {}

  // Gives the executor the configuration and starts the salvo thread; throws when it cannot.
  void Start(ILxLocalDB6Itf* localDb);
  // Queues a salvo: 0 when queued, else the status the caller answers (a client that is no
  // salvo client, no salvo thread running, kMaxQueued requests waiting already). `client` may be null: nobody hears the outcome, so a
  // salvo that cannot run (unknown ID, a path outside the salvo folder, a file missing, not
  // writable or with a bad line) is refused with its status instead of queued, and logged.
  LxStatus Queue(std::int32_t userId, LxBoolean allowTielines, std::int32_t salvoId, IUnknown* client);
  // After a configuration change: the salvo table read again; never waits for a running salvo.
  void ReloadPaths(ILxLocalDB6Itf* localDb);
  // Ends the running salvo's pauses and the thread after that salvo; requests still queued are
  // answered sLxShuttingDown.
  void RequestStop();
  // RequestStop, then waits a short while for the thread; once it has ended, the executor lets
  // go of the configuration.
  void Stop();

 private:
  struct Request {
    std::int32_t userId = 0;
    std::int32_t salvoId = 0;
    LxBoolean allowTielines = lxbTrue;
    ComPtr<ILxSalvoClient2Itf> client;
  };

  void Run(lx::Event& stop);
  std::optional<Request> Next();
  void Execute(const Request& request, lx::Event& stop);
  void AnswerLeftOver();

  CLogFileManager2& m_log;
  lx::salvo::CLxSalvoExec m_exec;
  std::mutex m_lock;  // guards the queue and m_running; never held while a salvo runs
  std::deque<Request> m_queue;
  std::uint64_t m_refused = 0;  // requests refused because the queue was full
  bool m_running = false;
  lx::Event m_queued{false};
  lx::StoppableThread m_thread;
};
