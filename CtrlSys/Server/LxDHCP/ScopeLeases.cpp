#include "Server/LxDHCP/ScopeLeases.h"

#include "Platform/Net/Endpoint.h"

namespace lx::dhcp {

using lx::net::FormatIpv4;

ScopeLeases::ScopeLeases(const ScopeConfig& scope, LeaseStore& store, Logger log, const AdapterScopes* adapter)
    : m_scope(scope), m_store(store), m_log(std::move(log)), m_adapter(adapter) {}

std::string ScopeLeases::Prefix() const { return "Scope " + std::to_string(m_scope.index) + ": "; }

void ScopeLeases::Load(const std::map<HardwareAddress, std::uint32_t>& leases) {
  for (const auto& [client, address] : leases) {
    if (const auto holder = m_leasesByAddress.find(address); holder != m_leasesByAddress.end()) {
      m_log(Prefix() + "lease of " + FormatIpv4(address) + " to " + FormatHardwareAddress(client) +
            "left out: the address is leased to " + FormatHardwareAddress(holder->second));
      continue;
    }
    m_leasesByClient[client] = address;
    m_leasesByAddress[address] = client;
  }
}

bool ScopeLeases::InRange(std::uint32_t address) const {
  return address != 0 && m_scope.startingAddress <= address && address <= m_scope.endingAddress;
}

bool ScopeLeases::Reserved(std::uint32_t address) const {
  return address == m_scope.interfaceAddress || address == m_scope.gateway;
}

bool ScopeLeases::InSubnet(std::uint32_t address) const {
  return (address & m_scope.subnetMask) == (m_scope.interfaceAddress & m_scope.subnetMask);
}

bool ScopeLeases::HeldByAnother(std::uint32_t address, const HardwareAddress& client) const {
  if (const auto lease = m_leasesByAddress.find(address); lease != m_leasesByAddress.end() && lease->second != client)
    return true;
  const auto offer = m_offersByAddress.find(address);
  return offer != m_offersByAddress.end() && offer->second != client;
}

bool ScopeLeases::AvailableTo(std::uint32_t address, const HardwareAddress& client) const {
  return InRange(address) && !Reserved(address) && !HeldByAnother(address, client);
}

std::optional<std::uint32_t> ScopeLeases::FindFreeAddress(const HardwareAddress& client) const {
  // Every address passed over is leased, offered or reserved, so the walk is as long as those.
  for (std::uint64_t a = m_scope.startingAddress; a <= m_scope.endingAddress; ++a) {
    if (AvailableTo(static_cast<std::uint32_t>(a), client)) return static_cast<std::uint32_t>(a);
  }
  return std::nullopt;
}

void ScopeLeases::ExpireOffers(Clock::time_point now) {
  for (auto it = m_offersByClient.begin(); it != m_offersByClient.end();) {
    if (it->second.expires > now) {
      ++it;
      continue;
    }
    m_offersByAddress.erase(it->second.address);
    it = m_offersByClient.erase(it);
  }
}

void ScopeLeases::DropOffer(const HardwareAddress& client) {
  const auto offer = m_offersByClient.find(client);
  if (offer == m_offersByClient.end()) return;
  m_offersByAddress.erase(offer->second.address);
  m_offersByClient.erase(offer);
}

void ScopeLeases::DropLease(const HardwareAddress& client) {
  const auto lease = m_leasesByClient.find(client);
  if (lease == m_leasesByClient.end()) return;
  m_leasesByAddress.erase(lease->second);
  m_leasesByClient.erase(lease);
  if (!m_store.Remove(client))
    m_log(Prefix() + "could not remove the lease of " + FormatHardwareAddress(client) + "from the registry");
}

void ScopeLeases::ReportExhausted(const HardwareAddress& client, Clock::time_point now) {
  const auto count = m_exhaustion.Count(now);
  if (!count) return;
  m_log(Prefix() + "no free address for " + FormatHardwareAddress(client) + "(" + std::to_string(*count) +
        " request(s) refused since the last report; range " + FormatIpv4(m_scope.startingAddress) + " to " +
        FormatIpv4(m_scope.endingAddress) + ")");
}

std::optional<Answer> ScopeLeases::OnDiscover(const Request& request, Clock::time_point now) {
  ExpireOffers(now);
  const HardwareAddress& client = request.client;
  if (const auto lease = m_leasesByClient.find(client); lease != m_leasesByClient.end()) {
    const std::uint32_t address = lease->second;
    if (InRange(address) && !Reserved(address)) return Answer{kOffer, address};
    m_log(Prefix() + "lease of " + FormatIpv4(address) + " to " + FormatHardwareAddress(client) +
          "given up: the address is no longer one the scope gives out");
    DropLease(client);
    return std::nullopt;
  }
  // A client that another scope of this adapter leases to is that scope's: it keeps its subnet.
  if (m_adapter && m_adapter->AnotherScopeLeases(m_scope.index, client)) {
    DropOffer(client);
    return std::nullopt;
  }
  if (const auto offer = m_offersByClient.find(client); offer != m_offersByClient.end()) {
    offer->second.expires = now + kOfferLifetime;
    return Answer{kOffer, offer->second.address};
  }
  std::optional<std::uint32_t> address;
  if (request.requestedAddress && AvailableTo(*request.requestedAddress, client)) address = request.requestedAddress;
  if (!address) address = FindFreeAddress(client);
  if (!address) {
    ReportExhausted(client, now);
    return std::nullopt;
  }
  m_offersByClient[client] = Offer{*address, now + kOfferLifetime};
  m_offersByAddress[*address] = client;
  return Answer{kOffer, *address};
}

std::optional<Answer> ScopeLeases::OnRequest(const Request& request, Clock::time_point now) {
  ExpireOffers(now);
  const HardwareAddress& client = request.client;
  if (request.serverIdentifier && *request.serverIdentifier != m_scope.interfaceAddress) {
    DropOffer(client);  // the client took another server's offer
    return std::nullopt;
  }
  const std::uint32_t wanted = request.requestedAddress.value_or(request.clientAddress);
  if (wanted == 0) {
    DropOffer(client);
    return std::nullopt;
  }
  const auto leased = m_leasesByAddress.find(wanted);
  const auto offered = m_offersByAddress.find(wanted);
  const bool leasedToClient = leased != m_leasesByAddress.end() && leased->second == client;
  const bool offeredToClient = offered != m_offersByAddress.end() && offered->second == client;
  const bool known = leasedToClient || offeredToClient;
  if (known && AvailableTo(wanted, client)) return Grant(client, wanted);
  DropOffer(client);
  return Refusal(request, wanted, known) ? std::optional(Answer{kNak, 0}) : std::nullopt;
}

bool ScopeLeases::Refusal(const Request& request, std::uint32_t wanted, bool known) const {
  const HardwareAddress& client = request.client;
  const bool ownSubnet = InSubnet(wanted);
  const bool siblingsSubnet = !ownSubnet && m_adapter && m_adapter->AnotherScopeServes(m_scope.index, wanted);
  // A network that no scope here has is another server's business, whoever asks: a client of
  // this server may since have taken an address there, and a NAK would pull it back.
  if (!ownSubnet && !siblingsSubnet) return false;
  // The address is the client's here but no longer given out, or the client chose this server:
  // it is told no, so that it starts over at once.
  const bool choseThisServer = request.serverIdentifier == m_scope.interfaceAddress;
  if (known || choseThisServer) return true;
  // A scope of this adapter with that subnet hears the same request and answers it.
  if (siblingsSubnet) return false;
  // A client with a lease here rebooting into another address of this subnet. A client with no
  // record here that reboots into an address of another client's is left alone (RFC 2131: a
  // server without a record of the client stays silent; another server on this wire may have
  // given it), but one that renews or rebinds such an address uses it now, and is told no.
  if (request.requestedAddress) return m_leasesByClient.contains(client);
  return HeldByAnother(wanted, client);
}

std::optional<Answer> ScopeLeases::Grant(const HardwareAddress& client, std::uint32_t address) {
  DropOffer(client);
  if (!m_store.Save(client, address)) {
    m_log(Prefix() + "lease of " + FormatIpv4(address) + " to " + FormatHardwareAddress(client) +
          "not granted: it could not be written to the registry");
    return std::nullopt;
  }
  m_leasesByClient[client] = address;
  m_leasesByAddress[address] = client;
  return Answer{kAck, address};
}

std::optional<std::uint32_t> ScopeLeases::LeaseOf(const HardwareAddress& client) const {
  const auto lease = m_leasesByClient.find(client);
  if (lease == m_leasesByClient.end()) return std::nullopt;
  return lease->second;
}

std::optional<std::vector<std::uint8_t>> AnswerDatagram(std::span<const std::uint8_t> datagram,
                                                        const ScopeConfig& scope, ScopeLeases& leases,
                                                        Clock::time_point now, std::string& why) {
  const auto request = ParseRequest(datagram, why);
  if (!request) return std::nullopt;
  std::optional<Answer> answer;
  if (request->type == kDiscover) answer = leases.OnDiscover(*request, now);
  if (request->type == kRequest) answer = leases.OnRequest(*request, now);
  if (!answer) return std::nullopt;
  return BuildReply(*request, {answer->type, answer->address, scope.interfaceAddress, scope.subnetMask, scope.gateway,
                               scope.broadcastAddress});
}

}  // namespace lx::dhcp
