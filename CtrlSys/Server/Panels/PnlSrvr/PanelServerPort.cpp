/*
 * Turns LXEP requests arriving on the panel server's TCP port into calls on the one CPanelServer.
 * ProcessMessage first checks that a request holds its parameter words, then picks the call by the
 * message code and answers with an acknowledge, an error or, through StatusList, a list.
 * StartPanelServerPort opens the port with a factory whose protocol objects share that server by
 * reference and keep no panel data of their own, so the server must outlive the port.
 */
#include "PanelServerPort.h"

#include <cstdio>

#include "PanelMessage.h"
#include "PanelServer.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Routing/PresetMapper.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::panel {

namespace {

constexpr std::uint32_t kErrorInvalidDevice = 2;  // sLxInvalidDevice
constexpr std::uint32_t kErrorUnknownRequest = 10;

class PanelServerPortFactory final : public CLxepIOCPProtocolFactory {
 public:
  explicit PanelServerPortFactory(CPanelServer& server) : m_server(server) {}
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<CLxepPanelServerProtocol>(m_server); }

 private:
  CPanelServer& m_server;
};

std::string Hex(std::uint32_t word) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", word);
  return text;
}

std::string WordsInHex(const lx::lxep::LxepMessage& message) {
  std::string text;
  for (std::size_t i = 0; i < message.WordCount(); ++i) text += Hex(message.Word(i)) + " ";
  return text;
}

// The parameter words a request must carry: an address, and a new panel address for a renumber.
std::uint32_t ParameterWords(std::uint32_t type) {
  // Unlisted codes need nothing, so an unknown one passes the length check and gets its answer in
  // the default case of ProcessMessage. For a status request only the count word is required here;
  // StatusList checks the kinds behind it.
  switch (type) {
    case kPanelStatus:
    case kReloadPanel:
    case kRestartPanel:
      return 1;
    case kRenumberPanel:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::uint32_t PanelModelNumber(std::int32_t model) {
  // Indexed by the model value: 12 gives 4742, and 5 and 9 both give 4705. The last index is 22,
  // so 23 gives 0, and a negative value is turned away before the cast could make it a huge index.
  static constexpr std::uint32_t kNumbers[] = {0,    4701, 4702, 4703, 4704, 4705, 3855, 4708, 4760, 4705, 4740, 4741,
                                               4742, 4706, 4707, 16,   32,   4709, 4749, 4748, 4747, 4754, 4746};
  return model >= 0 && static_cast<std::size_t>(model) < std::size(kNumbers) ? kNumbers[model] : 0;
}

void CLxepPanelServerProtocol::ProcessMessage(const lx::lxep::LxepMessage& message) {
  if (IsVerbose()) {
    LogMessage("Message received from " + RemoteAddressText() + ": " + WordsInHex(message));
  }
  // An exception ends here as a log line. If it comes before SendReply, the request stays
  // unanswered.
  try {
    // The words are counted before a parameter is read: parameters start at word 4, so a renumber
    // must hold words 4 and 5. A short request gets the same error as an unknown code.
    if (!message.HasItems(4, ParameterWords(message.Code()), 1)) {
      m_server.Log().Log(llmLxAllEvents, "TCP message without its parameters: " + WordsInHex(message));
      SetErrorReply(kErrorUnknownRequest);
      SendReply();
      return;
    }
    switch (message.Code()) {
      case kPanelStatus:
        StatusList(message);
        return;
      case kReloadPanel:
        // Panel entries hold their addresses in network order, so the word is converted before it
        // is compared with them.
        AckOrInvalidDevice(m_server.IPReloadPanelConfig(lx::lxep::HostToNet(message.Word(4))));
        break;
      case kRenumberPanel:
        AckOrInvalidDevice(SUCCEEDED(m_server.IPChangePanelID(static_cast<std::int32_t>(message.Word(5)),
                                                              lx::lxep::HostToNet(message.Word(4)))));
        break;
      case kRestartPanel:
        AckOrInvalidDevice(SUCCEEDED(m_server.IPRestartPanel(lx::lxep::HostToNet(message.Word(4)))));
        break;
      case kMnemonicsChanged:
        // The acknowledge goes out before the work, so the sender does not wait for it; it
        // confirms that the notice arrived, not that the work succeeded.
        SetAckReply();
        SendReply();
        m_server.NotifyMnemonicChange();
        return;
      case kDatabaseChanged: {
        SetAckReply();
        SendReply();
        m_server.NotifyDBChanged();
        // Fetched after NotifyDBChanged has tried to load the database, and held by the ComPtr
        // until Reload returns. This step also runs when that load failed.
        const ComPtr<ILxLocalDB6Itf> localDb = m_server.DbContext().LocalDb();
        CPresetMapper::Reload(localDb.Get());
        return;
      }
      case kPortCheck:
        SetAckReply();
        break;
      default:
        m_server.Log().Log(llmLxAllEvents, "Unknown TCP message: " + WordsInHex(message));
        SetErrorReply(kErrorUnknownRequest);
        break;
    }
    SendReply();
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxepPanelServerProtocol::ProcessMessage() parsing input buffer");
  }
}

void CLxepPanelServerProtocol::AckOrInvalidDevice(bool done) {
  if (done) {
    SetAckReply();
  } else {
    SetErrorReply(kErrorInvalidDevice);
  }
}

// Word 4 counts the kinds wanted that follow; a count the message does not hold answers an
// empty list.
void CLxepPanelServerProtocol::StatusList(const lx::lxep::LxepMessage& message) {
  InitReplyHeader(0x80000000u | kPanelStatus);
  lx::lxep::LxepReply& reply = Reply();
  // The number of entries is known only at the end, so a zero holds its place until SetWord fills
  // it in. Size counts bytes: a header of 16 bytes would put the count at word 4.
  const std::size_t countWord = reply.Size() / 4;
  reply.AppendWord(0);
  std::uint32_t entries = 0;
  const std::uint32_t kinds = message.Word(4);
  if (message.HasItems(5, kinds, 1)) {
    for (std::uint32_t k = 0; k < kinds; ++k) {
      const std::uint32_t kind = message.Word(5 + k);
      // An entry opens with its own kind, 5 or 1, which tells the reader which fields follow;
      // kStatusBoth is a request value and never marks an entry. Errors come before panels, a kind
      // asked for twice is listed twice, and an unknown kind adds nothing.
      if (kind == kStatusNetworkErrors || kind == kStatusBoth) {
        for (const LxPanelNetworkErrorData& error : m_server.NetworkErrors()) {
          reply.AppendWord(kStatusNetworkErrors);
          reply.AppendWord(static_cast<std::uint32_t>(error.m_eNetworkError));
          reply.AppendWord(static_cast<std::uint32_t>(error.m_lArdoPanelAddress));
          reply.AppendWideString(DottedAddress(static_cast<std::uint32_t>(error.m_lIPAddress)));
          ++entries;
        }
      }
      if (kind == kStatusPanels || kind == kStatusBoth) {
        for (const LxPanelData3& panel : m_server.PanelData()) {
          reply.AppendWord(kStatusPanels);
          reply.AppendWord(static_cast<std::uint32_t>(panel.m_lArdoPanelAddress));
          reply.AppendWord(PanelModelNumber(panel.m_eModel));
          reply.AppendWideString(DottedAddress(static_cast<std::uint32_t>(panel.m_lIPAddress)));
          reply.AppendWideString(panel.m_tbsPanelName);
          reply.AppendWideString(panel.m_tbsConfigPath);
          reply.AppendWideString(panel.m_oBootVersion.tbsPartNumber);
          reply.AppendWideString(panel.m_oAppVersion.tbsPartNumber);
          ++entries;
        }
      }
    }
  }
  reply.SetWord(countWord, entries);
  SendReply();
}

void CLxepPanelServerProtocol::LogSocketError(const std::string& functionName, const std::error_code& error) {
  m_server.Log().Log(llmLxErrors, "Socket error (" + std::to_string(error.value()) + ") in function " + functionName);
}

void CLxepPanelServerProtocol::LogMessage(const std::string& text) { m_server.Log().Log(llmLxDebug, text); }

bool CLxepPanelServerProtocol::IsVerbose() { return m_server.Log().IsLevelEnabled(llmLxDebug); }

lx::lxep::LxepServerSettings PanelServerPortSettings(CPanelServer& server) {
  const auto key = lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ);
  lx::lxep::LxepServerSettings settings;
  const std::uint32_t port = key.ReadDword("PanelServerPort").value_or(kPanelServerPortNumber);
  // Zero and values past 65535 fall back to 9195; without the range check the cast would turn
  // 70000 into port 4464.
  settings.port = port > 0 && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : kPanelServerPortNumber;
  const bool open = key.ReadDword("PanelServerPortOpen").value_or(0) != 0;
  settings.bindAddress = open ? "0.0.0.0" : "127.0.0.1";
  settings.admission = open ? lx::lxep::LxepAdmission::AnyAddress() : lx::lxep::LxepAdmission::ThisHostOnly();
  settings.workers = 1;
  settings.protocolId = kPanelServerProtocolId;
  settings.log = [&server](const std::string& line) { server.Log().Log(llmLxSystemEvents, line); };
  return settings;
}

std::unique_ptr<CLxepIOCPServer> StartPanelServerPort(CPanelServer& server,
                                                      const lx::lxep::LxepServerSettings& settings) {
  auto port = std::make_unique<CLxepIOCPServer>();
  std::string why;
  if (!port->Start(settings, std::make_shared<PanelServerPortFactory>(server), &why)) {
    server.Log().Log(llmLxErrors, "The panel server's LXEP port (TCP " + std::to_string(settings.port) +
                                      ") could not be opened: " + why);
    return nullptr;
  }
  return port;
}

}  // namespace lx::panel
