// CLxSession: the panel server's UDP link to all panels. A receive socket (port 814 by default)
// whose thread turns each datagram into a record on the bounded receive queue and wakes the
// server's message loop; a send socket (port 813, broadcast on) whose thread sends what
// SendLxMsg queued. No caller ever blocks on a socket; both threads stop when asked.
//
// Datagrams that do not decode (short, oversize, a length word that is not what arrived, a code
// no panel sends) are dropped and counted by reason; records that find a queue full are dropped,
// counted and logged.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "PanelMessage.h"
#include "PanelSession.h"
#include "Platform/Sys/SyncObjects.h"

class CLogFileManager2;

namespace lx::panel {

struct SessionSettings {
  std::uint16_t receivePort = kPanelPort814;  // 0: a free port (tests)
  std::uint16_t sendPort = kPanelPort813;
  std::string bindAddress = "0.0.0.0";
  std::size_t receiveQueueLimit = 4096;
  std::size_t sendQueueLimit = 4096;
  // Addresses whose traffic is counted one by one; the traffic of further ones only in total,
  // since any sender can make up addresses.
  std::size_t trackedPeerLimit = 1024;
};

struct Traffic {
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
};

struct SessionCounters {
  Traffic received;
  Traffic sent;
  std::array<std::uint64_t, kDecodeResults> decoded{};  // by DecodeResult
  std::uint64_t receiveQueueDrops = 0;
  std::uint64_t sendQueueDrops = 0;
  std::uint64_t oversizeSends = 0;
  std::uint64_t sendErrors = 0;
  std::uint64_t untrackedDatagrams = 0;  // from or to addresses beyond trackedPeerLimit
};

// A bounded FIFO of records; what does not fit is refused and counted.
class CSocketQ {
 public:
  explicit CSocketQ(std::size_t limit) : m_limit(limit) {}
  // False (the record stays with the caller) when the queue is full.
  bool Enqueue(PanelMsgPtr& msg);
  PanelMsgPtr Dequeue();
  std::size_t Count() const;
  std::uint64_t Drops() const { return m_drops.load(); }

 private:
  const std::size_t m_limit;
  mutable std::mutex m_lock;
  std::deque<PanelMsgPtr> m_queue;
  std::atomic<std::uint64_t> m_drops{0};
};

class CLxSession final : public ILxSession {
 public:
  CLxSession(CLogFileManager2* log, SessionSettings settings);
  ~CLxSession() override;
  CLxSession(const CLxSession&) = delete;
  CLxSession& operator=(const CLxSession&) = delete;

  // Starts the threads. A port that cannot be bound yet (another program holds it) is logged;
  // the receive thread tries again every 250 ms, the send thread at each message. Always true.
  bool Open(std::string* error);
  // Stops both threads (each notices within 100 ms) and frees what the queues still hold.
  void Close();

  HRESULT SendLxMsg(PanelMsgPtr& msg) override;
  HRESULT GetLxMsg(PanelMsgPtr* out) override;
  HRESULT GetReceiveQueueDepth(std::int32_t* out) override;
  HRESULT GetSendQueueDepth(std::int32_t* out) override;

  // Set once per datagram queued; the consumer drains the whole queue at each wake.
  lx::Event& MessageEvent() { return m_messageEvent; }
  std::uint16_t ReceivePort() const { return m_boundReceivePort; }
  // False while a port is held by another program: nothing is heard or sent on it meanwhile.
  bool SocketsBound() const { return m_boundReceivePort.load() != 0 && m_boundSendPort.load() != 0; }
  std::uint16_t SendPort() const { return m_boundSendPort; }
  SessionCounters Counters() const;
  // What went to, and came from, one address (network order); nullopt-like zero when none.
  bool TrafficTo(std::uint32_t address, Traffic* out) const;
  bool TrafficFrom(std::uint32_t address, Traffic* out) const;
  // Datagrams and bytes both ways, and the milliseconds since Open.
  void GetTrafficCounts(std::uint64_t* datagrams, std::uint64_t* bytes, std::uint64_t* elapsedMs) const;

 private:
  bool BindReceiveSocket(std::string* error);
  bool BindSendSocket(std::string* error);
  void ReceiveThread();
  void SendThread();
  void ReceiveOne(std::array<std::uint8_t, kReceiveBufferBytes>& buffer);
  void SendOne(const LxPanelMsg& msg);
  void LogDrop(const char* queue, std::uint64_t drops);
  // Adds one datagram to the address's traffic, or to the untracked count once the table is
  // full; under the counters lock.
  void CountPeer(std::map<std::uint32_t, Traffic>& peers, std::uint32_t address, std::uint64_t bytes);
  bool Verbose() const;
  void Log(int level, const std::string& text) const;

  CLogFileManager2* m_log;
  const SessionSettings m_settings;
  int m_receiveSocket = -1;
  int m_sendSocket = -1;
  std::atomic<std::uint16_t> m_boundReceivePort{0};
  std::atomic<std::uint16_t> m_boundSendPort{0};
  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_messageCounter{0};
  std::uint32_t m_openTick = 0;

  CSocketQ m_receiveQueue;
  CSocketQ m_sendQueue;
  lx::Event m_messageEvent{false};
  std::mutex m_sendWakeLock;
  std::condition_variable m_sendWake;

  mutable std::mutex m_countersLock;
  SessionCounters m_counters;
  std::map<std::uint32_t, Traffic> m_sentTo;
  std::map<std::uint32_t, Traffic> m_receivedFrom;

  std::thread m_receiveThread;
  std::thread m_sendThread;
};

}  // namespace lx::panel
