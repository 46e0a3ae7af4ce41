/*
 * Runs two serial links, each on a thread that opens its port, reads a message, processes it,
 * writes the reply and opens the port again after a loss. Both use the same message reader, whose
 * result tells a failed line from a quiet one. The monitor server probes a quiet line and turns
 * silence into a fault. The peer link stores what the partner's replies say and marks itself lost
 * after a run of idle polls; QueryStatus reads those stored values and does not wait for the reply
 * to its own query.
 */
#include "Utilities/CtrlState/SerialConnectors.h"

#include <algorithm>
#include <chrono>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/TickCount.h"

using namespace lx::ctrlstatus;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSerialBaud = 9600;
constexpr std::uint32_t kSerialReadMs = 100;
constexpr int kSerialCompletionReads = 3;
constexpr int kSerialWatchdogIdlePolls = 10;
constexpr int kPeerIdlePollsBeforeLinkLost = 10;
constexpr auto kMonitorReopenWait = 500ms;
constexpr auto kPeerReopenWait = 1000ms;
constexpr std::uint8_t kWatchdogProbe = 'X';

void WriteReply(SerialComm& port, const Bytes& reply) {
  if (!reply.empty()) port.Send(reply.data(), reply.size());
}

// Closes a line whose read or write failed, so that the owner's next turn opens it again; the
// loss is logged once, and its end once (ReportReopened).
void DropLostLine(SerialComm& port, LxControllerStateDatastore& datastore, const char* who, int comPort,
                  std::chrono::milliseconds retry, bool& dropped) {
  port.Close();
  if (dropped) return;
  dropped = true;
  datastore.WriteLog(llmLxErrors, std::string(who) + " lost COM port " + std::to_string(comPort) +
                                      " (hung up or failed); opening it again every " +
                                      std::to_string(retry.count()) + " ms.");
}

void ReportReopened(LxControllerStateDatastore& datastore, const char* who, int comPort, bool& dropped) {
  if (!dropped) return;
  dropped = false;
  datastore.WriteLog(llmLxSystemEvents, std::string(who) + " opened COM port " + std::to_string(comPort) + " again.");
}

// Any other configured value, 0 included, means that no peer link is used.
bool IsPeerPortNumber(std::uint32_t port) { return port > 0 && port <= 255; }

}  // namespace

// Reads in three steps: the first word, the rest of the header, then the body whose length the
// header gives. Bytes in alreadyRead, at most 4 of them, count as the start of the message.
SerialReadResult ReadSerialStatusMessage(SerialComm& port, Bytes& message, const Bytes& alreadyRead) {
  message.assign(kHeaderSize, 0);
  std::size_t received = std::min<std::size_t>(alreadyRead.size(), 4);
  std::copy_n(alreadyRead.begin(), received, message.begin());
  // Turns false only when a read fails; a timeout leaves it true and just adds fewer bytes.
  bool lineUp = true;
  // Reads what is still missing of the first `wanted` bytes, in up to `reads` reads.
  const auto readUpTo = [&](std::size_t wanted, int reads) {
    for (int attempt = 0; attempt < reads && received < wanted && lineUp; ++attempt) {
      std::size_t got = 0;
      lineUp = port.ReceiveWithTimeout(message.data() + received, wanted - received, got, kSerialReadMs, true);
      received += got;
    }
    return received == wanted;
  };
  // A single read, so a quiet line costs one timeout of 100 ms. Fewer than 4 bytes, or another
  // first word, also count as idle and are dropped.
  const bool started = readUpTo(4, 1) && WordAt(message, 0) == kSourceId;
  if (!lineUp) return SerialReadResult::LineLost;
  if (!started) return SerialReadResult::IdlePoll;

  bool whole = readUpTo(kHeaderSize, kSerialCompletionReads);
  if (whole) {
    const std::uint32_t length = WordAt(message, 8);
    // The length includes the header. It is checked before the resize, as a smaller one would cut
    // off bytes already received and a larger one would let the sender choose the buffer size.
    whole = length >= kHeaderSize && length <= kMaxDatagram;
    if (whole) {
      message.resize(length);
      whole = readUpTo(length, kSerialCompletionReads);
    }
  }
  if (!lineUp) return SerialReadResult::LineLost;
  if (!whole) {
    // Clears the rest of the broken message, so that its tail is not taken for the start of the
    // next one.
    port.DiscardInput(kSerialReadMs);
    return SerialReadResult::Incomplete;
  }
  return SerialReadResult::Message;
}

// ---- serial monitor server --------------------------------------------------------------------

LxControllerStateSerialServerConnector::LxControllerStateSerialServerConnector(LxControllerStateDatastore* datastore,
                                                                               int comPort)
    : LxControllerStateServerConnector(datastore),
      m_comPort(comPort),
      m_idleCountdown(kSerialWatchdogIdlePolls),
      m_lostComm(FaultTypeName(LxControllerFaultType::LostSerialComm),
                 "Lost communication on COM " + std::to_string(comPort) + "."),
      m_openFailures([datastore](LxLocalLogMode level, const std::string& line) { datastore->WriteLog(level, line); },
                     llmLxErrors, "Could not open COM port " + std::to_string(comPort)) {
  // Read once per process, by the first server built; a changed setting counts from the next
  // start.
  static const bool watchdog = ReadCtrlSysConfigDword("SerialWatchdogEnable") != 0;
  m_watchdog = watchdog;
  // Last, because the thread uses the members set above.
  StartThread();
}

LxControllerStateSerialServerConnector::~LxControllerStateSerialServerConnector() { JoinThread(); }

void LxControllerStateSerialServerConnector::DoServerCommunications() {
  Bytes request;
  Bytes reply;
  Bytes pending;
  while (!IsStopping()) {
    if (!IsOpen()) {
      if (!Open(m_comPort, kSerialBaud)) {
        m_openFailures.Write("Could not open COM port " + std::to_string(m_comPort), GetTickCount());
        m_lineDropped = true;  // its opening is told
        if (!WaitWhileRunning(kMonitorReopenWait)) break;
        LineQuiet(pending);  // a line that cannot be opened is as quiet as one that says nothing
        continue;
      }
      m_openFailures.End(GetTickCount());
      ReportReopened(*m_datastore, "SerialServerConnector", m_comPort, m_lineDropped);
    }
    // pending holds at most the one byte that the last probe read and that may begin a request.
    const SerialReadResult read = ReadSerialStatusMessage(*this, request, pending);
    pending.clear();
    switch (read) {
      case SerialReadResult::LineLost:
        DropLine();
        break;
      case SerialReadResult::IdlePoll:
        LineQuiet(pending);
        break;
      case SerialReadResult::Incomplete:
        // Even a broken message proves that something is sending, so it counts as life.
        LineAlive();
        break;
      case SerialReadResult::Message:
        LineAlive();
        ProcessMessage(request, reply);
        WriteReply(*this, reply);
        break;
    }
  }
  Close();
}

void LxControllerStateSerialServerConnector::LineAlive() {
  m_idleCountdown = kSerialWatchdogIdlePolls;
  if (m_watchdog) m_datastore->ClearControllerFault(m_lostComm);
}

void LxControllerStateSerialServerConnector::DropLine() {
  DropLostLine(*this, *m_datastore, "SerialServerConnector", m_comPort, kMonitorReopenWait, m_lineDropped);
  // With the countdown used up, the first quiet turn after the reopening probes at once.
  m_idleCountdown = 0;
  if (m_watchdog) m_datastore->AddControllerFault(m_lostComm);
  // A device that opens but fails every read must not be opened again at once, over and over.
  WaitWhileRunning(kMonitorReopenWait);
}

// Ten quiet turns in a row only count down from 10 to 0, and the eleventh probes by sending one
// byte that the other end is expected to echo. Without the watchdog setting nothing is sent and no
// fault is raised.
void LxControllerStateSerialServerConnector::LineQuiet(Bytes& pending) {
  if (!m_watchdog) return;
  if (m_idleCountdown > 0) {
    --m_idleCountdown;
    return;
  }
  // The countdown stays at 0, so every further idle poll probes again.
  if (!IsOpen()) {
    m_datastore->AddControllerFault(m_lostComm);
    return;
  }
  std::uint8_t echo = 0;
  std::size_t got = 0;
  if (!Send(&kWatchdogProbe, 1) || !ReceiveWithTimeout(&echo, 1, got, kSerialReadMs, true)) {
    DropLine();
    return;
  }
  if (got == 1 && echo == kWatchdogProbe) {
    LineAlive();
    return;
  }
  m_datastore->AddControllerFault(m_lostComm);
  // A byte other than the echo may be the first of a request that crossed the probe, so it goes to
  // the next read.
  if (got == 1) pending.push_back(echo);
}

// ---- serial peer link -------------------------------------------------------------------------

LxControllerStateSerialPeerConnector::LxControllerStateSerialPeerConnector(LxControllerStateDatastore* datastore)
    : LxControllerStateServerConnector(datastore) {
  const std::uint32_t port = ReadCtrlSysConfigDword("SerialPeerStatus");
  if (IsPeerPortNumber(port)) {
    Open(static_cast<int>(port), kSerialBaud);
    StartThread();
    // Set even if the port did not open, since the thread keeps trying.
    m_threadStarted = true;
  }
}

LxControllerStateSerialPeerConnector::~LxControllerStateSerialPeerConnector() { JoinThread(); }

// Sends a query and returns at once with the state from the partner's latest reply; the answer to
// this query is read by the thread and serves a later call. False means there is no link, the send
// failed or the link is marked lost.
bool LxControllerStateSerialPeerConnector::QueryStatus(const std::string&, bool& active, bool& healthy) {
  active = healthy = false;
  if (!m_threadStarted) return false;
  const Bytes query = BuildStatusQuery(m_clientSequence++, kPlainQuery);
  if (!Send(query.data(), query.size())) return false;
  active = m_partnerActive.load();
  healthy = m_partnerHealthy.load();
  return !m_linkLost.load();
}

// Queries and replies arrive on the same line. A status reply updates the partner's state;
// anything else goes to the base class, which may fill in a reply.
std::uint32_t LxControllerStateSerialPeerConnector::ProcessMessage(ByteView request, Bytes& reply) {
  const auto status = ReadStatusReply(request);
  if (!status) return LxControllerStateServerConnector::ProcessMessage(request, reply);
  // The caller reuses this buffer, so without the clear the previous answer would be sent again.
  reply.clear();
  m_partnerHealthy.store(status->healthy);
  m_partnerActive.store(status->active);
  m_linkLost.store(false);
  return kStatusReply;
}

// Reads the port number anew, so a changed setting takes effect at the next reopening.
void LxControllerStateSerialPeerConnector::Reopen() {
  const std::uint32_t port = ReadCtrlSysConfigDword("SerialPeerStatus");
  if (!IsPeerPortNumber(port) || !Open(static_cast<int>(port), kSerialBaud)) return;
  ReportReopened(*m_datastore, "SerialPeerConnector", static_cast<int>(port), m_lineDropped);
}

void LxControllerStateSerialPeerConnector::DoServerCommunications() {
  int idlePolls = 0;
  Bytes request;
  Bytes reply;
  while (!IsStopping()) {
    if (!IsOpen()) {
      Reopen();
      if (!WaitWhileRunning(kPeerReopenWait)) break;
      continue;
    }
    const SerialReadResult read = ReadSerialStatusMessage(*this, request);
    if (read == SerialReadResult::LineLost) {
      // The decision loop asks the partner over UDP until the link answers again.
      m_linkLost.store(true);
      idlePolls = 0;
      DropLostLine(*this, *m_datastore, "SerialPeerConnector", GetPort(), kPeerReopenWait, m_lineDropped);
      WaitWhileRunning(kPeerReopenWait);  // not at once: a device may open and fail every read
      continue;
    }
    if (read == SerialReadResult::IdlePoll) {
      // The count is compared before it is raised, so the twelfth idle poll in a row marks the
      // link lost, after about 1.2 s of silence.
      if (idlePolls++ > kPeerIdlePollsBeforeLinkLost) m_linkLost.store(true);
      continue;
    }
    // An incomplete message restarts the count, but only a status reply clears m_linkLost.
    idlePolls = 0;
    if (read == SerialReadResult::Message) {
      ProcessMessage(request, reply);
      WriteReply(*this, reply);
    }
  }
  Close();
}
