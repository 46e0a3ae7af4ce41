// The ES-Bus engine of the interface on its serial line: the line (CEsBusSerialTransport), the
// three threads (CEsBusEngine), the command set and the router adapter, started on the control
// point's setup text "S,<COM port>,<baud>,<parity><data bits><stop bits>" (with "!485" anywhere:
// only the active controller serves the shared line).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "EsBusCommands.h"
#include "EsBusEngine.h"
#include "EsRouterAdapter.h"
#include "ExternalProtocol.h"
#include "SerialLinePresence.h"
#include "Utilities/Comm/SerialComm.h"

class LxControllerStateReaderWriter;

namespace lx {
class ServedApplications;
enum class ServingState;
}

namespace lx::esitf {

// The serial line: a pass reads the first byte (three reads of 100 ms); an ACK is told, an STX is
// read to the frame's end and answered ACK or NAK; anything else is ignored. A port that does not
// open (yet) is tried again on every pass, half a second apart. The interface announces itself
// when the port opens, and again when the master is first heard without having acknowledged
// anything since (it was not there to hear the first).
class CEsBusSerialTransport final : public EsBusTransport {
 public:
  static constexpr int kFirstByteReads = 3;
  static constexpr int kBodyAttempts = 5;
  static constexpr std::uint32_t kReadTimeoutMs = 100;

  static constexpr std::chrono::milliseconds kReopenPause{500};

  explicit CEsBusSerialTransport(CLogFileManager2* log) : m_log(log), m_line(m_port) {
    m_presence.SetListener([this] {
      if (m_openListener) m_openListener();
    });
  }
  // Takes the port's settings from the setup text; false (and a line in the log) when it names
  // none. Then opens the port.
  bool Configure(const std::string& setupText);
  void Close();
  // What announces the interface on the line (set before Configure).
  void SetAnnounce(std::function<void()> announce) { m_announce = std::move(announce); }
  // What is told each time the port opens or closes, or its device comes or goes (set before
  // Configure).
  void SetOpenListener(std::function<void()> listener) { m_openListener = std::move(listener); }
  // Whether the port is open now; any thread.
  bool IsOpen() const { return m_open.load(); }
  // Whether the last try to open the port failed: a line this host does not have, or a device
  // that does not open as one (its log says why); any thread.
  bool IsAbsent() const { return m_presence.IsAbsent(); }

  Received Receive(lx::esbus::Frame& frame) override;
  bool Send(const EsFrameRecord& record) override;
  void ClearInput() override { m_port.DiscardInput(0); }

 private:
  bool EnsureOpen();
  void NoteOpen(bool open);

  CLogFileManager2* m_log;
  SerialComm m_port;
  lx::esbus::SerialLine m_line;
  int m_portNumber = 0;
  std::uint32_t m_baud = 0;
  std::uint8_t m_parity = 0;
  std::uint8_t m_dataBits = 0;
  std::uint8_t m_stopBits = 0;
  std::size_t m_missingPasses = 0;  // passes that found no device since the port last opened
  std::size_t m_failedOpens = 0;    // passes whose device was there and did not open
  std::size_t m_opens = 0;
  std::function<void()> m_announce;
  std::function<void()> m_openListener;
  std::atomic<bool> m_open{false};
  lx::extitf::SerialLinePresence m_presence;
  // Since the port last opened (read and written on the receiving thread only).
  bool m_masterAcknowledged = false;
  bool m_masterHeard = false;
};

class CEsBusProtocol final : public CGenericExternalProtocol {
 public:
  using ActiveQuery = std::function<bool()>;

  // `database`: the control database (tables, device names); `isActive`: whether this controller
  // is the active one (the controller-state service by default); `served` (may be null): where
  // the engine tells whether it serves the application `appId`.
  CEsBusProtocol(CLxRouterInterface& router, ComPtr<IUnknown> database, CLogFileManager2* log,
                 ActiveQuery isActive = {}, ServedApplications* served = nullptr, std::int32_t appId = 0);
  ~CEsBusProtocol() override;

  // Loads the level table and the salvo list; false when there are no physical levels.
  bool LoadTables(std::int32_t salvoList);
  CEsRouterAdapter& Adapter() { return m_adapter; }

  void SetRouterInterface(CLxRouterInterface* routerInterface) override;
  void OnRouterPortNotify(const std::vector<LxRtrNotifyData3>& records) override;
  bool Initialize(const std::string& setupText) override;
  bool Stop() override;
  // Whether the outside controller is served now: the router side given, the line open, and on a
  // shared ("!485") line this controller active; absent while its line does not open.
  ServingState Serving();

 private:
  void TellServing();

  CLogFileManager2* m_log;
  CEsRouterAdapter m_adapter;
  CEsBusSerialTransport m_transport;
  CEsBusEngine m_engine;
  CEsBusCommandSet m_commands;
  std::unique_ptr<LxControllerStateReaderWriter> m_controllerState;
  ActiveQuery m_isActive;
  std::atomic<bool> m_serving{false};
  std::atomic<bool> m_rs485{false};
  ServedApplications* const m_served;
};

}  // namespace lx::esitf
