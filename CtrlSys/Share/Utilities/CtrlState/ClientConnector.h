// The sending end of the controller-status protocol: what a reader/writer client and the decision
// loop ask a controller-state service.
#pragma once

#include <string>

#include "Utilities/Comm/LxepUDPSocket.h"
#include "Utilities/CtrlState/ControllerFault.h"
#include "Utilities/CtrlState/StatusProtocol.h"

class LxControllerStateClientConnector {
 public:
  virtual ~LxControllerStateClientConnector() = default;
  virtual void PostFault(const LxControllerFault& fault) = 0;
  virtual void ClearFault(const LxControllerFault& fault) = 0;
  // Plain status query to this host's service; the healthy and not-active words land in bytes
  // 24-31 of the reply buffer (at least 36 bytes after the call). True when an answer came.
  virtual bool SendToLocalHost(lx::ctrlstatus::Bytes& reply) = 0;
  // Plain status query to the service at a dotted IPv4 address; both outs false without an answer.
  virtual bool QueryStatus(const std::string& address, bool& active, bool& healthy) = 0;
};

// The UDP client connector: one socket on a port the system chooses, opened on first use and
// again after every failed plain status query; one request at a time, no retry.
class LxControllerStateUDPClientConnector : public LxControllerStateClientConnector, public CLxepUDPSocketWin {
 public:
  LxControllerStateUDPClientConnector() = default;
  ~LxControllerStateUDPClientConnector() override = default;

  void PostFault(const LxControllerFault& fault) override;
  void ClearFault(const LxControllerFault& fault) override;
  bool SendToLocalHost(lx::ctrlstatus::Bytes& reply) override;
  bool QueryStatus(const std::string& address, bool& active, bool& healthy) override;

  // Plain status query; on an answer copies its healthy and not-active words into bytes 24-31 of
  // the reply buffer, else writes healthy 0, not-active 1 there and closes the socket.
  virtual bool SendStatusRequest(const std::string& address, lx::ctrlstatus::Bytes& reply);
  // Verbose status query (50 ms); the whole answer lands in the reply buffer.
  bool SendVerboseStatusRequest(const std::string& address, lx::ctrlstatus::Bytes& reply);
  // The client-name message to this host's service (101 ms, outcome ignored).
  void SendClientName(const std::string& xml);

 private:
  bool EnsureOpen();
  // One send and receive; the answer must come from the address asked and answer this request.
  bool Transact(std::uint32_t address, const lx::ctrlstatus::Bytes& request, std::uint32_t timeoutMs,
                lx::ctrlstatus::Bytes& answer);

  std::uint32_t m_sequence = 0;
};
