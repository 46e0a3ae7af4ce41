// CEsBusEngine: moves ES-Bus frames between the line and the command set on three threads. The
// receive thread reads the line (frames go to the command queue, acknowledgements wake the
// sender); the command thread hands each received frame to the command set; the send thread
// writes each queued frame and waits for its acknowledgement, at most three times. Both queues
// are bounded: what does not fit is dropped, counted and logged. A frame whose handling throws is
// logged and dropped; the threads go on. Stopping is cooperative.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "EsBusFrame.h"
#include "EsBusRecords.h"

class CLogFileManager2;

namespace lx::esitf {

// The line side of the engine.
class EsBusTransport {
 public:
  enum class Received { kNothing, kAck, kFrame };
  virtual ~EsBusTransport() = default;
  // One pass over the line: an acknowledgement, a whole accepted frame, or nothing within the
  // read time-outs.
  virtual Received Receive(lx::esbus::Frame& frame) = 0;
  // True when every byte of the record was written.
  virtual bool Send(const EsFrameRecord& record) = 0;
  // Throws away what the line delivered and was not read yet.
  virtual void ClearInput() = 0;
};

class CEsBusEngine {
 public:
  using Handler = std::function<void(const lx::esbus::Frame&)>;
  // Whether received commands are carried out now; when not, they are dropped and the line's
  // pending input with them.
  using MayServe = std::function<bool()>;

  static constexpr std::size_t kQueueLimit = 256;
  static constexpr int kSendAttempts = 3;
  static constexpr std::chrono::milliseconds kAckWait{100};
  static constexpr std::chrono::milliseconds kQueueWait{50};

  CEsBusEngine(EsBusTransport& transport, CLogFileManager2* log);
  ~CEsBusEngine();
  CEsBusEngine(const CEsBusEngine&) = delete;
  CEsBusEngine& operator=(const CEsBusEngine&) = delete;

  void Start(Handler handler, MayServe mayServe);
  // Stops the three threads and waits for them; frames still queued are not sent.
  void Stop();
  // Queues a frame to send; false (counted, logged) when the send queue is full.
  bool QueueFrame(const EsFrameRecord& record);

 private:
  template <class Record>
  struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Record> records;
    std::size_t lost = 0;
  };
  template <class Record>
  bool Push(Queue<Record>& queue, const Record& record, const char* what);
  template <class Record>
  bool Pop(Queue<Record>& queue, Record& record);

  template <class Work>
  void Guarded(const char* where, Work work);
  void ReceiveLoop();
  void CommandLoop();
  void SendLoop();
  void SendWithRetries(const EsFrameRecord& record);
  void Log(LxLocalLogMode level, const std::string& text);

  EsBusTransport& m_transport;
  CLogFileManager2* m_log;
  Handler m_handler;
  MayServe m_mayServe;
  std::atomic<bool> m_running{false};

  Queue<lx::esbus::Frame> m_commands;
  Queue<EsFrameRecord> m_sends;

  std::mutex m_ackLock;
  std::condition_variable m_ackArrived;
  bool m_acked = false;

  std::thread m_commandThread;
  std::thread m_sendThread;
  std::thread m_receiveThread;
};

}  // namespace lx::esitf
