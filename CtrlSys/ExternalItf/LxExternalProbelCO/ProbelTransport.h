// CProbelTransport: carries Probel messages between the engine and one outside controller,
// over a serial port or over the TCP connection that the controller opens to this server. It
// acknowledges SW-P-08 frames (DLE ACK when the checksum holds, DLE NAK otherwise) and shows
// its traffic on the traffic echo. TCP peers are served only from the one allowed address;
// others are logged (rate-limited) and closed at once. One connection is served at a time, on the
// listener's loop: a newer one from the controller replaces the one before (the listener closes
// it), and a peer that vanished without closing is found by TCP keep-alive. Sends are queued on
// the connection and never wait for the controller. A controller that falls behind is sent no
// more states for now: each destination's newest waits, replacing the one before, and goes out
// once the controller has read what it was sent, so that it is never more than a little of
// superseded states behind the present. Its requests wait too until it has read the answers to
// the earlier ones, so that every answer it asked for reaches it. What waits is the
// connection's: a controller that connects after one that did not read is owed nothing of it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "Interfaces/LxTypes.h"
#include "SerialLinePresence.h"
#include "TcpListener.h"
#include "UnsentStates.h"
#include "Utilities/Comm/ProbelSetupText.h"
#include "Utilities/Comm/SerialComm.h"
#include "Utilities/SwpProtocol/SwpFraming.h"

class CLogFileManager2;
class LxRateLimitedLogLine;

// One message between engine and transport: a SW-P-02 message in the buffer (its first
// `length` bytes), or a SW-P-08 payload in `bytes`.
struct ProbelMessage {
  static constexpr std::size_t kP2BufferSize = 64;
  std::uint32_t length = 0;
  std::array<std::uint8_t, kP2BufferSize> buffer{0xFF};
  lx::swp::Bytes bytes;

  std::span<const std::uint8_t> P2() const { return {buffer.data(), length}; }
};


class CProbelTransport {
 public:
  // Complete TCP messages waiting for the engine: at this many the connection is no longer read
  // (the controller is held back by TCP) until half of them are done. The messages of the read
  // under way still join them, up to kQueueLimit; beyond that they are dropped and counted.
  static constexpr std::size_t kQueueCapacity = 1000;
  static constexpr std::size_t kQueueLimit = kQueueCapacity + 65536;
  // Bytes waiting on the connection at which the controller is behind: its states wait, each
  // destination's newest only, and so do its requests. The system's buffers hold at most about
  // kSystemUnsent of it unsent, so that what stands before the present is little.
  static constexpr std::size_t kBehindBytes = 64 * 1024;
  static constexpr std::size_t kSystemUnsent = 16 * 1024;

  explicit CProbelTransport(CLogFileManager2* log);
  ~CProbelTransport();
  CProbelTransport(const CProbelTransport&) = delete;
  CProbelTransport& operator=(const CProbelTransport&) = delete;

  // Opens the serial port, or binds and listens on the TCP port (a failure leaves the transport
  // closed, so that the engine tries again); true when the medium is ready.
  bool Initialize(const std::string& setupText);
  bool IsOpen() const;
  // Whether the serial line did not open at its last try (its log says why): not there for the
  // controller until it opens. Any thread.
  bool IsLineAbsent() const;
  // What is told each time that changes (on the thread that tried); set before Initialize.
  void SetLinePresenceListener(std::function<void()> listener) { m_linePresence.SetListener(std::move(listener)); }
  // SW-P-08 framing of TCP data (else SW-P-02).
  void SetP8Mode(bool on) { m_p8Mode = on; }

  // One SW-P-02 message, waiting at most `waitMs` for it on TCP.
  bool ReceiveP2(ProbelMessage& message, std::uint32_t waitMs);
  // One SW-P-08 frame (acknowledged) or acknowledgement, waiting at most `timeoutMs` for its
  // first byte.
  bool ReceiveP8(ProbelMessage& message, std::uint32_t timeoutMs);
  bool SendP2(std::span<const std::uint8_t> message);
  bool SendP8(std::span<const std::uint8_t> frame);
  // A message that tells the controller the state of one destination (`key`: its matrix, level
  // and number): while the controller is behind it waits, replaced by any newer one of the same
  // destination, and goes out once the controller has read what it was sent.
  struct DestinationKey {
    std::uint32_t matrix = 0;
    std::uint32_t level = 0;
    std::uint32_t destination = 0;
    auto operator<=>(const DestinationKey&) const = default;
  };
  bool SendState(const DestinationKey& key, std::span<const std::uint8_t> message);
  // Discards what arrives for up to 3 s, until nothing came for 500 ms; true when anything was
  // discarded.
  bool DrainInput();
  // Ends the waits of the receive operations at once, and those to come (the engine stops).
  void StopWaits();
  // Serial: the next byte or -1; TCP: -1.
  int GetByte(std::uint32_t timeoutMs);

  // The TCP port listened on (the one chosen by the system for port 0), else 0.
  std::uint16_t ListeningPort() const;
  // Messages dropped because the queue was full.
  std::uint64_t DroppedMessages() const { return m_dropped.load(); }
  // Whether the connection's reading is held back by a full queue.
  bool ReadingHeld();
  // Sends the controllers did not take now (each connection's, this one's and those before).
  std::uint64_t RefusedSends() const;
  // Destinations whose state waits for the current controller to read again.
  std::size_t WaitingStates() const;

 private:
  using UnsentStates = lx::extitf::UnsentStates<DestinationKey, lx::swp::Bytes>;
  // A controller's connection as the senders see it, with the states waiting for it.
  struct Peer {
    Peer(std::shared_ptr<lx::net::TcpConnection> tcp, UnsentStates::LogSink log);
    const std::shared_ptr<lx::net::TcpConnection> tcp;
    UnsentStates unsent;
  };
  // The controller's connection: its bytes are cut into messages on the listener's loop and
  // queued for the engine.
  class Connection final : public lx::extitf::CTcpListener::Connection {
   public:
    Connection(CProbelTransport& transport, std::shared_ptr<Peer> peer);
    // Closes the connection: none of its handlers runs once this returns.
    ~Connection() override;
    void Start();

   private:
    void Received(std::span<const std::uint8_t> bytes);
    void Closed(const std::error_code& why);

    CProbelTransport& m_transport;
    const std::shared_ptr<Peer> m_peer;
    lx::swp::P8StreamReassembler m_p8;
    lx::swp::P2StreamReassembler m_p2;
  };

  bool OpenSerial(const ProbelSerialSetup& setup, const std::string& setupText);
  bool Listen(const ProbelTcpSetup& setup);
  std::optional<int> Admit(const lx::extitf::CTcpListener::Peer& peer);
  std::unique_ptr<lx::extitf::CTcpListener::Connection> Serve(const lx::extitf::CTcpListener::Peer& peer);
  // The peer sends go to, unless a newer one has replaced it already; what waited for it is
  // dropped (logged with its count).
  void Forget(const std::shared_ptr<Peer>& peer);
  std::shared_ptr<Peer> Current() const;
  // Whether the current controller has not yet read enough of what it was sent.
  bool CurrentIsBehind() const;
  // Serial: the next byte, read in short slices so that sends get the port's lock in between;
  // -1 once `timeoutMs` passed or the waits were stopped.
  int WaitForByte(std::uint32_t timeoutMs);
  bool WaitsStopped();
  void Enqueue(lx::swp::Bytes message);
  std::optional<lx::swp::Bytes> Dequeue(std::uint32_t waitMs);
  bool SendBytes(std::span<const std::uint8_t> bytes, const char* sender);
  // Queues the bytes on the peer's connection, unless that would leave more than `room` bytes
  // waiting there.
  lx::extitf::SendOutcome Put(const Peer& peer, const lx::swp::Bytes& bytes, const char* sender, std::size_t room);
  // No peer to send `bytes` to: logged at Debug.
  void NoPeer(std::span<const std::uint8_t> bytes, const char* sender);
  // The peer's connection has handed everything queued to the system: what waits goes out, and
  // the engine takes the controller's requests again.
  void Drained(Peer& peer);
  bool SendAckNak(bool ack);
  // Answers DLE NAK; false.
  bool RejectFrame();
  // Serial: the next message `reassembler` cuts out of the line, else nothing (and
  // m_serialMessageDropped set when a message had begun).
  template <typename Reassembler>
  std::optional<lx::swp::Bytes> ReadSerialMessage(Reassembler& reassembler, std::uint32_t idleMs);
  void ShowSent(std::span<const std::uint8_t> bytes);
  void ShowReceived(std::span<const std::uint8_t> bytes);
  void Log(LxLocalLogMode level, const std::string& text);

  CLogFileManager2* const m_log;
  SerialComm m_serial;
  lx::extitf::SerialLinePresence m_linePresence;
  std::atomic<bool> m_serialMode{false};
  std::atomic<bool> m_p8Mode{false};
  // The serial line's messages, read by the engine's receive thread alone.
  lx::swp::P8StreamReassembler m_serialP8;
  lx::swp::P2StreamReassembler m_serialP2;
  bool m_serialMessageDropped = false;

  std::uint32_t m_allowedAddress = 0;
  std::string m_allowedText;
  // Pauses or resumes reading the current connection as m_readingHeld now says. One caller at a
  // time reads the flag and applies it, so a hold and a release decided close together are
  // applied in the order of their decisions and the last one stands.
  void ApplyReadingHold();
  std::mutex m_holdLock;  // ApplyReadingHold's; taken before m_currentLock or m_queueLock, never under them

  std::unique_ptr<LxRateLimitedLogLine> m_refusals;
  std::unique_ptr<LxRateLimitedLogLine> m_openFailures;  // a port that stays closed is tried every second
  mutable std::mutex m_currentLock;  // the current peer, not its work; may be taken under m_queueLock
  std::shared_ptr<Peer> m_current;  // sends go here
  std::atomic<std::uint64_t> m_pastRefusals{0};  // RefusedSends of the peers gone
  // One slot: the controller connecting again replaces its earlier connection.
  mutable std::mutex m_listenerLock;  // the listener's start, not its work
  lx::extitf::CTcpListener m_listener;

  std::mutex m_queueLock;
  std::condition_variable m_queueChanged;
  std::deque<lx::swp::Bytes> m_queue;
  bool m_stopWaits = false;
  bool m_readingHeld = false;  // under m_queueLock: the current connection is not read
  std::atomic<std::uint64_t> m_dropped{0};
};
