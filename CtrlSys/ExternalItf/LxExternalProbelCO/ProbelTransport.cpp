/*
 * Carries messages between the engine and one outside controller, over a serial line or a TCP port
 * it listens on. On TCP, connection callbacks cut the stream into messages and fill m_queue, which
 * ReceiveP2 and ReceiveP8 empty; on a serial line these read the port themselves. Sends go to the
 * serial port or to m_current, the connection accepted last. A full queue pauses reading from the
 * controller, and a controller slow to read its answers keeps its requests waiting in the queue.
 * Where both are held, m_queueLock is taken before m_currentLock.
 */
#include "ProbelTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/TickCount.h"
#include "Platform/Sys/WinSockErrors.h"
#include "ProbelTraffic.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SwpProtocol/SwpMessages.h"

using lx::swp::Bytes;

namespace {

// Used both as the port's read time-out and as the time ReceiveP2 waits on a serial line for a
// message to begin.
constexpr std::uint32_t kP2ReadTimeoutMs = 10;
// A serial line that stays quiet this long inside a message ends it, so that a stalled peer
// cannot hold the engine.
constexpr std::uint32_t kQuietInMessageMs = 3000;
constexpr std::uint32_t kDrainQuietMs = 500;
constexpr std::uint32_t kDrainLimitMs = 3000;
// Longer serial waits are cut into reads of this length, so that StopWaits is noticed between
// them.
constexpr std::uint32_t kIdleReadSliceMs = 20;
// A controller keeps its one connection however long it is quiet; one that stops answering is
// given up after 30 s of silence and three probes 10 s apart. An acknowledgement and the answer
// after it go out at once, not held for the peer's ACK. Sends are queued on the connection
// (bounded) and never wait for the controller, so no send time-out is needed.
lx::extitf::CTcpListener::Lifetime ControllerLifetime() {
  lx::extitf::CTcpListener::Lifetime lifetime;
  lifetime.keepAliveIdle = std::chrono::seconds(30);
  lifetime.keepAliveInterval = std::chrono::seconds(10);
  lifetime.keepAliveProbes = 3;
  lifetime.noDelay = true;
  lifetime.systemUnsentLimit = CProbelTransport::kSystemUnsent;
  return lifetime;
}
constexpr const char* kTrafficSource = "ProBel";

std::string WinsockError() { return std::to_string(lx::WsaErrorFromErrno(errno)); }
std::string WinsockError(const std::error_code& error) { return std::to_string(lx::WsaErrorFromErrno(error.value())); }

}  // namespace

CProbelTransport::CProbelTransport(CLogFileManager2* log)
    : m_log(log),
      m_listener(
          ControllerLifetime(), [this](const lx::extitf::CTcpListener::Peer& peer) { return Admit(peer); },
          [this](const lx::extitf::CTcpListener::Peer& peer, int, bool) { return Serve(peer); },
          [this](LxLocalLogMode level, const std::string& text) { Log(level, "Probel Ext Itf's listener: " + text); },
          [this] { m_refusals->Flush(GetTickCount()); }, lx::extitf::CTcpListener::Handover::kConnection) {
  const LxStatusLogSink sink = [this](LxLocalLogMode level, const std::string& text) { Log(level, text); };
  // The listener's callbacks use m_refusals, so it is made here, before Initialize can start the
  // listener.
  m_refusals = std::make_unique<LxRateLimitedLogLine>(sink, llmLxSystemEvents, "Invalid connections refused");
  m_openFailures = std::make_unique<LxRateLimitedLogLine>(sink, llmLxErrors, "Pro-Bel port still not open");
}

CProbelTransport::~CProbelTransport() {
  // Must come first: the callbacks of the listener and its connections use the log lines ended
  // below and the queue.
  m_listener.Stop();  // its loop ends, and with it every connection
  const std::uint32_t now = GetTickCount();
  m_refusals->End(now);
  m_openFailures->End(now);
}

// What a send needs of a connection: the TCP side and the states not yet sent. It is shared, so a
// sender that took it from Current() can finish while the connection is being forgotten.
CProbelTransport::Peer::Peer(std::shared_ptr<lx::net::TcpConnection> tcp, UnsentStates::LogSink log)
    : tcp(std::move(tcp)), unsent("The Pro-Bel controller", std::move(log)) {}

CProbelTransport::Connection::Connection(CProbelTransport& transport, std::shared_ptr<Peer> peer)
    : m_transport(transport), m_peer(std::move(peer)) {}

CProbelTransport::Connection::~Connection() {
  // Forgotten before it is closed, so that new sends no longer pick a connection that is going
  // away.
  m_transport.Forget(m_peer);
  m_peer->tcp->Close();
}

void CProbelTransport::Connection::Start() {
  m_peer->tcp->Start({[this](std::span<const std::uint8_t> bytes) { Received(bytes); },
                      [this](const std::error_code& why) { Closed(why); }, nullptr,
                      [this] { m_transport.Drained(*m_peer); }});
}

// The reassemblers belong to the connection, so half a message left by a broken connection is not
// joined to the first bytes of the next one. One block of bytes may yield no message or several;
// each complete one goes into the queue.
void CProbelTransport::Connection::Received(std::span<const std::uint8_t> bytes) {
  const auto queue = [this](Bytes message) { m_transport.Enqueue(std::move(message)); };
  if (m_transport.m_p8Mode) {
    m_p8.Feed(bytes, queue);
  } else {
    m_p2.Feed(bytes, queue);
  }
}

void CProbelTransport::Connection::Closed(const std::error_code& why) {
  if (lx::net::IsEndOfStream(why)) {
    // A controller's orderly close is part of normal work.
    m_transport.Log(llmLxSystemEvents,
                    "Pro-Bel Async Thread: Ethernet RX loop: recv, closed gracefully by " + m_transport.m_allowedText);
  } else {
    m_transport.Log(llmLxWarnings, "Pro-Bel Async Thread: Ethernet RX loop: recv, SOCKET_ERROR " + WinsockError(why));
    m_transport.Log(llmLxWarnings, "Pro-Bel Async Thread: socket closed by remote host.");
  }
  m_transport.Forget(m_peer);
}

// Called by both Closed and the destructor. The second call finds m_current already reset and does
// not count the refusals twice. The comparison also protects a newer connection that has taken the
// place of this one.
void CProbelTransport::Forget(const std::shared_ptr<Peer>& peer) {
  {
    const std::lock_guard lock(m_currentLock);
    if (m_current == peer) {
      m_current.reset();
      // Moved under the same lock that RefusedSends takes, so its total does not jump: 5 past and
      // 2 current refusals read as 7 before, and 7 past with no current one read as 7 after.
      m_pastRefusals += peer->unsent.Refusals();
    }
  }
  peer->unsent.Abandon();
}

std::shared_ptr<CProbelTransport::Peer> CProbelTransport::Current() const {
  const std::lock_guard lock(m_currentLock);
  return m_current;
}

std::uint64_t CProbelTransport::RefusedSends() const {
  const std::lock_guard lock(m_currentLock);
  return m_pastRefusals + (m_current ? m_current->unsent.Refusals() : 0);
}

std::size_t CProbelTransport::WaitingStates() const {
  const std::shared_ptr<Peer> current = Current();
  return current ? current->unsent.Waiting() : 0;
}

void CProbelTransport::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

// Also the engine's way to reopen: a line or port that is already open is left alone and reported
// as success. The mode is stored before opening, because IsOpen looks at the serial port or the
// listener by it. A text that yields neither setup leaves the mode unchanged.
bool CProbelTransport::Initialize(const std::string& setupText) {
  const ProbelSetup setup = ParseProbelSetup(setupText);
  if (setup.serial) {
    m_serialMode = true;
    return OpenSerial(*setup.serial, setupText);
  }
  if (setup.tcp) {
    m_serialMode = false;
    return Listen(*setup.tcp);
  }
  Log(llmLxErrors, "Pro-Bel transport unable to parse init string; invalid Control Point Parameter: " + setupText + ".");
  return false;
}

bool CProbelTransport::OpenSerial(const ProbelSerialSetup& setup, const std::string& setupText) {
  if (m_serial.IsOpen()) return true;
  const bool opened = m_serial.Open(setup.port, setup.baud, setup.dataBits, setup.stopBits, setup.parity, kP2ReadTimeoutMs);
  // Told of failures and successes alike, since IsLineAbsent is answered from these attempts.
  m_linePresence.Tried(opened);
  if (!opened) {
    // A port without a device on this host gets a message of its own in place of the system's
    // error, as that is a matter of configuration.
    const std::string why = lx::extitf::SerialLinePresence::HostHasDevice(setup.port)
                                ? m_serial.LastError()
                                : "the port is not configured on this host (" + lx::SerialDeviceForPort(setup.port) + ")";
    // The engine tries again about once a second, so the failure goes through the rate-limited
    // line; a later success ends it.
    m_openFailures->Write("Unable to open port COM" + std::to_string(setup.port) +
                              " with the following initialization string: " + setupText + ": " + why,
                          GetTickCount());
    return false;
  }
  m_openFailures->End(GetTickCount());
  return true;
}

bool CProbelTransport::IsLineAbsent() const { return m_serialMode && m_linePresence.IsAbsent(); }

// On TCP this means that the port is listening, not that a controller is connected. The engine can
// thus count as open while sends still find no peer.
bool CProbelTransport::IsOpen() const {
  if (m_serialMode) return m_serial.IsOpen();
  std::lock_guard lock(m_listenerLock);
  return m_listener.IsListening();
}

bool CProbelTransport::Listen(const ProbelTcpSetup& setup) {
  if (IsOpen()) {
    Log(llmLxErrors, "Probel Ext Itf's Listen thread m_oListenSocket != INVALID SOCKET");
    return true;
  }
  // Set before the listener starts, because Admit compares each caller with this address on the
  // listener's side.
  m_allowedAddress = setup.allowedAddress;
  m_allowedText = setup.allowedText;
  const std::string bound = "0.0.0.0:" + std::to_string(setup.port);
  Log(llmLxSystemEvents, "About to open a new TCP socket to " + bound + ".");
  int error = 0;
  // A socket that cannot be bound or put to listening is closed: the transport then reads as not
  // open, and the engine tries again. A listener that ended on an error starts again here; the
  // controller's connection stays.
  std::unique_lock lock(m_listenerLock);
  const bool started = m_listener.Start("0.0.0.0", setup.port, &error);
  lock.unlock();
  if (!started) {
    // WinsockError() without an argument reads errno, so the listener's error is put there first.
    errno = error;
    m_openFailures->Write(
        "Probel Ext Itf's Listen thread unable to bind socket to " + bound + ", Error: " + WinsockError(), GetTickCount());
    return false;
  }
  m_openFailures->End(GetTickCount());
  Log(llmLxSystemEvents, "Probel Transport Ethernet initialized");
  return true;
}

std::uint16_t CProbelTransport::ListeningPort() const {
  std::lock_guard lock(m_listenerLock);
  return m_listener.Port();
}

// Only the configured address may connect; std::nullopt turns the caller away. Refusals go through
// the rate-limited line, so a host that keeps trying does not fill the log.
std::optional<int> CProbelTransport::Admit(const lx::extitf::CTcpListener::Peer& peer) {
  Log(llmLxSystemEvents, "Pro-Bel TCP connection attempted from " + peer.addressText + " on port " +
                             std::to_string(peer.port) + ".");
  if (peer.address != m_allowedAddress) {
    m_refusals->Write("Invalid connection attempted from :" + peer.addressText + ".", GetTickCount());
    return std::nullopt;
  }
  m_refusals->Flush(GetTickCount());
  return 0;
}

std::unique_ptr<lx::extitf::CTcpListener::Connection> CProbelTransport::Serve(const lx::extitf::CTcpListener::Peer& peer) {
  Log(llmLxSystemEvents, "Pro-Bel Interface accepted remote connection from " + peer.addressText + " on port " +
                             std::to_string(peer.port));
  auto served = std::make_shared<Peer>(peer.connection,
                                       [this](LxLocalLogMode level, const std::string& text) { Log(level, text); });
  auto connection = std::make_unique<Connection>(*this, served);
  {
    const std::lock_guard lock(m_currentLock);
    // Set before Start, so that an answer to the first request already finds its peer. From here
    // on sends go to this connection, even if an earlier one has not been forgotten yet.
    m_current = served;
  }
  connection->Start();
  ApplyReadingHold();  // the queue may still be full of the last one's
  Log(llmLxSystemEvents, "Pro-Bel interface response handler created for " + peer.addressText);
  return connection;
}

// Runs in the connection's callback and does not wait for the engine. At kQueueCapacity reading is
// paused; messages that still arrive are taken until the queue holds kQueueLimit, and beyond that
// they are dropped and counted.
void CProbelTransport::Enqueue(Bytes message) {
  bool hold = false;
  {
    std::lock_guard lock(m_queueLock);
    if (m_queue.size() >= kQueueLimit) {
      const std::uint64_t dropped = ++m_dropped;
      // Once per hundred, so that a flood cannot fill the log either.
      if (dropped % 100 == 1) {
        Log(llmLxWarnings, "Probel receive queue full: " + std::to_string(dropped) + " messages dropped so far.");
      }
      return;
    }
    m_queue.push_back(std::move(message));
    // The exchange lets only the message that starts the hold call ApplyReadingHold; later ones
    // find the flag already set.
    hold = m_queue.size() >= kQueueCapacity && !std::exchange(m_readingHeld, true);
  }
  // Called after m_queueLock is released, since ApplyReadingHold takes that lock through
  // ReadingHeld.
  if (hold) ApplyReadingHold();
  m_queueChanged.notify_one();
}

// Reads the flag afresh under m_holdLock and takes no argument for it. Enqueue may want to pause
// while Dequeue, on another thread, wants to resume; whichever applies last then sets what the
// flag says now, and not an outdated wish that would leave the connection paused with an empty
// queue.
void CProbelTransport::ApplyReadingHold() {
  const std::lock_guard apply(m_holdLock);
  const std::shared_ptr<Peer> current = Current();
  if (!current) return;
  if (ReadingHeld()) {
    current->tcp->PauseReading();
  } else {
    current->tcp->ResumeReading();
  }
}

bool CProbelTransport::ReadingHeld() {
  std::lock_guard lock(m_queueLock);
  return m_readingHeld;
}

void CProbelTransport::StopWaits() {
  {
    std::lock_guard lock(m_queueLock);
    m_stopWaits = true;
  }
  m_queueChanged.notify_all();
}

// Without a connection the answer is no, so messages still queued from a controller that has left
// can be taken out.
bool CProbelTransport::CurrentIsBehind() const {
  const std::shared_ptr<Peer> current = Current();
  return current && current->tcp->QueuedBytes() >= kBehindBytes;
}

std::optional<Bytes> CProbelTransport::Dequeue(std::uint32_t waitMs) {
  std::unique_lock lock(m_queueLock);
  // A controller that has not read the answers to its earlier requests is not answered more yet:
  // its requests wait (and, once the queue is full, hold it back), rather than answers it could
  // not take being dropped.
  const auto ready = [this] { return !m_queue.empty() && !CurrentIsBehind(); };
  // After StopWaits this no longer sleeps, but a message that is ready is still returned.
  m_queueChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return ready() || m_stopWaits; });
  if (!ready()) return std::nullopt;
  Bytes message = std::move(m_queue.front());
  m_queue.pop_front();
  // Reading resumes only when the queue is down to half its capacity, not at the first free place;
  // otherwise each message at the limit would pause and resume the connection. With a capacity of
  // 100, for example, the hold would start at 100 and end at 50.
  const bool resume = m_readingHeld && m_queue.size() <= kQueueCapacity / 2;
  if (resume) m_readingHeld = false;
  lock.unlock();
  if (resume) ApplyReadingHold();
  return message;
}

void CProbelTransport::NoPeer(std::span<const std::uint8_t> bytes, const char* sender) {
  if (m_log && m_log->IsLevelEnabled(llmLxDebug)) {
    Log(llmLxDebug, std::string("Probel Ext Itf's ") + sender + " invalid socket while sening: " +
                        std::to_string(WSAENOTSOCK) + " " + probel::HexBytes(bytes));
  }
}

// Tells a connection that is full from one that is gone: kRefused means it is open but has no
// room, kNoPeer that it is closed. With a room of 1000 and 990 bytes queued, 10 more bytes are
// sent and 20 are refused. A closed connection skips the room test, so that it is not reported as
// merely full.
lx::extitf::SendOutcome CProbelTransport::Put(const Peer& peer, const Bytes& bytes, const char* sender,
                                              std::size_t room) {
  lx::net::TcpConnection& connection = *peer.tcp;
  // Refused sends are counted and logged by the peer's unsent states.
  if (connection.IsOpen() && connection.QueuedBytes() + bytes.size() > room) return lx::extitf::SendOutcome::kRefused;
  if (connection.Send(bytes)) return lx::extitf::SendOutcome::kSent;
  if (connection.IsOpen()) return lx::extitf::SendOutcome::kRefused;
  Log(llmLxErrors, std::string("Probel Ext Itf's ") + sender + " returned error " + std::to_string(WSAENOTCONN) +
                       ".  Failed sending: " + probel::HexBytes(bytes));
  return lx::extitf::SendOutcome::kNoPeer;
}

bool CProbelTransport::SendBytes(std::span<const std::uint8_t> bytes, const char* sender) {
  if (m_serialMode) return m_serial.Send(bytes.data(), bytes.size());
  const std::shared_ptr<Peer> peer = Current();
  if (!peer) {
    NoPeer(bytes, sender);
    return false;
  }
  const Bytes message(bytes.begin(), bytes.end());
  // An answer or acknowledgement has the connection's whole send bound: the engine takes no
  // request while the controller is behind, so only a controller that asks for more at once
  // than the bound holds is refused one.
  const auto put = [&] { return Put(*peer, message, sender, lx::net::TcpConnection::kDefaultSendLimit); };
  return peer->unsent.Send(put) == lx::extitf::SendOutcome::kSent;
}

// Sends the state of one destination. States may fill the connection only up to kBehindBytes,
// while answers in SendBytes may use its whole bound. True means that the bytes were handed over
// now; states kept back are sent, and shown, by Drained.
bool CProbelTransport::SendState(const DestinationKey& key, std::span<const std::uint8_t> message) {
  constexpr const char* kSender = "SendState";
  bool sent = false;
  if (m_serialMode) {
    sent = m_serial.Send(message.data(), message.size());  // a serial line refuses nothing: it waits for the line
  } else if (const std::shared_ptr<Peer> peer = Current()) {
    const auto put = [&](const Bytes& bytes) { return Put(*peer, bytes, kSender, kBehindBytes); };
    sent = peer->unsent.Send(key, Bytes(message.begin(), message.end()), put) == lx::extitf::SendOutcome::kSent;
  } else {
    NoPeer(message, kSender);
  }
  if (sent) ShowSent(message);
  return sent;
}

void CProbelTransport::Drained(Peer& peer) {
  // The kept states are tried before the engine is woken, so they go ahead of the answers to
  // requests still in the queue.
  peer.unsent.Resend([&](const Bytes& bytes) {
    const lx::extitf::SendOutcome outcome = Put(peer, bytes, "SendState", kBehindBytes);
    if (outcome == lx::extitf::SendOutcome::kSent) ShowSent(bytes);
    return outcome;
  });
  { const std::lock_guard lock(m_queueLock); }  // a Dequeue that found the controller behind is waiting, not about to
  m_queueChanged.notify_all();
}

bool CProbelTransport::SendAckNak(bool ack) { return SendBytes(lx::swp::P8Acknowledgement(ack), "SendAckNak"); }

// Returns false so that ReceiveP8 can refuse a frame and report "no message" in one step.
bool CProbelTransport::RejectFrame() {
  SendAckNak(false);
  return false;
}

void CProbelTransport::ShowSent(std::span<const std::uint8_t> bytes) {
  // The hex text is built only if the debug level is on or somebody watches the echo.
  if ((m_log && m_log->IsLevelEnabled(llmLxDebug)) || probel::TrafficWatched()) {
    probel::TrafficLine(kTrafficSource, "Sent: " + probel::HexBytes(bytes));
  }
}

void CProbelTransport::ShowReceived(std::span<const std::uint8_t> bytes) {
  if (probel::TrafficWatched()) probel::TrafficLine(kTrafficSource, "Recv: " + probel::HexBytes(bytes));
}

bool CProbelTransport::SendP2(std::span<const std::uint8_t> message) {
  if (!SendBytes(message, "SendP2")) return false;
  ShowSent(message);
  return true;
}

bool CProbelTransport::SendP8(std::span<const std::uint8_t> frame) {
  if (!SendBytes(frame, "SendP8")) return false;
  ShowSent(frame);
  return true;
}

// A byte comes back as 0 to 255, so -1 is free to mean time-out or error. Serial mode only: on TCP
// the bytes go through the reassemblers.
int CProbelTransport::GetByte(std::uint32_t timeoutMs) {
  if (!m_serialMode) {
    Log(llmLxWarnings, "ProbelTransport::GetByte() was called for an Ethernet Connection; this shouldn't happen.");
    return -1;
  }
  std::uint8_t byte = 0;
  std::size_t received = 0;
  if (!m_serial.ReceiveWithTimeout(&byte, 1, received, timeoutMs, true) || received != 1) return -1;
  return byte;
}

bool CProbelTransport::ReceiveP2(ProbelMessage& message, std::uint32_t waitMs) {
  // On a serial line `waitMs` is not used; the shorter kP2ReadTimeoutMs bounds the wait for a
  // message to begin.
  std::optional<Bytes> received = m_serialMode ? ReadSerialMessage(m_serialP2, kP2ReadTimeoutMs) : Dequeue(waitMs);
  // A message larger than the fixed buffer is dropped here, before the copy could run past its
  // end.
  if (!received || received->size() > message.buffer.size()) return false;
  std::copy(received->begin(), received->end(), message.buffer.begin());
  message.length = static_cast<std::uint32_t>(received->size());
  if (m_serialMode) ShowReceived(message.P2());
  return true;
}

bool CProbelTransport::ReceiveP8(ProbelMessage& message, std::uint32_t timeoutMs) {
  message.bytes.clear();
  std::optional<Bytes> received;
  if (m_serialMode) {
    received = ReadSerialMessage(m_serialP8, timeoutMs);
    // A frame begun and never ended, or dropped as too long, is refused.
    if (!received && m_serialMessageDropped) return RejectFrame();
  } else {
    received = Dequeue(timeoutMs);
  }
  if (!received) return false;
  message.bytes = std::move(*received);
  // Acknowledgements are handed on without a checksum test and without a reply; answering them
  // would make both sides acknowledge each other without end.
  if (lx::swp::IsP8Acknowledgement(message.bytes)) return true;
  const bool passes = lx::swp::CheckP8Checksum(message.bytes);
  // Sent here, before the engine sees the message, so the ACK goes out ahead of the answer. A
  // wrong checksum gets a NAK and the message is not passed on.
  SendAckNak(passes);
  if (passes) ShowReceived(message.bytes);
  return passes;
}

bool CProbelTransport::WaitsStopped() {
  std::lock_guard lock(m_queueLock);
  return m_stopWaits;
}

// A wait of 50 ms is read as 20, 20 and 10 ms, with a look at the stop flag before each. A read
// error also gives -1 from GetByte and is simply tried again until the time is up.
int CProbelTransport::WaitForByte(std::uint32_t timeoutMs) {
  const std::uint32_t start = GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const std::uint32_t waited = GetTickCount() - start;
    if (waited >= timeoutMs || WaitsStopped()) return -1;
    const int byte = GetByte(std::min(kIdleReadSliceMs, timeoutMs - waited));
    if (byte >= 0) return byte;
  }
}

// Returns one message or nothing, and leaves in m_serialMessageDropped whether a begun message was
// lost, which ReceiveP8 answers with a NAK.
template <typename Reassembler>
std::optional<Bytes> CProbelTransport::ReadSerialMessage(Reassembler& reassembler, std::uint32_t idleMs) {
  m_serialMessageDropped = false;
  std::optional<Bytes> message;
  const auto take = [&message](Bytes bytes) { message = std::move(bytes); };
  // Bytes that start no message are skipped for `idleMs` at most, so that a stream without one
  // cannot keep the engine from stopping; inside a message a line quiet for too long ends it.
  const std::uint32_t start = GetTickCount();
  while (!message) {
    const bool begun = reassembler.Begun();
    const std::uint32_t waited = GetTickCount() - start;
    // Two limits apply: before a message begins, `idleMs` counts from the start of the call over
    // all skipped bytes; once it has begun, each further byte has its own kQuietInMessageMs. A
    // long message that keeps coming is therefore not cut off by `idleMs`.
    const int byte = begun ? WaitForByte(kQuietInMessageMs) : waited < idleMs ? WaitForByte(idleMs - waited) : -1;
    if (byte < 0) {
      // Clears the half-read message, so that the next call starts anew and does not add fresh
      // bytes to it.
      m_serialMessageDropped = reassembler.Abandon();
      return std::nullopt;
    }
    const std::uint8_t next = static_cast<std::uint8_t>(byte);
    // Fed one byte at a time, so `take` gets one message at most and the bytes after its end stay
    // on the line for the next call.
    reassembler.Feed(std::span(&next, 1), take);
    // A message the reassembler gave up on (too long for the protocol) ends the read too.
    if (!message && begun && !reassembler.Begun() && next != lx::swp::kDle) {
      m_serialMessageDropped = true;
      return std::nullopt;
    }
  }
  return message;
}

// Throws input away until it has been quiet for kDrainQuietMs or kDrainLimitMs is over. A last
// wait may begin just before the limit, so the call can take about 3.5 s. Returns whether anything
// was discarded.
bool CProbelTransport::DrainInput() {
  bool discarded = false;
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < kDrainLimitMs) {
    if (m_serialMode) {
      if (GetByte(kDrainQuietMs) < 0) break;
    } else if (!Dequeue(kDrainQuietMs)) {
      break;
    }
    discarded = true;
  }
  return discarded;
}
