/*
 * Keeps one DHCP scope served on whichever adapter holds its address, moving between waiting and
 * serving. Bind is the one way into serving: it calls Open for the watch and the two sockets,
 * enters the scope in the shared adapters' table and starts receiving. A failed Bind arms the
 * timer, and both the timer and the address watch lead back to Bind. A receive error goes through
 * Close and Restart, which reloads the book before the next attempt. An empty m_adapter marks the
 * waiting state.
 */
#include "Server/LxDHCP/ScopeServer.h"

#include <arpa/inet.h>

#include "Platform/Net/AdapterAddresses.h"

namespace lx::dhcp {

namespace {

// Takes the address in host order, while the adapter list has it in network order. A list that
// can't be read gives the same empty result as an address no adapter holds.
std::optional<std::string> AdapterHolding(std::uint32_t address) {
  const auto adapters = lx::GetAdapterIpv4Addresses();
  if (!adapters) return std::nullopt;
  for (const auto& a : *adapters) {
    if (ntohl(a.address) == address) return a.adapterName;
  }
  return std::nullopt;
}

}  // namespace

ScopeServer::ScopeServer(lx::net::IoContext& context, const ScopeConfig& scope, AdapterScopes& adapters, Logger log)
    : m_context(context),
      m_scope(scope),
      m_adapters(adapters),
      m_log(std::move(log)),
      m_store(scope.index),
      m_watch(context),
      m_retry(context) {}

ScopeServer::~ScopeServer() {
  // The timer and the watch stop before the sockets close, since either could bind the scope
  // again.
  m_retry.Cancel();
  m_watch.Close();
  Close();
  // On the loop, where the other scopes read the adapters' table.
  m_context.RunOnLoop([this] { m_adapters.Leave(m_scope.index); });
}

void ScopeServer::Start() {
  m_context.RunOnLoop([this] {
    // The book must exist before the sockets receive: OnDatagram uses m_leases without a null
    // check.
    LoadLeases();
    if (!Bind()) RetryLater();
  });
}

void ScopeServer::LoadLeases() {
  m_leases = std::make_unique<ScopeLeases>(m_scope, m_store, m_log, &m_adapters);
  m_leases->Load(ReadLeases(m_scope.index, m_log));
}

std::string ScopeServer::Open() {
  // The watch first: an address that leaves after the look-up below is still noticed.
  if (!m_watching) {
    const auto error = m_watch.Open([this] { OnAddressesChanged(); }, [this](const std::error_code& e) {
      // Cleared so that the next Open sets up the watch again; a watch still open is kept from one
      // attempt to the next.
      m_watching = false;
      OnReceiveFailed(e);
    });
    if (error) return "can't watch the host's addresses: " + error.message();
    m_watching = true;
  }
  const auto adapter = AdapterHolding(m_scope.interfaceAddress);
  if (!adapter) return "no adapter holds " + lx::net::FormatIpv4(m_scope.interfaceAddress);
  lx::net::UdpOptions options;
  options.local = {0, kServerPort};
  options.device = *adapter;
  options.broadcast = true;
  // Both sockets use port 67 on one device, and other scopes on the adapter bind the same wildcard
  // address.
  options.reuseAddress = true;
  options.largestDatagram = kLargestRequest;
  m_broadcasts = std::make_unique<lx::net::UdpSocket>(m_context);
  std::error_code error = m_broadcasts->Open(options);
  if (!error) {
    options.local.address = m_scope.interfaceAddress;
    m_own = std::make_unique<lx::net::UdpSocket>(m_context);
    error = m_own->Open(options);
  }
  if (error) {
    // The first socket may already be open when the second fails.
    Close();
    return "can't bind port " + std::to_string(kServerPort) + " on " + *adapter + ": " + error.message();
  }
  // Set only once both sockets are open, as a name here means serving.
  m_adapter = *adapter;
  return "";
}

void ScopeServer::Close() {
  m_context.RunOnLoop([this] {
    m_adapter.clear();
    for (const auto& socket : {m_broadcasts.get(), m_own.get()}) {
      if (socket) socket->Close();
    }
  });
}

bool ScopeServer::Bind() {
  const std::string problem = Open();
  if (!problem.empty()) {
    // The same problem found each second is logged once; a different one, or the same one after a
    // successful bind, is logged again.
    if (problem != m_lastBindProblem)
      m_log("Scope " + std::to_string(m_scope.index) + ": " + problem + "; trying again every second");
    m_lastBindProblem = problem;
    return false;
  }
  m_lastBindProblem.clear();
  m_log("Scope " + std::to_string(m_scope.index) + ": serving " + lx::net::FormatIpv4(m_scope.startingAddress) +
        " to " + lx::net::FormatIpv4(m_scope.endingAddress) + " on " + m_adapter);
  // The callback looks at m_leases when it is called, so it sees the new book after a restart.
  m_adapters.Serve(m_scope.index, m_adapter, m_scope.interfaceAddress, m_scope.subnetMask,
                   [this](const HardwareAddress& client) { return m_leases && m_leases->LeaseOf(client); });
  for (const auto& socket : {m_broadcasts.get(), m_own.get()}) {
    socket->StartReceiving([this](const lx::net::Datagram& d) { OnDatagram(d); },
                           [this](const std::error_code& e) { OnReceiveFailed(e); });
  }
  return true;
}

void ScopeServer::OnAddressesChanged() {
  if (!m_adapter.empty()) {
    // An address that moved from br0 to br1 fails this test too: the scope closes on br0 and Bind
    // below tries br1 at once.
    if (AdapterHolding(m_scope.interfaceAddress) == m_adapter) return;
    m_log("Scope " + std::to_string(m_scope.index) + ": " + lx::net::FormatIpv4(m_scope.interfaceAddress) +
          " is no longer on " + m_adapter + "; not serving until an adapter holds it again");
    Close();
  }
  // A timer left running would bind again after a success here and replace the working sockets.
  m_retry.Cancel();  // waiting: perhaps the address came
  if (!Bind()) RetryLater();
}

void ScopeServer::OnDatagram(const lx::net::Datagram& datagram) {
  const auto now = Clock::now();
  std::string why;
  const auto reply = datagram.truncated ? std::nullopt : AnswerDatagram(datagram.bytes, m_scope, *m_leases, now, why);
  if (datagram.truncated) why = "datagram of more than " + std::to_string(kLargestRequest) + " bytes";
  // No reply and an empty reason means a message left unanswered on purpose, which is not logged
  // as dropped.
  if (!why.empty()) {
    if (const auto count = m_malformed.Count(now)) {
      m_log("Scope " + std::to_string(m_scope.index) + ": dropped a message from " +
            lx::net::FormatEndpoint(datagram.from) + " (" + why + "); " + std::to_string(*count) +
            " dropped since the last report");
    }
  }
  if (!reply) return;
  // Sent through m_own even when the request came in on m_broadcasts, because its local address
  // gives the reply its source.
  if (const auto error = m_own->SendTo(*reply, {lx::net::kBroadcastAddress, kClientPort})) {
    if (const auto count = m_sendFailures.Count(now)) {
      m_log("Scope " + std::to_string(m_scope.index) + ": a reply could not be sent (" + error.message() + "); " +
            std::to_string(*count) + " lost since the last report");
    }
  }
}

void ScopeServer::OnReceiveFailed(const std::error_code& error) {
  m_log("Scope " + std::to_string(m_scope.index) + ": receive failed (" + error.message() +
        "); starting the scope again");
  Close();
  Restart();
}

void ScopeServer::RetryLater() {
  m_retry.Start(std::chrono::duration_cast<std::chrono::milliseconds>(kRetryInterval), [this] {
    if (!Bind()) RetryLater();
  });
}

void ScopeServer::Restart() {
  const ScopeReading reading = ReadScope(m_scope.index);
  if (reading.outcome == ScopeReading::Outcome::kServed) {
    // Replaced before LoadLeases, which builds the new book from m_scope.
    m_scope = reading.scope;
  } else {
    m_log("Scope " + std::to_string(m_scope.index) + ": its values can't be read again (" +
          (reading.why.empty() ? std::string("the key is gone") : reading.why) + "); serving those read before");
  }
  LoadLeases();
  // Bind is left to the timer: Open replaces the socket objects, and this can run inside the error
  // callback of one of them.
  RetryLater();
}

}  // namespace lx::dhcp
