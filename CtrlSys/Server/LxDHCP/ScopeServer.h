// One served scope on the network layer: reads its values and leases from the registry, binds
// 0.0.0.0:67 on the adapter that holds its InterfaceIP (so that it hears broadcasts of that
// adapter alone) and InterfaceIP:67 there (so that a renewal sent to this scope reaches it,
// whatever other scopes share the adapter), answers DISCOVER and REQUEST and broadcasts the
// replies to port 68 from InterfaceIP. While the adapter or the address is missing, or the port
// can't be bound, it tries again every second; after a receive error it starts over, reading its
// values and leases anew. It watches the host's addresses: while waiting it tries again at each
// change, and once InterfaceIP leaves the adapter served the scope can send nothing there, so it
// stops serving and waits again. Its clients stay its own meanwhile: the other scopes of the
// adapter offer them nothing (they keep their addresses) until the scope is destroyed.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Net/AddressWatch.h"
#include "Platform/Net/Timer.h"
#include "Platform/Net/UdpSocket.h"
#include "Server/LxDHCP/ScopeLeases.h"
#include "Server/LxDHCP/ScopeRegistry.h"

namespace lx::dhcp {

inline constexpr auto kRetryInterval = std::chrono::seconds(1);
// Dropped datagrams and failed sends are logged at most once in this time, with their count.
inline constexpr auto kDroppedReportInterval = std::chrono::seconds(10);

class ScopeServer {
 public:
  // `adapters` tells the scopes served on each adapter; it outlives this.
  ScopeServer(lx::net::IoContext& context, const ScopeConfig& scope, AdapterScopes& adapters, Logger log);
  ~ScopeServer();
  ScopeServer(const ScopeServer&) = delete;
  ScopeServer& operator=(const ScopeServer&) = delete;

  void Start();

 private:
  // A fresh address book from the registry's leases; pending offers are forgotten.
  void LoadLeases();
  bool Bind();
  // The watch of the host's addresses when it is not open, then both sockets on the adapter
  // holding InterfaceIP: a problem's text, empty when all are open (else the sockets are closed).
  std::string Open();
  // Stops serving: the sockets are closed. The scope stays in the adapters' table, so that its
  // clients stay its own while it waits; it leaves it when destroyed.
  void Close();
  // Serving: stops when InterfaceIP is no longer on the adapter served. Waiting: tries again.
  void OnAddressesChanged();
  void OnDatagram(const lx::net::Datagram& datagram);
  void OnReceiveFailed(const std::error_code& error);
  void RetryLater();
  // Starts again from the registry: values, leases, a new socket; offers are forgotten.
  void Restart();

  lx::net::IoContext& m_context;
  ScopeConfig m_scope;
  AdapterScopes& m_adapters;
  Logger m_log;
  RegistryLeaseStore m_store;
  std::unique_ptr<ScopeLeases> m_leases;
  std::unique_ptr<lx::net::UdpSocket> m_broadcasts;  // 0.0.0.0:67 on the adapter
  std::unique_ptr<lx::net::UdpSocket> m_own;         // InterfaceIP:67: renewals, and the replies
  lx::net::AddressWatch m_watch;
  bool m_watching = false;
  std::string m_adapter;  // the adapter served; empty while not serving
  lx::net::Timer m_retry;
  std::string m_lastBindProblem;  // logged once, not every second
  ReportThrottle m_malformed{kDroppedReportInterval};
  ReportThrottle m_sendFailures{kDroppedReportInterval};
};

}  // namespace lx::dhcp
