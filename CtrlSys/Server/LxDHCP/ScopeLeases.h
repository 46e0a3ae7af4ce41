// The address book of one scope: its range, its leases (kept in a LeaseStore) and its pending
// offers, and the answers to a client's DISCOVER and REQUEST. Used from the scope's loop thread
// alone; it takes no lock.
//
// Rules that keep two clients off one address: an address belongs to the client that leased it
// or holds a live offer of it; an offer lapses after kOfferLifetime; a lease leaves the store when
// it is given up. A REQUEST that can't be granted is refused with a NAK only for an address of a
// subnet served on this adapter, and there only where this server is authoritative for the
// client: the address is the client's here but no longer given out, or the request names this
// server, or the client holds a lease here and reboots into another address of this subnet, or
// it renews or rebinds an address that belongs to another client here. Everything else is left
// to the server that gave the address (RFC 2131: a server without a record of the client stays
// silent): a request for an address of a network that no scope of the adapter has, whoever asks
// (a client of this server may since have moved to another server), the reboot of a client that
// nothing here knows of, into whatever address. A request for an address of another scope served
// on the same adapter is left to that scope, as is the DISCOVER of a client that such a scope
// leases to, also while that scope waits for its address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Server/LxDHCP/AdapterScopes.h"
#include "Server/LxDHCP/DhcpMessage.h"
#include "Server/LxDHCP/ReportThrottle.h"
#include "Server/LxDHCP/ScopeConfig.h"

namespace lx::dhcp {

using Clock = std::chrono::steady_clock;
using Logger = std::function<void(const std::string& line)>;

inline constexpr auto kOfferLifetime = std::chrono::seconds(60);
// Refusals for want of a free address are logged at most once in this time, with their count.
inline constexpr auto kExhaustionReportInterval = std::chrono::seconds(10);

// Where leases outlive the service.
class LeaseStore {
 public:
  virtual ~LeaseStore() = default;
  virtual bool Save(const HardwareAddress& client, std::uint32_t address) = 0;
  virtual bool Remove(const HardwareAddress& client) = 0;
};

struct Answer {
  MessageType type;
  std::uint32_t address;  // 0 for a NAK
};

class ScopeLeases {
 public:
  // `adapter`, when given, tells the other scopes served on this scope's adapter; it outlives this.
  ScopeLeases(const ScopeConfig& scope, LeaseStore& store, Logger log, const AdapterScopes* adapter = nullptr);

  // The leases read from the store; a second lease of one address is left out and logged.
  void Load(const std::map<HardwareAddress, std::uint32_t>& leases);

  std::optional<Answer> OnDiscover(const Request& request, Clock::time_point now);
  std::optional<Answer> OnRequest(const Request& request, Clock::time_point now);

  std::optional<std::uint32_t> LeaseOf(const HardwareAddress& client) const;

 private:
  struct Offer {
    std::uint32_t address;
    Clock::time_point expires;
  };

  bool InRange(std::uint32_t address) const;
  bool InSubnet(std::uint32_t address) const;
  bool Reserved(std::uint32_t address) const;
  bool HeldByAnother(std::uint32_t address, const HardwareAddress& client) const;
  // In range, not reserved, and neither leased nor offered to another client.
  bool AvailableTo(std::uint32_t address, const HardwareAddress& client) const;
  std::optional<std::uint32_t> FindFreeAddress(const HardwareAddress& client) const;
  void ExpireOffers(Clock::time_point now);
  void DropOffer(const HardwareAddress& client);
  void DropLease(const HardwareAddress& client);
  // Grants the client its lease or its offer: a client holds one or the other, never both (its
  // DISCOVER is answered with its lease when it has one).
  std::optional<Answer> Grant(const HardwareAddress& client, std::uint32_t address);
  // Whether a request that can't be granted is refused with a NAK (else it goes unanswered);
  // `known`: the address is the client's lease or offer here.
  bool Refusal(const Request& request, std::uint32_t wanted, bool known) const;
  void ReportExhausted(const HardwareAddress& client, Clock::time_point now);
  std::string Prefix() const;

  const ScopeConfig m_scope;
  LeaseStore& m_store;
  Logger m_log;
  const AdapterScopes* m_adapter;
  std::map<HardwareAddress, std::uint32_t> m_leasesByClient;
  std::map<std::uint32_t, HardwareAddress> m_leasesByAddress;
  std::map<HardwareAddress, Offer> m_offersByClient;
  std::map<std::uint32_t, HardwareAddress> m_offersByAddress;
  ReportThrottle m_exhaustion{kExhaustionReportInterval};
};

// The reply to one datagram of this scope: DISCOVER and REQUEST are answered, other types
// ignored, or nullopt (with `why` set when the datagram was malformed).
std::optional<std::vector<std::uint8_t>> AnswerDatagram(std::span<const std::uint8_t> datagram,
                                                        const ScopeConfig& scope, ScopeLeases& leases,
                                                        Clock::time_point now, std::string& why);

}  // namespace lx::dhcp
