// The panel server's LXEP port (TCP 9195): the client protocol server on the same host asks it
// for the panel list and the network errors, and tells it to reload, readdress or restart a
// panel and that the database or the mnemonics changed. Restart, renumber and reload come
// with no login, so the port listens on loopback unless the setting "PanelServerPortOpen"
// (REG_DWORD, not 0) opens it to every address; "PanelServerPort" moves it off 9195.
#pragma once

#include <cstdint>
#include <memory>

#include "Utilities/LxepServer/LxepIOCPServer.h"

namespace lx::panel {

class CPanelServer;

inline constexpr std::uint32_t kPanelServerProtocolId = 14;
inline constexpr std::uint16_t kPanelServerPortNumber = 9195;

enum PanelPortRequest : std::uint32_t {
  kPanelStatus = 0x3103,
  kReloadPanel = 0x3104,
  kRenumberPanel = 0x3105,
  kRestartPanel = 0x3106,
  kMnemonicsChanged = 0x310C,
  kDatabaseChanged = 0x310D,
  kPortCheck = 0x310E,
};

// The status list's kinds of entry.
inline constexpr std::uint32_t kStatusPanels = 1;
inline constexpr std::uint32_t kStatusNetworkErrors = 5;
inline constexpr std::uint32_t kStatusBoth = 0xFFFF;

// The model number a status entry gives for an LxPanelModel value, 0 for none.
std::uint32_t PanelModelNumber(std::int32_t model);

class CLxepPanelServerProtocol final : public CLxepIOCPProtocol {
 public:
  explicit CLxepPanelServerProtocol(CPanelServer& server) : CLxepIOCPProtocol(kPanelServerProtocolId), m_server(server) {}

  void ProcessMessage(const lx::lxep::LxepMessage& message) override;
  void LogSocketError(const std::string& functionName, const std::error_code& error) override;
  void LogMessage(const std::string& text) override;
  bool IsVerbose() override;

 private:
  void StatusList(const lx::lxep::LxepMessage& message);
  void AckOrInvalidDevice(bool done);

  CPanelServer& m_server;
};

// The port's settings: this host only, unless opened.
lx::lxep::LxepServerSettings PanelServerPortSettings(CPanelServer& server);

// Starts the port on `server`; null when it cannot be bound, logged as an error that names the
// port and why (another program holds it, say).
std::unique_ptr<CLxepIOCPServer> StartPanelServerPort(CPanelServer& server, const lx::lxep::LxepServerSettings& settings);

}  // namespace lx::panel
