// The receiving ends of the controller-status protocol: the request handling every server
// connector shares, the UDP server on port 6557 with its table of local clients, the serial
// monitor server and the serial link to the partner controller.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "Utilities/Comm/LxepUDPSocket.h"
#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Core/XmlParser.h"
#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ClientRequestStats.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/StatusProtocol.h"

class LxControllerStateServerConnector : public CXmlNodeCallback {
 public:
  explicit LxControllerStateServerConnector(LxControllerStateDatastore* datastore) : m_datastore(datastore) {}
  LxControllerStateServerConnector(const LxControllerStateServerConnector&) = delete;
  LxControllerStateServerConnector& operator=(const LxControllerStateServerConnector&) = delete;

  void OnXmlNode(const CXmlParseNode& node) override;
  virtual ~LxControllerStateServerConnector() = default;
  // Carries out one request and builds its reply (empty: an empty datagram / nothing to write).
  // Returns the request's code, 0 when it has no header.
  virtual std::uint32_t ProcessMessage(lx::ctrlstatus::ByteView request, lx::ctrlstatus::Bytes& reply);
  virtual void ProcessClientName(lx::ctrlstatus::ByteView request, lx::ctrlstatus::Bytes& reply);
  virtual void DoServerCommunications() = 0;
  virtual void OnClientConnection() {}

  void SetStop() { m_stop.store(true); }

 protected:
  // Runs DoServerCommunications on the connector's thread; called at the end of the most
  // derived constructor, and JoinThread at the start of its destructor.
  void StartThread();
  void JoinThread();
  std::uint32_t NextReplySequence() { return m_sequence++; }

  bool m_addressSeen = false;
  bool m_nameSeen = false;
  bool m_portSeen = false;
  std::uint32_t m_clientAddress = 0;  // host order
  std::uint16_t m_clientPort = 0;
  std::string m_clientName;
  LxControllerStateDatastore* m_datastore;
  std::atomic<bool> m_stop{false};

 private:
  std::uint32_t m_sequence = 0;
  std::thread m_thread;
};

// One client of the UDP server as its table keeps it.
struct LxControllerStateClientRecord {
  std::uint32_t address;  // host order
  std::uint16_t port;
  std::string name;
  LxControllerClientRequestStats stats;
};

class LxControllerStateUDPServerConnector : public LxControllerStateServerConnector, public CLxepUDPSocketWin {
 public:
  // Starts the server thread on port 6557 of every local address.
  explicit LxControllerStateUDPServerConnector(LxControllerStateDatastore* datastore);
  ~LxControllerStateUDPServerConnector() override;

  void DoServerCommunications() override;
  // Whether the address (host order) is 127.0.0.1 or the first IPv4 address of an adapter.
  static bool IsLocalAddress(std::uint32_t address);
  // Requests that change the controller's state (post/clear fault, force controller) are taken
  // only from this host and the partner controller.
  bool IsTrustedSender(std::uint32_t address) const;

  // The number of clients in the table (the table itself belongs to the server thread).
  std::size_t ClientCount() const { return m_clientCount.load(); }

 private:
  void Serve(const std::array<std::uint32_t, 128>& request, std::uint32_t senderNetworkOrder,
             std::uint16_t senderPort, bool masterRunning);
  void UpdateClientStats(std::uint32_t address, std::uint16_t port);
  void UpdateClientName();
  void LogClientConnections(LxLocalLogMode level);

  std::optional<std::uint32_t> m_partnerAddress;
  std::map<std::pair<std::uint32_t, std::uint16_t>, LxControllerStateClientRecord> m_clients;
  std::atomic<std::size_t> m_clientCount{0};
  std::uint32_t m_lastCheck = 0;
  std::uint32_t m_lastDump = 0;
  bool m_timersStarted = false;
};

// Outcome of reading one message from a serial line.
enum class SerialReadResult { IdlePoll, Message, Incomplete };
// Reads one status-protocol message from the line: 4 bytes within 100 ms must start with word 14,
// then up to three 100-ms reads each to complete the header and the body. An incomplete message
// drains the line's input. alreadyRead: bytes of the message start taken off the line before.
SerialReadResult ReadSerialStatusMessage(SerialComm& port, lx::ctrlstatus::Bytes& message,
                                         const lx::ctrlstatus::Bytes& alreadyRead = {});

class LxControllerStateSerialServerConnector : public LxControllerStateServerConnector, public SerialComm {
 public:
  LxControllerStateSerialServerConnector(LxControllerStateDatastore* datastore, int comPort);
  ~LxControllerStateSerialServerConnector() override;
  void DoServerCommunications() override;

 private:
  int m_comPort;
};

class CPeerControllerSerialStatus {
 public:
  virtual ~CPeerControllerSerialStatus() = default;
};

class LxControllerStateSerialPeerConnector : public LxControllerStateClientConnector,
                                             public LxControllerStateServerConnector,
                                             public SerialComm,
                                             public CPeerControllerSerialStatus {
 public:
  // Opens COM<SerialPeerStatus> and starts the thread when that value is above 0.
  explicit LxControllerStateSerialPeerConnector(LxControllerStateDatastore* datastore);
  ~LxControllerStateSerialPeerConnector() override;

  void PostFault(const LxControllerFault&) override {}
  void ClearFault(const LxControllerFault&) override {}
  bool SendToLocalHost(lx::ctrlstatus::Bytes&) override { return false; }
  // Writes a status query on the link and reports what the previous replies brought.
  bool QueryStatus(const std::string& address, bool& active, bool& healthy) override;

  std::uint32_t ProcessMessage(lx::ctrlstatus::ByteView request, lx::ctrlstatus::Bytes& reply) override;
  void DoServerCommunications() override;
  bool IsLinkLost() const { return m_linkLost.load(); }

 private:
  std::atomic<std::uint32_t> m_clientSequence{0};
  std::atomic<bool> m_partnerHealthy{false};
  std::atomic<bool> m_partnerActive{false};
  std::atomic<bool> m_linkLost{true};
  bool m_threadStarted = false;
};
