/*
 * Turns the bytes of a serial line into acknowledgements and frames, and joins that line to the
 * engine, the command set and the router adapter. Received frames pass through the engine to the
 * command set, which acts on the adapter and queues its answers back in the engine. Router changes
 * take the other way in, converted by the adapter and then sent as notifications. The receive pass
 * also reopens a lost line, and changes of line, role or router side are told to the served
 * applications.
 */
#include "EsBusProtocol.h"

#include <thread>

#include "Platform/Serial/SerialPort.h"
#include "Platform/Service/ServingMark.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::esitf {

bool CEsBusSerialTransport::Configure(const std::string& setupText) {
  // Only text that cannot be parsed makes this fail. A port that does not open still gives true,
  // since each receive pass tries again.
  if (!SerialComm::ParseSerialInitString(setupText.substr(0, 200), m_portNumber, m_baud, m_parity, m_dataBits,
                                         m_stopBits)) {
    if (m_log) m_log->Log(llmLxErrors, "Invalid Init String in CLxExItfProtocolEsSerial::Initialize");
    return false;
  }
  EnsureOpen();
  return true;
}

void CEsBusSerialTransport::Close() {
  m_port.Close();
  NoteOpen(false);
}

void CEsBusSerialTransport::NoteOpen(bool open) {
  // The exchange yields the previous state, so the listener hears changes only; closing a line
  // that is already closed tells nothing.
  if (m_open.exchange(open) != open && m_openListener) m_openListener();
}

bool CEsBusSerialTransport::EnsureOpen() {
  if (m_port.IsOpen()) return true;
  if (m_port.Open(m_portNumber, m_baud, m_dataBits, m_stopBits, m_parity, kReadTimeoutMs)) {
    // A line that failed and came back is told at a lower level than its first opening.
    if (m_log)
      m_log->Log(m_opens++ == 0 ? llmLxSystemEvents : llmLxDebug, "Opened comm port " + std::to_string(m_portNumber));
    m_missingPasses = 0;
    m_failedOpens = 0;
    m_port.DiscardInput(0);
    // Both marks belong to one opening and are cleared before the announcement, so an
    // acknowledgement from before the line was lost cannot pass for an answer to the new one.
    m_masterAcknowledged = false;
    m_masterHeard = false;
    m_presence.Tried(true);
    NoteOpen(true);
    if (m_announce) m_announce();
    return true;
  }
  // Either way the line is not there for its peer until it opens. A line this host does not have
  // is not configured here: said once. A line that is there and fails is told with its reason
  // once, then once a minute. Each has its own count, so that neither silences the other when the
  // line comes and goes.
  m_presence.Tried(false);
  if (!lx::extitf::SerialLinePresence::HostHasDevice(m_portNumber)) {
    if (m_log && m_missingPasses++ == 0) {
      m_log->Log(llmLxWarnings, "Comm port " + std::to_string(m_portNumber) + " (" + lx::SerialDeviceForPort(m_portNumber) +
                                    ") is not configured on this host; the ES-Bus line waits for it.");
    }
    return false;
  }
  // Failures 1, 121, 241 and so on are logged; a successful open starts the count again.
  if (m_log && m_failedOpens++ % 120 == 0)
    m_log->Log(llmLxErrors, "Failed to open comm port " + std::to_string(m_portNumber) + ": " + m_port.LastError());
  return false;
}

EsBusTransport::Received CEsBusSerialTransport::Receive(lx::esbus::Frame& frame) {
  if (!EnsureOpen()) {
    std::this_thread::sleep_for(kReopenPause);
    return Received::kNothing;
  }
  std::size_t got = 0;
  for (int read = 0; read < kFirstByteReads && got == 0; ++read) {
    // A failed read closes the port, and the next pass reopens it. A read that succeeds with no
    // byte is mere silence and is repeated up to kFirstByteReads times.
    if (!m_port.ReceiveWithTimeout(&frame[0], 1, got, kReadTimeoutMs, true)) {
      Close();
      return Received::kNothing;
    }
  }
  if (got == 0) return Received::kNothing;
  if (frame[0] == lx::esbus::kAck) {
    m_masterAcknowledged = true;
    return Received::kAck;
  }
  // Any other byte is dropped, one per pass, until an STX starts a frame.
  if (frame[0] != lx::esbus::kStx) return Received::kNothing;
  int attempts = kBodyAttempts;
  if (lx::esbus::ReadFrameBody(m_line, frame, attempts, kReadTimeoutMs) != lx::esbus::BodyRead::kAccepted) {
    return Received::kNothing;
  }
  // A master that came after the announcement has not heard it.
  if (!m_masterHeard && !m_masterAcknowledged && m_announce) m_announce();
  // Set by the first accepted frame, so the announcement is repeated at most once per opening. The
  // repeat is made before the engine queues that frame as a command.
  m_masterHeard = true;
  return Received::kFrame;
}

bool CEsBusSerialTransport::Send(const EsFrameRecord& record) {
  return m_port.IsOpen() && m_line.Write(record.Data(), record.Length());
}

CEsBusProtocol::CEsBusProtocol(CLxRouterInterface& router, ComPtr<IUnknown> database, CLogFileManager2* log,
                               ActiveQuery isActive, ServedApplications* served, std::int32_t appId)
    : m_log(log),
      m_adapter(router, std::move(database), log),
      m_transport(log),
      m_engine(m_transport, log),
      m_commands(
          m_adapter, [this](const EsFrameRecord& record) { m_engine.QueueFrame(record); }, log),
      m_isActive(std::move(isActive)),
      m_served(served) {
  // Without a query from the caller, the role comes from a controller state reader owned here,
  // whose role changes are passed on as well.
  if (!m_isActive) {
    m_controllerState = std::make_unique<LxControllerStateReaderWriter>("CLxExItfProtocolBase");
    m_isActive = [this] { return m_controllerState->GetControllerActive(); };
    m_controllerState->SetRoleListener([this](bool) { TellServing(); });
  }
  m_transport.SetOpenListener([this] { TellServing(); });
  // Registered last, when m_isActive is filled in, because Serving may call it.
  if (m_served) m_served->Add(this, appId, [this] { return Serving(); });
}

CEsBusProtocol::~CEsBusProtocol() {
  // Leaves the registry and drops the role listener first, so that neither calls into an object
  // being taken down; Stop then joins the threads while the members they use still exist.
  if (m_served) m_served->Remove(this);
  if (m_controllerState) m_controllerState->SetRoleListener(nullptr);
  Stop();
}

ServingState CEsBusProtocol::Serving() {
  if (m_transport.IsAbsent()) return ServingState::kAbsent;
  // The active role counts only on a line marked !485. A standby controller with an open port and
  // a router side serves on an unmarked line but not on a marked one.
  return ServedApplications::ServesIf(m_serving && m_transport.IsOpen() && (!m_rs485 || m_isActive()));
}

void CEsBusProtocol::TellServing() {
  if (m_served) m_served->Look();
}

bool CEsBusProtocol::LoadTables(std::int32_t salvoList) { return m_adapter.LoadTables(salvoList); }

void CEsBusProtocol::SetRouterInterface(CLxRouterInterface* routerInterface) {
  // Commands are served only while the interface has its router side.
  m_serving = routerInterface != nullptr;
  TellServing();
}

void CEsBusProtocol::OnRouterPortNotify(const std::vector<LxRtrNotifyData3>& records) {
  const EsChanges changes = m_adapter.Convert(records);
  if (!changes.crosspoints.empty()) m_commands.NotifyXpt(changes.crosspoints);
  if (!changes.sourceLocks.empty()) m_commands.NotifySrcLPR(changes.sourceLocks);
  if (!changes.destinationLocks.empty()) m_commands.NotifyDstLPR(changes.destinationLocks);
}

bool CEsBusProtocol::Initialize(const std::string& setupText) {
  // Set before Configure, which may open the port and announce at once. The engine is not running
  // yet, so a frame queued then waits for Start.
  m_transport.SetAnnounce([this] { m_commands.SendStartupStatus(); });
  // The marker is looked for in the whole text, while Configure parses only the first 200
  // characters.
  const bool rs485 = setupText.find("!485") != std::string::npos;
  m_rs485 = rs485;
  if (!m_transport.Configure(setupText)) return false;
  m_engine.Start([this](const lx::esbus::Frame& frame) { m_commands.ParseMessage(frame); },
                 [this, rs485] { return m_serving && (!rs485 || m_isActive()); });
  if (m_log) m_log->Log(llmLxSystemEvents, "CLxExItfProtocolEsSerial::Initialize Succeeded ");
  return true;
}

bool CEsBusProtocol::Stop() {
  // The engine stops first: a receive thread still running would find the port closed and open it
  // again.
  m_engine.Stop();
  m_transport.Close();
  return true;
}

}  // namespace lx::esitf
