/*
 * Requests enter a bounded queue under m_lock, and one worker thread takes them out in order and
 * runs each through m_exec. Queue accepts work only while m_running is set: Start turns it on, and
 * the worker turns it off as it leaves. Setting m_queued wakes the worker, which drains the queue
 * before it waits again. After a stop request the worker finishes the salvo in hand and answers
 * the rest without running them.
 */
#include "SalvoQueue.h"

#include "Platform/Com/Activation.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr std::uint32_t kStopWaitMs = 1000;

}  // namespace

void CSalvoQueue::Start(ILxLocalDB6Itf* localDb) {
  m_exec.SetLxData(localDb);
  {
    std::lock_guard guard(m_lock);
    // Set before the thread starts: a thread stopped at once clears m_running in AnswerLeftOver,
    // and setting it afterwards would let Queue accept requests that no thread takes out.
    m_running = true;
  }
  if (!m_thread.Start([this](lx::Event& stop) { Run(stop); })) {
    std::lock_guard guard(m_lock);
    m_running = false;
    throw std::runtime_error("the salvo thread was started before");
  }
}

LxStatus CSalvoQueue::Queue(std::int32_t userId, LxBoolean allowTielines, std::int32_t salvoId, IUnknown* client) {
  Request request{userId, salvoId, allowTielines, nullptr};
  if (client != nullptr && (FAILED(client->QueryInterface(ILxSalvoClient2Itf::kIid, request.client.PutVoid())) ||
                            !request.client)) {
    m_log.Log(llmLxErrors, "ExecuteSalvo, the client of salvo ID " + std::to_string(salvoId) +
                               " does not answer ILxSalvoClient2Itf; nothing queued.");
    return sLxInvalidArgument;
  }
  // Without a client nobody would hear that the salvo cannot run: the caller is told now.
  SalvoErrorEntry why;
  if (!request.client && !m_exec.CheckRunnable(salvoId, &why)) {
    m_log.Log(llmLxErrors, "ExecuteSalvo: " + why.text + "; nothing queued.");
    return why.eStatus;
  }
  // Stays 0 when the request was accepted. With 100 requests waiting, the next one makes it 1, and
  // the log line is then written after m_lock is released.
  std::uint64_t refused = 0;
  {
    std::lock_guard guard(m_lock);
    if (!m_running) return sLxFailed;
    if (m_queue.size() < kMaxQueued) {
      m_queue.push_back(std::move(request));
    } else {
      refused = ++m_refused;
    }
  }
  if (refused != 0) {
    m_log.Log(llmLxErrors, "ExecuteSalvo: " + std::to_string(kMaxQueued) + " salvos wait already; salvo ID " +
                               std::to_string(salvoId) + " refused (" + std::to_string(refused) + " refused so far).");
    return sLxFailedResourceAlloc;
  }
  m_log.Log(llmLxTransactions, "ExecuteSalvo, salvo queued for salvo ID " + std::to_string(salvoId) + ".");
  // Set only after the push, so the woken worker finds the request. Several requests may share one
  // wake-up, because Run empties the queue each time.
  m_queued.Set();
  return sLxSuccess;
}

void CSalvoQueue::ReloadPaths(ILxLocalDB6Itf* localDb) { m_exec.SetLxData(localDb); }

void CSalvoQueue::RequestStop() { m_thread.RequestStop(); }

void CSalvoQueue::Stop() {
  m_thread.RequestStop();
  if (!m_thread.WaitForExit(kStopWaitMs)) {
    // It ends once its last device-control call answers, and keeps what it uses until then.
    m_log.Log(llmLxErrors, "The salvo thread did not end in time.");
    return;
  }
  m_exec.Release();
}

std::optional<CSalvoQueue::Request> CSalvoQueue::Next() {
  std::lock_guard guard(m_lock);
  if (m_queue.empty()) return std::nullopt;
  Request request = std::move(m_queue.front());
  m_queue.pop_front();
  return request;
}

void CSalvoQueue::Run(lx::Event& stop) {
  // The result 1 is the position of m_queued in the list; stop, at position 0, ends the loop.
  while (lx::WaitForAny({&stop, &m_queued}) == 1) {
    // Checked before each request, so a stop leaves the remaining ones in the queue for
    // AnswerLeftOver.
    while (!stop.IsSet()) {
      std::optional<Request> request = Next();
      if (!request) break;
      try {
        Execute(*request, stop);
      } catch (...) {
        lx::LogCaught(m_log, "DoSalvo");
      }
    }
  }
  AnswerLeftOver();
  m_log.Log(llmLxDebug, "Exiting salvo thread.");
}

// Through the distributor's own object, made in this process, as every part of the
// distributor reaches the routers.
void CSalvoQueue::Execute(const Request& request, lx::Event& stop) {
  ComPtr<ILxDevControl2Itf> own;
  const HRESULT hr = CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid, own.PutVoid());
  if (FAILED(hr)) m_log.LogHresult(llmLxErrors, hr, "DoSalvo, creating the distributor's own object", "");
  m_exec.SetLxControlItf(own.Get());
  m_log.Log(llmLxTransactions, "DoSalvo, executing salvo ID " + std::to_string(request.salvoId) + ".");
  m_exec.ExecuteSalvo(request.salvoId, request.userId, request.allowTielines, request.client.Get(), nullptr, &stop);
  m_exec.ReleaseLxControlItf();
}

// The requests the stopped thread will not run: nothing is queued any more, and every waiting
// client hears that its salvo did not run.
void CSalvoQueue::AnswerLeftOver() {
  std::deque<Request> left;
  {
    // Refusing new requests and taking the old ones happen under one lock, so a request is either
    // in `left` or refused by Queue. The callbacks run after the lock is released, so a slow
    // client does not block callers of Queue.
    std::lock_guard guard(m_lock);
    m_running = false;
    left.swap(m_queue);
  }
  for (const Request& request : left) {
    if (request.client) request.client->SalvoCompleteCallback(request.salvoId, sLxShuttingDown);
  }
}
