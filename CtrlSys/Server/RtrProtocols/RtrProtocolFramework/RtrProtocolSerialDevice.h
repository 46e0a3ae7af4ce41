// The device base of plug-ins whose router hangs on a serial port and answers each request on
// the calling thread: the init string's serial part, the port, and the comm-channel and trace
// operations, the same for every such protocol. `DeviceBase` is the framework base the
// protocol's router needs (RtrProtocolBase, CRtrProtocolMultiLvlBase ...); the protocol adds
// its requests and replies on Port().
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"
#include "RtrProtocolFramework/SerialRouterPort.h"

template <class DeviceBase>
class CRtrProtocolSerialDevice : public DeviceBase, public CRtrProtocolBaseSerial {
 public:
  explicit CRtrProtocolSerialDevice(std::uint32_t readTimeoutMs = CSerialRouterPort::kReadTimeoutMs)
      : CRtrProtocolBaseSerial(&this->Log()), m_port(readTimeoutMs) {}

  // The control point ID is not needed by a serial router.
  LxStatus Initialize(std::int32_t /*controlPointID*/, const std::string& initString) {
    const LxStatus stored = this->SetInitString(initString);
    if (stored != sLxSuccess) return stored;
    return ParseInitString(initString);
  }

  bool IsCommChannelAvailable() override { return m_port.IsOpen(); }

  LxStatus OpenCommChannel(bool logOpenErrors) override {
    const std::string port = std::to_string(comPort);
    if (m_port.Open(*this)) {
      if (this->Log().IsLevelEnabled(llmLxSystemEvents)) this->Log().Log(llmLxSystemEvents, "Opened the comm port " + port);
      return sLxSuccess;
    }
    if (logOpenErrors && this->Log().IsLevelEnabled(llmLxErrors)) {
      this->Log().Log(llmLxErrors, "Failed to open the comm port " + port);
      this->CountCommLinkError();
    }
    return sLxFailedCommPort;
  }

  LxStatus CloseCommChannel() override {
    m_port.Close();
    return sLxSuccess;
  }

  LxStatus StartCommLog(const std::string& fileName) override {
    return m_port.StartTrace(fileName) ? sLxSuccess : sLxFailedFileIO;
  }
  LxStatus StopCommLog() override {
    m_port.StopTrace();
    return sLxSuccess;
  }

 protected:
  CSerialRouterPort& Port() { return m_port; }

  // An exchange that failed: counted, and logged at Errors with what was asked.
  LxStatus CommFailure(LxStatus status, const std::string& what) {
    this->CountCommLinkError();
    this->Log().Log(llmLxErrors, what);
    return status;
  }

  // Entries of a read that answered nothing for them: never left looking like a success.
  static void FailEntries(std::span<LxOutputXPT> entries, LxStatus status) {
    for (LxOutputXPT& entry : entries) entry = {-1, status};
  }

 private:
  CSerialRouterPort m_port;
};
