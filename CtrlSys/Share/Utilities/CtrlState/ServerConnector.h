// The receiving ends of the controller-status protocol: the request handling every server
// connector shares and the UDP server on port 6557 with its table of local clients (the serial
// connectors are in SerialConnectors.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Platform/Sys/SyncObjects.h"
#include "Utilities/Comm/LxepUDPSocket.h"
#include "Utilities/Core/XmlParser.h"
#include "Utilities/CtrlState/ClientTable.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"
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

  // Asks the thread to end; it notices within one receive or read, also while it waits to open
  // its port again.
  void SetStop() { m_stop.Set(); }

 protected:
  // Runs DoServerCommunications on the connector's thread; called at the end of the most
  // derived constructor, and JoinThread at the start of its destructor.
  void StartThread();
  void JoinThread();
  std::uint32_t NextReplySequence() { return m_sequence++; }
  bool IsStopping() { return m_stop.IsSet(); }
  // Waits for the duration; false as soon as the connector is asked to stop.
  bool WaitWhileRunning(std::chrono::milliseconds duration);

  bool m_addressSeen = false;
  bool m_nameSeen = false;
  bool m_portSeen = false;
  std::uint32_t m_clientAddress = 0;  // host order
  std::uint16_t m_clientPort = 0;
  std::string m_clientName;
  LxControllerStateDatastore* m_datastore;

 private:
  lx::Event m_stop{true};
  std::uint32_t m_sequence = 0;
  std::thread m_thread;
};

class LxControllerStateUDPServerConnector : public LxControllerStateServerConnector, public CLxepUDPSocketWin {
 public:
  // Starts the server thread on port 6557 of every local address.
  explicit LxControllerStateUDPServerConnector(LxControllerStateDatastore* datastore);
  ~LxControllerStateUDPServerConnector() override;

  void DoServerCommunications() override;
  // Whether the address (host order) is 127.0.0.1 or any IPv4 address of an adapter of this host.
  // The adapters' addresses are read again when the last reading is a few seconds old, so that
  // addresses added or taken away while the service runs count as they are, and at once (at most
  // a few times a second) for an address they do not hold, so that one just added counts at its
  // first datagram.
  bool IsLocalAddress(std::uint32_t address);
  // Requests that change the controller's state (post/clear fault, force controller) are taken
  // only from this host and the partner controller.
  bool IsTrustedSender(std::uint32_t address);

  // The number of clients in the table (the table itself belongs to the server thread).
  std::size_t ClientCount() const { return m_clientCount.load(); }

 private:
  void Serve(const std::array<std::uint32_t, 128>& request, std::uint32_t senderNetworkOrder,
             std::uint16_t senderPort, bool masterRunning);
  void Refuse(std::uint32_t code, std::uint32_t sender, std::uint16_t senderPort);
  void UpdateClientTable(std::uint32_t code, std::uint32_t sender, std::uint16_t senderPort);
  // Logs the datagrams the socket dropped since the last look (rate-limited).
  void NoteDroppedDatagrams();

  std::optional<std::uint32_t> m_partnerAddress;
  // This host's adapter addresses (host order) and when they were read; the server thread's own.
  std::set<std::uint32_t> m_localAddresses;
  std::optional<std::uint32_t> m_localAddressesReadAt;
  LxControllerStateClientTable m_clients;
  std::atomic<std::size_t> m_clientCount{0};
  LxRateLimitedLogLine m_refusals;
  LxRateLimitedLogLine m_drops;
  std::uint64_t m_droppedNoted = 0;
};
