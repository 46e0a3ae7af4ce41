// CLxSession: the panel server's UDP link to all panels, on the process's network loop (no
// thread of its own). A receive socket (port 814 by default) whose handler turns each datagram
// into a record on the bounded receive queue and wakes the server's message loop; a send socket
// (port 813, broadcast on) from which the loop sends what SendLxMsg queued. No caller ever
// blocks on a socket.
//
// Datagrams that do not decode (short, oversize, a length word that is not what arrived, a code
// no panel sends) are dropped and counted by reason; records that find a queue full are dropped,
// counted and logged.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "PanelMessage.h"
#include "PanelSession.h"
#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/Timer.h"
#include "Platform/Net/UdpSocket.h"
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
  CLxSession(CLogFileManager2* log, SessionSettings settings,
             lx::net::IoContext& context = lx::net::SharedIoContext());
  ~CLxSession() override;
  CLxSession(const CLxSession&) = delete;
  CLxSession& operator=(const CLxSession&) = delete;

  // Binds both ports and starts receiving. A port that cannot be bound yet (another program
  // holds it) is logged; the receive port is tried again every 250 ms, the send port at each
  // message. Always true. Not from a handler of the session's loop.
  bool Open(std::string* error);
  // Closes both sockets (no handler of theirs runs afterwards) and frees what the queues still
  // hold. Not from a handler of the session's loop.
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
  // The loop thread's, as everything below that touches a socket.
  bool BindReceiveSocket(std::string* error);
  bool BindSendSocket(std::string* error);
  void StartReceiving();
  // Tries the receive port again in 250 ms, and so on until it is bound.
  void RebindLater();
  void Rebind();
  void OnDatagram(const lx::net::Datagram& datagram);
  void OnReceiveFailed(const std::error_code& error);
  // Any thread: has the loop send what waits in the send queue (one request per burst).
  void WakeSender();
  void SendQueued();
  void SendOne(const LxPanelMsg& msg);
  void LogDrop(const char* queue, std::uint64_t drops);
  // Adds one datagram to the address's traffic, or to the untracked count once the table is
  // full; under the counters lock.
  void CountPeer(std::map<std::uint32_t, Traffic>& peers, std::uint32_t address, std::uint64_t bytes);
  bool Verbose() const;
  void Log(int level, const std::string& text) const;

  CLogFileManager2* m_log;
  const SessionSettings m_settings;
  lx::net::IoContext& m_context;
  lx::net::UdpSocket m_receiveSocket;
  lx::net::UdpSocket m_sendSocket;
  lx::net::Timer m_rebindTimer;
  bool m_receiveOpen = false;          // loop thread
  bool m_sendOpen = false;             // loop thread
  std::uint32_t m_lastUnboundLog = 0;  // loop thread: tick of the last "still no panel is heard"
  // The session while it is open, for work posted to the loop (read and written on the loop
  // thread): posted work that finds it null belongs to a closed session.
  const std::shared_ptr<CLxSession*> m_loopSelf = std::make_shared<CLxSession*>(nullptr);
  std::atomic<bool> m_sendScheduled{false};
  std::atomic<std::uint16_t> m_boundReceivePort{0};
  std::atomic<std::uint16_t> m_boundSendPort{0};
  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_messageCounter{0};
  std::uint32_t m_openTick = 0;

  CSocketQ m_receiveQueue;
  CSocketQ m_sendQueue;
  lx::Event m_messageEvent{false};

  mutable std::mutex m_countersLock;
  SessionCounters m_counters;
  std::map<std::uint32_t, Traffic> m_sentTo;
  std::map<std::uint32_t, Traffic> m_receivedFrom;
};

}  // namespace lx::panel
