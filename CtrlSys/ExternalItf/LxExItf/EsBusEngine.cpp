/*
 * Runs three threads around two queues and one acknowledgement flag. A received frame goes from
 * the transport through the command queue to the handler, while outgoing records pushed through
 * QueueFrame wait for the send thread. Each queue has its own lock; the receive and send threads
 * share another for the flag. The loops run until Stop clears m_running.
 */
#include "EsBusEngine.h"

#include <exception>

#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::esitf {

CEsBusEngine::CEsBusEngine(EsBusTransport& transport, CLogFileManager2* log) : m_transport(transport), m_log(log) {}

CEsBusEngine::~CEsBusEngine() { Stop(); }

void CEsBusEngine::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

void CEsBusEngine::Start(Handler handler, MayServe mayServe) {
  // A call while running changes nothing, not even the handlers. Those are stored before the
  // threads start, because the command thread reads them without a lock.
  if (m_running.exchange(true)) return;
  m_handler = std::move(handler);
  m_mayServe = std::move(mayServe);
  m_commandThread = std::thread([this] { CommandLoop(); });
  m_sendThread = std::thread([this] { SendLoop(); });
  m_receiveThread = std::thread([this] { ReceiveLoop(); });
}

void CEsBusEngine::Stop() {
  // Cleared before the wake-ups, or a woken thread would find nothing changed and sleep again.
  // Stop must not run on one of the three threads, which would then join itself.
  m_running = false;
  m_commands.ready.notify_all();
  m_sends.ready.notify_all();
  m_ackArrived.notify_all();
  for (std::thread* thread : {&m_commandThread, &m_sendThread, &m_receiveThread}) {
    if (thread->joinable()) thread->join();
  }
}

template <class Record>
bool CEsBusEngine::Push(Queue<Record>& queue, const Record& record, const char* what) {
  std::size_t lost = 0;
  {
    std::lock_guard lock(queue.lock);
    if (queue.records.size() < kQueueLimit) {
      queue.records.push_back(record);
      queue.ready.notify_one();
      return true;
    }
    // The new frame is the one dropped; queued ones keep their places. The count is never reset,
    // so losses 1, 100, 200 and so on are logged.
    lost = ++queue.lost;
  }
  if (lost == 1 || lost % 100 == 0) {
    Log(llmLxWarnings,
        std::string("The ") + what + " queue is full: " + std::to_string(lost) + " frames dropped so far.");
  }
  return false;
}

template <class Record>
bool CEsBusEngine::Pop(Queue<Record>& queue, Record& record) {
  std::unique_lock lock(queue.lock);
  queue.ready.wait_for(lock, kQueueWait, [&] { return !queue.records.empty() || !m_running; });
  // On stop this is false even with records left.
  if (queue.records.empty() || !m_running) return false;
  record = queue.records.front();
  queue.records.pop_front();
  return true;
}

bool CEsBusEngine::QueueFrame(const EsFrameRecord& record) { return Push(m_sends, record, "send"); }

template <class Work>
void CEsBusEngine::Guarded(const char* where, Work work) {
  // What goes wrong with one frame costs that frame only: the threads go on.
  try {
    work();
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine(where));
  }
}

void CEsBusEngine::ReceiveLoop() {
  lx::esbus::Frame frame{};
  while (m_running) {
    Guarded("CLxExItfProtocolBase::ReceiveLoop", [&] {
      switch (m_transport.Receive(frame)) {
        case EsBusTransport::Received::kAck: {
          std::lock_guard lock(m_ackLock);
          m_acked = true;
          m_ackArrived.notify_all();
          break;
        }
        case EsBusTransport::Received::kFrame:
          Push(m_commands, frame, "command");
          break;
        case EsBusTransport::Received::kNothing:
          break;
      }
    });
  }
}

void CEsBusEngine::CommandLoop() {
  lx::esbus::Frame frame{};
  while (m_running) {
    if (!Pop(m_commands, frame)) continue;
    Guarded("CLxExItfProtocolBase::CommandLoop", [&] {
      if (m_mayServe && !m_mayServe()) {
        // A standby controller leaves the shared line to its partner.
        m_transport.ClearInput();
        return;
      }
      m_handler(frame);
    });
  }
}

void CEsBusEngine::SendLoop() {
  EsFrameRecord record;
  while (m_running) {
    if (!Pop(m_sends, record)) continue;
    Guarded("CLxExItfProtocolBase::SendLoop", [&] { SendWithRetries(record); });
  }
}

void CEsBusEngine::SendWithRetries(const EsFrameRecord& record) {
  // With no acknowledgement the frame is written three times, with up to 100 ms of waiting after
  // each, logging retryCount 2, 1 and 0, and is then given up. A failed write also waits and uses
  // up an attempt.
  for (int left = kSendAttempts; left > 0 && m_running;) {
    std::unique_lock lock(m_ackLock);
    // An acknowledgement that came before this write answered an earlier frame, not this one.
    m_acked = false;
    // Released so that the receive thread can record an acknowledgement during the write; the wait
    // tests m_acked first and then returns at once.
    lock.unlock();
    if (!m_transport.Send(record)) Log(llmLxErrors, "Failed at ProtocolEsSerial::SendOutMessage");
    lock.lock();
    const bool acked = m_ackArrived.wait_for(lock, kAckWait, [this] { return m_acked || !m_running; }) && m_acked;
    --left;
    if (acked) return;
    lock.unlock();
    Log(llmLxWarnings, "SendLoop: Did not get Ack, retryCount = " + std::to_string(left) + ".");
  }
}

}  // namespace lx::esitf
