/*
 * Drives the lease logic of one small scope through DISCOVER and REQUEST messages and checks the
 * answer, the stored leases and the log lines. The fixture builds requests by hand and passes them
 * straight to OnDiscover and OnRequest; the last test alone goes through raw datagrams and
 * AnswerDatagram. An address moves from free to offered on a DISCOVER and to leased on a granted
 * REQUEST, and reaches the store at that second step. Time is a value handed in with each call, so
 * offers lapse and log intervals pass without waiting. Tests that need another range or several
 * scopes on an adapter build their own ScopeLeases over the fixture's store.
 */
#include <gtest/gtest.h>

#include "Server/LxDHCP/ScopeLeases.h"
#include "Server/LxDHCP/ScopeServer.h"
#include "Server/LxDHCP/tests/DhcpTestMessages.h"
#include "Server/LxDHCP/tests/MemoryLeaseStore.h"

namespace lx::dhcp {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

// The number sits in the last byte, so client[5] gives it back.
HardwareAddress Client(std::uint8_t n) { return {0x02, 0, 0, 0, 0, n}; }

// A scope of 10.1.0.20 to 10.1.0.22 served from 10.1.0.1 with the router at 10.1.0.254.
class ScopeLeasesTest : public ::testing::Test {
 protected:
  // The values after the leading 0 are the server's address, the first and last address of the
  // range, the mask, the broadcast address and the router.
  explicit ScopeLeasesTest(ScopeConfig config = {0, Ip(10, 1, 0, 1), Ip(10, 1, 0, 20), Ip(10, 1, 0, 22), 0xFFFFFF00,
                                                 Ip(10, 1, 0, 255), Ip(10, 1, 0, 254)})
      : scope(config), leases(scope, store, [this](const std::string& line) { log.push_back(line); }) {}

  // Which fields are filled decides the kind of REQUEST: a server identifier means a server was
  // chosen, a requested address without one a rebooting client, and ciaddr alone a client renewing
  // or rebinding.
  static Request Make(MessageType type, std::uint8_t client, std::optional<std::uint32_t> requested = {},
                      std::uint32_t ciaddr = 0, std::optional<std::uint32_t> serverId = {}) {
    Request r;
    r.type = type;
    r.client = Client(client);
    r.requestedAddress = requested;
    r.clientAddress = ciaddr;
    r.serverIdentifier = serverId;
    return r;
  }
  std::optional<Answer> Discover(std::uint8_t client, std::optional<std::uint32_t> requested = {}) {
    return leases.OnDiscover(Make(kDiscover, client, requested), now);
  }
  // Without serverId this has the form a rebooting client sends; it is still granted when the
  // address is offered or leased to that client.
  std::optional<Answer> Select(std::uint8_t client, std::uint32_t address, std::optional<std::uint32_t> serverId = {}) {
    return leases.OnRequest(Make(kRequest, client, address, 0, serverId), now);
  }
  // Carries the address in ciaddr and leaves the requested address empty.
  std::optional<Answer> Renew(std::uint8_t client, std::uint32_t address) {
    return leases.OnRequest(Make(kRequest, client, std::nullopt, address), now);
  }
  // Takes a client through both steps, offer and acknowledgement, and returns the address it now
  // holds.
  std::uint32_t Lease(std::uint8_t client) {
    const auto offer = Discover(client);
    EXPECT_TRUE(offer);
    const auto ack = Select(client, offer->address);
    EXPECT_TRUE(ack && ack->type == kAck);
    return offer->address;
  }

  // Members are built in this order, and leases comes after scope, store and log because it is
  // constructed from the first two and its log callback writes to the third.
  ScopeConfig scope;
  testing::MemoryLeaseStore store;
  std::vector<std::string> log;
  ScopeLeases leases;
  // Stands still unless a test moves it, so calls in a row happen at the same instant.
  Clock::time_point now = Clock::time_point() + 1000s;
};

// A missing answer compares as false instead of being dereferenced. Refusals are checked with
// address 0.
bool Is(const std::optional<Answer>& answer, MessageType type, std::uint32_t address) {
  return answer && answer->type == type && answer->address == address;
}

TEST_F(ScopeLeasesTest, ClientsAreOfferedTheRangeInOrderAndARepeatedDiscoverTheSameAddress) {
  EXPECT_TRUE(Is(Discover(1), kOffer, Ip(10, 1, 0, 20)));
  EXPECT_TRUE(Is(Discover(2), kOffer, Ip(10, 1, 0, 21)));
  EXPECT_TRUE(Is(Discover(1), kOffer, Ip(10, 1, 0, 20)));
  EXPECT_TRUE(Is(Discover(3, Ip(10, 1, 0, 21)), kOffer, Ip(10, 1, 0, 22)));  // asked for another's offer
  // Three offers are out, but an offer alone is not stored.
  EXPECT_TRUE(store.saved.empty());
}

TEST_F(ScopeLeasesTest, AnAcknowledgedLeaseIsStoredKeptOnRediscoveryAndRenewed) {
  const std::uint32_t address = Lease(1);
  EXPECT_EQ(store.saved.at(Client(1)), address);
  EXPECT_TRUE(Is(Discover(1), kOffer, address));
  EXPECT_TRUE(Is(Renew(1, address), kAck, address));
  EXPECT_TRUE(Is(Select(1, address, scope.interfaceAddress), kAck, address));
  EXPECT_TRUE(Is(Discover(2), kOffer, Ip(10, 1, 0, 21)));  // the lease stays its client's
}

// The cases follow a pattern. An address outside the subnet gets silence, whoever asks. Inside it,
// a client that chose this server, or that holds a lease here, gets a NAK for an address it cannot
// have. A client unknown here gets silence, unless it renews an address that is held for somebody
// else.
TEST_F(ScopeLeasesTest, RequestsThatCannotBeGrantedAreRefusedOrIgnored) {
  const std::uint32_t leased = Lease(1);
  // From here client 1 leases .20, client 2 has .21 on offer and .22 is free; the cases rely on
  // exactly this.
  ASSERT_TRUE(Is(Discover(2), kOffer, Ip(10, 1, 0, 21)));
  const struct {
    const char* name;
    Request request;
    std::optional<Answer> expected;
  } cases[] = {
      {"rebooting into another client's lease, nothing known of the client", Make(kRequest, 3, leased), std::nullopt},
      {"rebooting into another client's offer, nothing known of the client", Make(kRequest, 3, Ip(10, 1, 0, 21)),
       std::nullopt},
      {"renewing another client's lease", Make(kRequest, 3, std::nullopt, leased), Answer{kNak, 0}},
      {"rebinding another client's offer", Make(kRequest, 3, std::nullopt, Ip(10, 1, 0, 21)), Answer{kNak, 0}},
      {"a leased client renewing another client's offer", Make(kRequest, 1, std::nullopt, Ip(10, 1, 0, 21)),
       Answer{kNak, 0}},
      {"outside the subnet, nothing known of the client", Make(kRequest, 3, Ip(10, 1, 9, 30)), std::nullopt},
      {"rebinding outside the subnet", Make(kRequest, 3, std::nullopt, Ip(10, 2, 0, 20)), std::nullopt},
      {"rebooting into the subnet outside the range", Make(kRequest, 3, Ip(10, 1, 0, 30)), std::nullopt},
      {"rebinding into the subnet outside the range", Make(kRequest, 3, std::nullopt, Ip(10, 1, 0, 30)), std::nullopt},
      {"rebinding a free address never offered", Make(kRequest, 3, std::nullopt, Ip(10, 1, 0, 22)), std::nullopt},
      {"the server's own address, nothing known of the client", Make(kRequest, 3, scope.interfaceAddress),
       std::nullopt},
      {"a free address never offered", Make(kRequest, 3, Ip(10, 1, 0, 22)), std::nullopt},
      {"no address at all", Make(kRequest, 3), std::nullopt},
      {"another server chosen", Make(kRequest, 2, Ip(10, 1, 0, 21), 0, Ip(10, 1, 0, 2)), std::nullopt},
      {"this server chosen, a free address never offered", Make(kRequest, 3, Ip(10, 1, 0, 22), 0, scope.interfaceAddress),
       Answer{kNak, 0}},
      {"this server chosen, the subnet outside the range", Make(kRequest, 3, Ip(10, 1, 0, 30), 0, scope.interfaceAddress),
       Answer{kNak, 0}},
      {"this server chosen, outside the subnet", Make(kRequest, 3, Ip(10, 9, 9, 30), 0, scope.interfaceAddress),
       std::nullopt},
      {"this server chosen, the server's own address", Make(kRequest, 3, scope.interfaceAddress, 0, scope.interfaceAddress),
       Answer{kNak, 0}},
      {"a leased client rebooting into a free address", Make(kRequest, 1, Ip(10, 1, 0, 22)), Answer{kNak, 0}},
      {"a leased client rebooting into the subnet outside the range", Make(kRequest, 1, Ip(10, 1, 0, 30)),
       Answer{kNak, 0}},
      {"a leased client rebooting outside the subnet", Make(kRequest, 1, Ip(10, 9, 9, 30)), std::nullopt},
      {"a leased client renewing outside the subnet", Make(kRequest, 1, std::nullopt, Ip(10, 9, 9, 30)), std::nullopt},
      {"a leased client rebooting into the server's address", Make(kRequest, 1, scope.interfaceAddress),
       Answer{kNak, 0}},
  };
  // All cases run against the same leases, so their order matters: the one where client 2 chooses
  // another server withdraws its offer of .21 and has to come after those that need that offer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = leases.OnRequest(c.request, now);
    // Ends the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(answer.has_value(), c.expected.has_value());
    if (answer) {
      EXPECT_TRUE(Is(answer, c.expected->type, c.expected->address));
    }
  }
  EXPECT_EQ(store.saved.size(), 1u);
  EXPECT_TRUE(Is(Renew(1, leased), kAck, leased)) << "a refused request leaves the client's lease";
  // Client 2 chose another server: its offer is gone and the address is free again.
  EXPECT_TRUE(Is(Discover(4), kOffer, Ip(10, 1, 0, 21)));
}

// Leases stored before the scope's range was narrowed: each kind of request of such a client for
// its own address is refused, so that it starts over at once rather than keeping for good an
// address the scope no longer gives out; one that chose another server is left to it. A lease of a
// subnet the scope has since left is a network nothing here serves: every request for it goes
// unanswered. Either client's next DISCOVER gives its lease up, and the one after is offered a
// free address.
TEST_F(ScopeLeasesTest, AClientWhoseLeaseIsNoLongerGivenOutIsRefusedForItWithinTheSubnetAlone) {
  const std::map<HardwareAddress, std::uint32_t> stored = {{Client(1), Ip(10, 1, 0, 25)}, {Client(2), Ip(10, 1, 9, 9)}};
  store.saved = stored;
  leases.Load(stored);
  const struct {
    const char* name;
    // Builds the same client and address into each kind of REQUEST, so that every kind is tried
    // with both stored leases.
    std::function<Request(std::uint8_t client, std::uint32_t address)> make;
    std::optional<MessageType> expected;
  } kinds[] = {
      {"selecting this server", [&](auto c, auto a) { return Make(kRequest, c, a, 0, scope.interfaceAddress); }, kNak},
      {"rebooting", [](auto c, auto a) { return Make(kRequest, c, a); }, kNak},
      {"renewing or rebinding", [](auto c, auto a) { return Make(kRequest, c, std::nullopt, a); }, kNak},
      {"selecting another server", [](auto c, auto a) { return Make(kRequest, c, a, 0, Ip(10, 1, 0, 2)); }, std::nullopt},
  };
  for (const auto& [client, address] : stored) {
    const bool subnetLeft = client == Client(2);
    for (const auto& kind : kinds) {
      const auto answer = leases.OnRequest(kind.make(client[5], address), now);
      // Reduces the answer to its type so that silence and a NAK compare directly. For client 2
      // silence is expected whatever the kind.
      EXPECT_EQ(answer ? std::optional(answer->type) : std::nullopt, subnetLeft ? std::nullopt : kind.expected)
          << kind.name << " for " << FormatHardwareAddress(client);
      if (answer) {
        EXPECT_EQ(answer->address, 0u);
      }
    }
    EXPECT_EQ(leases.LeaseOf(client), address) << "a refusal leaves the lease to the next DISCOVER";
  }
  EXPECT_EQ(store.saved, stored);
  // This first DISCOVER gets no offer; it drops the lease from memory and from the store.
  for (const std::uint8_t client : {1, 2}) {
    EXPECT_FALSE(Discover(client));
    EXPECT_FALSE(leases.LeaseOf(Client(client)));
  }
  EXPECT_TRUE(store.saved.empty());
  // The second DISCOVER starts from nothing and gets the first address of the range, .20.
  const std::uint32_t address = Lease(1);
  EXPECT_TRUE(Is(Renew(1, address), kAck, Ip(10, 1, 0, 20)));
}

// Scopes 0 and 1 share adapter br0 and scope 2 is on br1. Silence leaves a request to whichever
// scope can serve it. A client that names this server is refused for the other br0 scope's
// address, but still hears nothing about a subnet that no scope serves.
TEST_F(ScopeLeasesTest, ARequestForAnotherScopeOfTheSameAdapterIsLeftToIt) {
  AdapterScopes adapters;
  adapters.Serve(0, "br0", scope.interfaceAddress, scope.subnetMask);
  adapters.Serve(1, "br0", Ip(10, 2, 0, 1), 0xFFFFFF00);
  adapters.Serve(2, "br1", Ip(10, 3, 0, 1), 0xFFFFFF00);
  // The adapter table is passed by pointer and later changes to it take effect here, so it has to
  // outlive this object.
  ScopeLeases shared(scope, store, [](const std::string&) {}, &adapters);
  shared.Load({{Client(1), Ip(10, 1, 0, 20)}});
  const struct {
    const char* name;
    Request request;
    std::optional<MessageType> expected;
  } cases[] = {
      {"rebooting into the other scope", Make(kRequest, 3, Ip(10, 2, 0, 50)), std::nullopt},
      {"renewing in the other scope", Make(kRequest, 3, std::nullopt, Ip(10, 2, 0, 50)), std::nullopt},
      {"a client leased here rebooting into the other scope", Make(kRequest, 1, Ip(10, 2, 0, 50)), std::nullopt},
      {"this server chosen for the other scope's address", Make(kRequest, 3, Ip(10, 2, 0, 50), 0, scope.interfaceAddress),
       kNak},
      {"a scope of another adapter", Make(kRequest, 3, Ip(10, 3, 0, 50)), std::nullopt},
      {"no scope's subnet", Make(kRequest, 3, Ip(10, 9, 0, 50)), std::nullopt},
      {"a client leased here asking for no scope's subnet", Make(kRequest, 1, Ip(10, 9, 0, 50)), std::nullopt},
      {"this server chosen for no scope's subnet", Make(kRequest, 3, Ip(10, 9, 0, 50), 0, scope.interfaceAddress),
       std::nullopt},
      {"this scope's lease", Make(kRequest, 1, std::nullopt, Ip(10, 1, 0, 20)), kAck},
  };
  for (const auto& c : cases) {
    const auto answer = shared.OnRequest(c.request, now);
    EXPECT_EQ(answer ? std::optional(answer->type) : std::nullopt, c.expected) << c.name;
  }
  adapters.Leave(1);
  EXPECT_FALSE(shared.OnRequest(Make(kRequest, 1, Ip(10, 2, 0, 50)), now)) << "once the other scope stops: no scope's";
  EXPECT_TRUE(Is(shared.OnRequest(Make(kRequest, 1, Ip(10, 1, 0, 21)), now), kNak, 0)) << "this scope's subnet";
}

TEST_F(ScopeLeasesTest, AClientThatAnotherScopeOfTheAdapterLeasesToGetsNoOfferHere) {
  AdapterScopes adapters;
  adapters.Serve(0, "br0", scope.interfaceAddress, scope.subnetMask);
  // The callback tells the other scopes whether this one leases to a client; here scope 1 claims
  // client 5 and scope 2 claims client 6.
  adapters.Serve(1, "br0", Ip(10, 2, 0, 1), 0xFFFFFF00, [](const HardwareAddress& c) { return c == Client(5); });
  adapters.Serve(2, "br1", Ip(10, 3, 0, 1), 0xFFFFFF00, [](const HardwareAddress& c) { return c == Client(6); });
  ScopeLeases shared(scope, store, [](const std::string&) {}, &adapters);
  // The unanswered DISCOVER uses up no address, so the next client is still offered .20.
  EXPECT_FALSE(shared.OnDiscover(Make(kDiscover, 5), now)) << "leased by scope 1 of this adapter";
  EXPECT_TRUE(Is(shared.OnDiscover(Make(kDiscover, 6), now), kOffer, Ip(10, 1, 0, 20))) << "leased on another adapter";
  EXPECT_TRUE(Is(shared.OnDiscover(Make(kDiscover, 7), now), kOffer, Ip(10, 1, 0, 21)));
  adapters.Leave(1);
  // The claim ends with the scope: client 5 is now treated like any new client and gets the next
  // free address, .22.
  EXPECT_TRUE(Is(shared.OnDiscover(Make(kDiscover, 5), now), kOffer, Ip(10, 1, 0, 22))) << "once scope 1 stops";
}

// Each DISCOVER restarts the lifetime. With a lifetime L, the first offer would end at L and the
// repeated one ends at 2L - 10s; the checks at L + 10s lie between the two.
TEST_F(ScopeLeasesTest, ARepeatedDiscoverKeepsTheOfferAnotherLifetime) {
  ASSERT_TRUE(Is(Discover(1), kOffer, Ip(10, 1, 0, 20)));
  now += kOfferLifetime - 10s;
  ASSERT_TRUE(Is(Discover(1), kOffer, Ip(10, 1, 0, 20)));
  now += 20s;  // past the first offer's lifetime, within the second's
  EXPECT_TRUE(Is(Discover(2), kOffer, Ip(10, 1, 0, 21)));
  EXPECT_TRUE(Is(Select(1, Ip(10, 1, 0, 20)), kAck, Ip(10, 1, 0, 20)));
  // Client 1's address is leased by now and does not lapse, so the freed address is .21 and not
  // .20.
  now += kOfferLifetime + 1s;
  EXPECT_TRUE(Is(Discover(3), kOffer, Ip(10, 1, 0, 21))) << "client 2's offer lapsed";
}

TEST_F(ScopeLeasesTest, ARefusalReportCountsTheRefusalsSinceTheLastReport) {
  // Leaves a single address in the pool. The range is changed before the ScopeLeases under test is
  // built from it.
  scope.startingAddress = scope.endingAddress = Ip(10, 1, 0, 20);
  ScopeLeases one(scope, store, [this](const std::string& line) { log.push_back(line); });
  // The address is held by an offer and not by a lease, so the times below must stay within the
  // offer's lifetime or client 2 would be served.
  ASSERT_TRUE(one.OnDiscover(Make(kDiscover, 1), now));
  // Pairs of a time after now and the count expected in the log, 0 for no line. The report at 11s
  // counts the refusals at 1s, 2s and 11s, and the one at 30s those at 12s and 30s: a reported
  // refusal includes itself and the count starts again after it.
  const std::pair<Clock::duration, int> refusals[] = {{0s, 1}, {1s, 0}, {2s, 0}, {11s, 3}, {12s, 0}, {30s, 2}};
  for (const auto& [after, reported] : refusals) {
    log.clear();
    EXPECT_FALSE(one.OnDiscover(Make(kDiscover, 2), now + after));
    if (reported == 0) {
      EXPECT_TRUE(log.empty()) << log[0];
      continue;
    }
    // Must hold before log[0] is read below.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("(" + std::to_string(reported) + " request(s) refused since the last report"), std::string::npos)
        << log[0];
  }
}

TEST_F(ScopeLeasesTest, APoolOfTwoRefusesAThirdClientLogsItAndOffersLapse) {
  scope.endingAddress = Ip(10, 1, 0, 21);
  ScopeLeases two(scope, store, [this](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(Is(two.OnDiscover(Make(kDiscover, 1), now), kOffer, Ip(10, 1, 0, 20)));
  ASSERT_TRUE(two.OnRequest(Make(kRequest, 1, Ip(10, 1, 0, 20)), now));
  ASSERT_TRUE(Is(two.OnDiscover(Make(kDiscover, 2), now), kOffer, Ip(10, 1, 0, 21)));
  EXPECT_FALSE(two.OnDiscover(Make(kDiscover, 3), now));
  // Refused like the one before, but it adds no second line to the log.
  EXPECT_FALSE(two.OnDiscover(Make(kDiscover, 3), now + 1s));  // within the report interval: not logged again
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no free address for 2 0 0 0 0 3 "), std::string::npos) << log[0];
  // Client 1's lease stays, and client 2's lapsed offer is what makes .21 free for client 3.
  EXPECT_TRUE(Is(two.OnDiscover(Make(kDiscover, 3), now + kOfferLifetime + 1s), kOffer, Ip(10, 1, 0, 21)));
  // Client 2 answers its old offer too late: .21 is on offer to client 3 by then, and since client
  // 2 names this server it is told so with a NAK.
  const Request selecting = Make(kRequest, 2, Ip(10, 1, 0, 21), 0, scope.interfaceAddress);
  EXPECT_TRUE(Is(two.OnRequest(selecting, now + kOfferLifetime + 2s), kNak, 0));
}

TEST_F(ScopeLeasesTest, TheServersAndTheRoutersAddressesAreNeverGivenOut) {
  // The range now runs from .1 to .22, so the first address that may be offered is .3.
  scope.startingAddress = Ip(10, 1, 0, 1);  // the range holds the server's address ...
  scope.gateway = Ip(10, 1, 0, 2);          // ... and the router's
  ScopeLeases wide(scope, store, [](const std::string&) {});
  EXPECT_TRUE(Is(wide.OnDiscover(Make(kDiscover, 1), now), kOffer, Ip(10, 1, 0, 3)));
  // Asking for the router's address by name does not help; the client gets the next free one
  // instead.
  EXPECT_TRUE(Is(wide.OnDiscover(Make(kDiscover, 2, Ip(10, 1, 0, 2)), now), kOffer, Ip(10, 1, 0, 4)));
  for (const std::uint32_t reserved : {Ip(10, 1, 0, 1), Ip(10, 1, 0, 2)}) {
    EXPECT_TRUE(Is(wide.OnRequest(Make(kRequest, 2, reserved, 0, scope.interfaceAddress), now), kNak, 0));
  }
}

TEST_F(ScopeLeasesTest, AStoredLeaseOutsideTheRangeIsGivenUpInTheStoreToo) {
  store.saved[Client(1)] = Ip(10, 1, 9, 9);
  leases.Load(store.saved);
  // This DISCOVER only gives up the stored lease; the offer comes with the repeated one below.
  EXPECT_FALSE(Discover(1));
  EXPECT_TRUE(store.saved.empty());
  EXPECT_TRUE(Is(Discover(1), kOffer, Ip(10, 1, 0, 20)));
}

TEST_F(ScopeLeasesTest, LoadedLeasesHoldTheirAddressesAndADuplicateIsLeftOut) {
  // Two clients claim .20. Client 1 comes first and keeps it, while client 2 is left without a
  // lease and one line is logged.
  leases.Load({{Client(1), Ip(10, 1, 0, 20)}, {Client(2), Ip(10, 1, 0, 20)}});
  EXPECT_EQ(leases.LeaseOf(Client(1)), Ip(10, 1, 0, 20));
  EXPECT_FALSE(leases.LeaseOf(Client(2)));
  EXPECT_EQ(log.size(), 1u);
  // .20 is held although it was never offered in this run, and the dropped duplicate takes up no
  // other address.
  EXPECT_TRUE(Is(Discover(3, Ip(10, 1, 0, 20)), kOffer, Ip(10, 1, 0, 21)));
}

TEST_F(ScopeLeasesTest, ALeaseThatCannotBeStoredIsNotGranted) {
  const auto offer = Discover(1);
  // Set after the offer, so the failure hits the save that a grant needs. The client then gets no
  // answer, no lease is kept in memory and the failure is logged.
  store.failSaves = true;
  EXPECT_FALSE(Select(1, offer->address));
  EXPECT_FALSE(leases.LeaseOf(Client(1)));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ScopeLeasesTest, DatagramsAreAnsweredWithWholeRepliesAndOtherTypesIgnored) {
  std::string why;
  const auto offer = AnswerDatagram(testing::RequestBytes(kDiscover, Client(1)), scope, leases, now, why);
  ASSERT_TRUE(offer) << why;
  EXPECT_EQ(offer->size(), kReplySize);
  // Byte 242 is the value of option 53: the cookie takes 236 to 239, the option's code 240 and its
  // length 241.
  EXPECT_EQ((*offer)[236 + 6], kOffer);
  for (std::uint8_t type : {4, 7, 8}) {  // decline, release, inform
    EXPECT_FALSE(AnswerDatagram(testing::RequestBytes(type, Client(1)), scope, leases, now, why)) << int(type);
  }
  // The DISCOVER above left an offer, and none of the ignored types may turn it into a lease.
  EXPECT_FALSE(leases.LeaseOf(Client(1)));
}

}  // namespace
}  // namespace lx::dhcp
