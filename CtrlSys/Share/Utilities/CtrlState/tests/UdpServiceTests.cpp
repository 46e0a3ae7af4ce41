// The UDP server connector and the UDP client connector on port 6557, each test in a network
// namespace of its own (root only).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ControllerStateManager.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/testutils/FakeControllerHost.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace {

using namespace lx::ctrlstatus;
using namespace std::chrono_literals;

// A raw LXEP UDP endpoint bound to one loopback address, for exact bytes on the wire.
class RawEndpoint {
 public:
  explicit RawEndpoint(const char* address, std::uint16_t port = 0) {
    LxepUdpResult result;
    m_socket.Open(lx::HostToNetworkOrder(*lx::ParseDottedIPv4(address)), port, result);
  }
  bool IsOpen() const { return m_socket.IsOpen(); }
  std::uint16_t Port() const { return m_socket.GetLocalPort(); }

  void Send(const Bytes& message, const char* to = "127.0.0.1", std::uint16_t port = kServicePort) {
    std::vector<std::uint32_t> words(message.size() / 4 + 1, 0);
    std::memcpy(words.data(), message.data(), message.size());
    LxepUdpResult result;
    m_socket.SendRaw(lx::HostToNetworkOrder(*lx::ParseDottedIPv4(to)), port, words.data(), result);
  }
  // One datagram within the time-out; nothing on time-out or an empty datagram.
  std::optional<Bytes> Receive(std::uint32_t timeoutMs, std::uint16_t* fromPort = nullptr) {
    std::uint32_t buffer[128] = {};
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    LxepUdpResult result;
    if (!m_socket.ReceiveRaw(buffer, timeoutMs, result, sender, senderPort)) return std::nullopt;
    if (fromPort) *fromPort = senderPort;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    return Bytes(bytes, bytes + WordAt(ByteView(bytes, 16), 8));
  }
  std::optional<Bytes> Ask(const Bytes& message, const char* to = "127.0.0.1") {
    Send(message, to);
    return Receive(300);
  }

 private:
  CLxepUDPSocketWin m_socket;
};

// The service's log lines, kept in memory.
class RecordingLog : public CLocalLogFile2 {
 public:
  using CLocalLogFile2::WriteEntry;
  LxStatus WriteEntry(LxLocalLogMode, const std::string&, const std::string& message) override {
    std::lock_guard lock(m_lock);
    m_lines.push_back(message);
    return sLxSuccess;
  }
  std::size_t CountContaining(const std::string& text) {
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(
        std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (auto w : words) AppendWord(out, w);
  return out;
}

class UdpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    auto config = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    config.WriteDword("ControllerNumber", 3);
    config.WriteDword("PartnerControllerNumber", 4);
    config.WriteString("Controller4IP", "127.0.0.4");
  }
  void StartServer(bool masterRunning) {
    datastore.SetMasterRunning(masterRunning);
    server = std::make_unique<LxControllerStateUDPServerConnector>(&datastore);
    LxControllerStateUDPClientConnector probe;  // ready once it answers
    bool active = false, healthy = false;
    for (int i = 0; i < 20 && !probe.QueryStatus("127.0.0.1", active, healthy); ++i) {
    }
  }
  std::vector<LxControllerFault> Faults() {
    std::vector<LxControllerFault> faults;
    datastore.CopyControllerFaults(faults);
    return faults;
  }

  lx::testing::TempRegistry registry;
  RecordingLog log;
  LxControllerStateDatastore datastore{&log, ""};
  std::unique_ptr<LxControllerStateUDPServerConnector> server;
};

TEST_F(UdpServiceTest, RepliesToEachRequestKind) {
  for (int i = 0; i < 16; ++i) datastore.SetControllerActive(true);
  datastore.SetControllerHealthy(true);
  StartServer(false);
  RawEndpoint client("127.0.0.1");

  const auto plain = client.Ask(Words({14, 0x11, 20, kStatusQuery, kPlainQuery}));
  ASSERT_TRUE(plain && plain->size() >= 8);
  const std::uint32_t sequence = WordAt(*plain, 4);  // the server's own counter
  EXPECT_EQ(*plain, Words({14, sequence, 36, kStatusReply, 0x11, 0x1000, 1, 0, 0}));

  const auto unknown = client.Ask(Words({14, 0x12, 16, 0x7000}));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, Words({14, sequence + 1, 24, kErrorReply, 0x12, 8}));

  // A reply arriving at the server is not served either.
  const auto stray = client.Ask(Words({14, 0x13, 20, kAckReply, 0}));
  ASSERT_TRUE(stray);
  EXPECT_EQ(WordAt(*stray, 12), kErrorReply);

  // The client-name message gets an empty datagram, which reads as no reply.
  EXPECT_FALSE(client.Ask(BuildClientNameRequest(0x14, BuildClientNameXml(client.Port(), "Test"))));

  // A fault record whose counts run past the end is rejected without being read.
  Bytes broken = BuildFaultRequest(kPostFault, 0x15, LxControllerFault("Unknown Fault", "x"));
  broken[19] = 0xFF;
  const auto rejected = client.Ask(broken);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(WordAt(*rejected, 20), kErrorCountError);
  EXPECT_TRUE(Faults().empty());

  datastore.AddControllerFault({"Unknown Fault", "b"});
  datastore.AddControllerFault({"Dropped Panel", "a"});
  const auto verbose = client.Ask(Words({14, 0x16, 20, kStatusQuery, kVerboseQuery}));
  ASSERT_TRUE(verbose);
  EXPECT_EQ(WordAt(*verbose, 32), kSeverityMajor);
  const auto two = ReadVerboseFaults(*verbose);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->listed, (std::vector<LxControllerFault>{{"Unknown Fault", "b"}, {"Dropped Panel", "a"}}))
      << "the major fault first";

  // More faults than one datagram holds: the reply still arrives, with those that fit.
  for (int i = 0; i < 20; ++i) datastore.AddControllerFault({"Router Offline", std::string(40, 'r') + std::to_string(i)});
  const auto full = client.Ask(Words({14, 0x17, 20, kStatusQuery, kVerboseQuery}));
  ASSERT_TRUE(full);
  const auto listed = ReadVerboseFaults(*full);
  ASSERT_TRUE(listed);
  EXPECT_GE(listed->listed.size(), 2u);
  EXPECT_LT(listed->listed.size(), 22u);
  EXPECT_EQ(listed->listed.size() + listed->leftOut, 22u) << "the reply says how many it left out";
}

TEST_F(UdpServiceTest, StateChangesOnlyFromThisHostOrThePartner) {
  StartServer(false);
  struct Case {
    const char* sender;
    bool accepted;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.0.0.4", true}, Case{"127.0.0.2", false}}) {
    RawEndpoint client(c.sender);
    ASSERT_TRUE(client.IsOpen()) << c.sender;
    const LxControllerFault fault("Router Offline", std::string("from ") + c.sender);
    const auto posted = client.Ask(BuildFaultRequest(kPostFault, 1, fault));
    ASSERT_TRUE(posted) << c.sender;
    EXPECT_EQ(WordAt(*posted, 12), c.accepted ? kAckReply : kErrorReply) << c.sender;
    EXPECT_EQ(Faults().size(), c.accepted ? 1u : 0u) << c.sender;

    const auto forced = client.Ask(BuildForceRequest(2, kForceActive));
    ASSERT_TRUE(forced);
    EXPECT_EQ(datastore.IsForcedActive(), c.accepted) << c.sender;
    datastore.SetForcedActive(false);

    datastore.AddControllerFault(fault);
    const auto cleared = client.Ask(BuildFaultRequest(kClearFault, 3, fault));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(Faults().empty(), c.accepted) << c.sender;
    datastore.ClearAllControllerFaults();

    EXPECT_TRUE(client.Ask(Words({14, 4, 20, kStatusQuery, kPlainQuery}))) << "status is open to " << c.sender;
  }

  // A foreign host sending refused requests in a burst gets every refusal, and its line is
  // written once, the rest summed up when the minute is over.
  RawEndpoint foreign("127.0.0.2");
  for (int i = 0; i < 200; ++i) {
    const auto refused = foreign.Ask(BuildForceRequest(10 + i, kForceActive));
    ASSERT_TRUE(refused);
    EXPECT_EQ(WordAt(*refused, 12), kErrorReply);
  }
  EXPECT_EQ(log.CountContaining("refused message 0x"), 1u);
}

// Every address of an adapter is this host, also one added while the service runs.
TEST_F(UdpServiceTest, EveryAddressOfAnAdapterIsThisHost) {
  ASSERT_TRUE(lx::testing::RunCommand("ip link add lxcs0 type veth peer name lxcs1 && ip link set lxcs0 up && ip link set lxcs1 up && "
                                      "ip addr add 10.99.0.1/24 dev lxcs0 && ip addr add 10.99.0.2/24 dev lxcs0"));
  StartServer(false);
  const auto postFrom = [&](const char* address) {
    RawEndpoint client(address);
    EXPECT_TRUE(client.IsOpen()) << address;
    const auto posted = client.Ask(BuildFaultRequest(kPostFault, 1, LxControllerFault("Router Offline", address)));
    return posted && WordAt(*posted, 12) == kAckReply;
  };
  EXPECT_TRUE(postFrom("10.99.0.1"));
  EXPECT_TRUE(postFrom("10.99.0.2")) << "the adapter's second address";
  ASSERT_TRUE(lx::testing::RunCommand("ip addr add 10.99.0.3/24 dev lxcs0"));
  std::this_thread::sleep_for(250ms);  // past the bound on fresh readings for unknown senders
  EXPECT_TRUE(postFrom("10.99.0.3")) << "an address added while the service runs, at its first datagram";
  EXPECT_FALSE(postFrom("127.0.0.2")) << "still no other host";
}

TEST_F(UdpServiceTest, ForceControllerValues) {
  StartServer(false);
  RawEndpoint client("127.0.0.1");
  const LxControllerFault override("Manual Override", "Force Controller 3 not active.");
  ASSERT_TRUE(client.Ask(BuildForceRequest(1, kForceNotActive)));
  EXPECT_EQ(Faults(), std::vector<LxControllerFault>{override});
  EXPECT_FALSE(datastore.IsForcedActive());
  ASSERT_TRUE(client.Ask(BuildForceRequest(2, 2)));  // acknowledged, changes nothing
  EXPECT_EQ(Faults(), std::vector<LxControllerFault>{override});
  ASSERT_TRUE(client.Ask(BuildForceRequest(3, kForceActive)));
  EXPECT_TRUE(Faults().empty());
  EXPECT_TRUE(datastore.IsForcedActive());
}

TEST_F(UdpServiceTest, LocalClientsAreTabledWhileTheMasterRuns) {
  StartServer(true);
  const std::size_t before = server->ClientCount();  // the readiness probe is a client too
  RawEndpoint local("127.0.0.1");
  RawEndpoint foreign("127.0.0.2");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(local.Ask(Words({14, 0, 20, kStatusQuery, kPlainQuery})));
  ASSERT_TRUE(foreign.Ask(Words({14, 0, 20, kStatusQuery, kPlainQuery})));
  EXPECT_EQ(server->ClientCount(), before + 1);

  // Clients on ever new ports do not grow the table past its bound.
  for (std::size_t i = 0; i < LxControllerStateClientTable::kDefaultCapacity + 100; ++i) {
    RawEndpoint fresh("127.0.0.1");
    ASSERT_TRUE(fresh.Ask(Words({14, 0, 20, kStatusQuery, kPlainQuery})));
  }
  EXPECT_EQ(server->ClientCount(), LxControllerStateClientTable::kDefaultCapacity);

  datastore.SetMasterRunning(false);
  ASSERT_TRUE(local.Ask(Words({14, 0, 20, kStatusQuery, kPlainQuery})));
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // the server's thread empties it
  while (server->ClientCount() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(server->ClientCount(), 0u) << "the table empties once the master stops";
}

// A service started again with its agent on a single controller whose master runs: its very first
// answer already says active, as the components' clients must not refuse a take meanwhile.
TEST_F(UdpServiceTest, AServiceStartedAgainAnswersActiveFromItsFirstReply) {
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("PartnerControllerNumber", 0);
  lx::testing::FakeServiceState services;
  services.SetRunning("LxMasterCO", true);
  LxControllerStateManager manager(&datastore, services);
  EXPECT_TRUE(datastore.IsControllerActive()) << "the role is taken before the manager returns";
  server = std::make_unique<LxControllerStateUDPServerConnector>(&datastore);
  RawEndpoint client("127.0.0.1");
  std::optional<Bytes> first;
  for (int i = 0; i < 20 && !first; ++i) first = client.Ask(Words({14, 0x21, 20, kStatusQuery, kPlainQuery}));
  ASSERT_TRUE(first && first->size() >= 32);
  EXPECT_EQ(WordAt(*first, 28), 0u) << "the first answer reads as not active";
  manager.StopMonitoring();
}

TEST_F(UdpServiceTest, ClientConnectorAgainstNothingFailsAndReopens) {
  LxControllerStateUDPClientConnector connector;
  bool active = true;
  bool healthy = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(connector.QueryStatus("127.0.0.1", active, healthy));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(active);
  EXPECT_FALSE(healthy);
  EXPECT_LT(took, 1s);
  EXPECT_FALSE(connector.IsOpen());  // the next request opens a new socket

  for (const char* bad : {"", "controller2", "10.0.0"}) {
    EXPECT_FALSE(connector.QueryStatus(bad, active, healthy)) << bad;
  }
}

TEST_F(UdpServiceTest, ClientConnectorTakesOnlyTheAskedServicesAnswer) {
  RawEndpoint service("127.0.0.1", kServicePort);
  RawEndpoint rogue("127.0.0.2", kServicePort);
  LxControllerStateUDPClientConnector connector;
  ASSERT_TRUE(service.IsOpen() && rogue.IsOpen());

  struct Case {
    const char* what;
    bool fromRogue;
    int sequenceOffset;
    bool answered;
  };
  const Case cases[] = {
      {"answer of the service asked", false, 0, true},
      {"answer from another host", true, 0, false},
      {"stale answer to an earlier request", false, -1, false},
  };
  std::uint32_t expectedSequence = 0;
  for (const auto& c : cases) {
    bool active = false;
    bool healthy = false;
    std::thread ask([&] { connector.QueryStatus("127.0.0.1", active, healthy); });
    std::uint16_t clientPort = 0;
    const auto request = service.Receive(500, &clientPort);
    ASSERT_TRUE(request) << c.what;
    EXPECT_EQ(WordAt(*request, 4), expectedSequence++) << "one counter for every message";
    const Header header{14, WordAt(*request, 4) + c.sequenceOffset, 20, kStatusQuery};
    const Bytes reply = BuildStatusReplyMessage(header, 0, kPlainQuery, true, true, false, nullptr);
    (c.fromRogue ? rogue : service).Send(reply, "127.0.0.1", clientPort);
    ask.join();
    EXPECT_EQ(active && healthy, c.answered) << c.what;
  }
}

}  // namespace
