// The LXEP panel-server port over a real TCP connection, with scripted panels on UDP: the status
// list, renumber and reload by address, and the answers to what it cannot do.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PanelServerPort.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "testutils/PanelServerFixture.h"
#include "testutils/ScriptedPanel.h"

namespace lx::panel::testing {
namespace {

using namespace std::chrono_literals;

// One LXEP client connection: requests of 32-bit big-endian words, replies read whole.
class PortClient {
 public:
  explicit PortClient(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect");
  }
  ~PortClient() { ::close(m_fd); }
  // The sequence number of the last request sent.
  std::uint32_t LastSequence() const { return m_sequence; }

  // The reply's words.
  std::vector<std::uint32_t> Request(std::uint32_t type, const std::vector<std::uint32_t>& parameters) {
    std::vector<std::uint32_t> words = {kPanelServerProtocolId, ++m_sequence,
                                        static_cast<std::uint32_t>(16 + 4 * parameters.size()), type};
    words.insert(words.end(), parameters.begin(), parameters.end());
    for (std::uint32_t& w : words) w = htonl(w);
    ::send(m_fd, words.data(), words.size() * 4, MSG_NOSIGNAL);
    std::vector<std::uint8_t> bytes = Read(20);
    if (bytes.size() < 20) return {};
    const std::uint32_t length = (std::uint32_t{bytes[8]} << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11];
    std::vector<std::uint8_t> rest = Read(length - 20);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    std::vector<std::uint32_t> reply(bytes.size() / 4);
    for (std::size_t i = 0; i < reply.size(); ++i) {
      reply[i] = (std::uint32_t{bytes[4 * i]} << 24) | (bytes[4 * i + 1] << 16) | (bytes[4 * i + 2] << 8) | bytes[4 * i + 3];
    }
    return reply;
  }

 private:
  std::vector<std::uint8_t> Read(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd ready{m_fd, POLLIN, 0};
      if (::poll(&ready, 1, 10000) <= 0) break;
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

  int m_fd = -1;
  std::uint32_t m_sequence = 0;
};

constexpr std::uint32_t kAck = 0x80000001u;
constexpr std::uint32_t kError = 0x80000000u;

class PanelServerPortTest : public PanelServerFixture {
 protected:
  void StartPort() {
    StartServer();
    lx::lxep::LxepServerSettings settings = PanelServerPortSettings(*m_server);
    settings.port = 0;
    m_port = StartPanelServerPort(*m_server, settings);
    ASSERT_TRUE(m_port);
    EXPECT_EQ(settings.bindAddress, "127.0.0.1");  // no login: this host only by default
    m_client = std::make_unique<PortClient>(m_port->BoundPort());
  }
  void TearDown() override {
    m_client.reset();
    if (m_port) m_port->Stop();
    PanelServerFixture::TearDown();
  }

  std::unique_ptr<CLxepIOCPServer> m_port;
  std::unique_ptr<PortClient> m_client;
};

TEST_F(PanelServerPortTest, StatusListCountsEveryEntryOfTheKindsAsked) {
  StartPort();
  std::vector<std::uint32_t> reply = m_client->Request(kPanelStatus, {0});
  ASSERT_EQ(reply.size(), 6u);  // 24 bytes
  EXPECT_EQ(reply[3], 0x80003103u);
  EXPECT_EQ(reply[5], 0u);

  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  ScriptedPanel stranger(ServerPort(), "127.0.0.4");
  stranger.Announce(42, kType4702);
  ASSERT_TRUE(stranger.WaitFor(289));
  reply = m_client->Request(kPanelStatus, {2, kStatusPanels, kStatusPanels});
  ASSERT_GT(reply.size(), 8u);
  EXPECT_EQ(reply[5], 2u);  // the one panel, twice
  EXPECT_EQ(reply[6], kStatusPanels);
  EXPECT_EQ(reply[7], static_cast<std::uint32_t>(kStudioPanel));
  EXPECT_EQ(reply[8], 4702u);
  reply = m_client->Request(kPanelStatus, {1, kStatusBoth});
  ASSERT_GT(reply.size(), 8u);
  EXPECT_EQ(reply[5], 2u);
  EXPECT_EQ(reply[6], kStatusNetworkErrors);  // errors first
  EXPECT_EQ(reply[7], static_cast<std::uint32_t>(pneLxBadID));
  EXPECT_EQ(reply[8], 42u);
}

TEST_F(PanelServerPortTest, RenumberOverThePortReachesThePanelAndItRestartsUnderItsNewId) {
  StartPort();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  // The server answers on the panel protocol's own port, so the renumber goes to 813 of the
  // panel's address; the restart that follows goes to the port the panel sends from.
  const std::vector<std::uint32_t> reply = m_client->Request(kRenumberPanel, {ntohl(panel.Address()), kNewsPanel});
  ASSERT_GE(reply.size(), 4u);
  EXPECT_EQ(reply[3], kAck);
  ASSERT_TRUE(panel.WaitFor(297));
  ASSERT_TRUE(Running({}));
  panel.Announce(kNewsPanel, kType4702);  // what the panel does on its restart
  ASSERT_TRUE(Running({kNewsPanel}));
}

TEST_F(PanelServerPortTest, ReloadOverThePortStartsThePanelObjectAnew) {
  StartPort();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  const std::vector<std::uint32_t> reply = m_client->Request(kReloadPanel, {ntohl(panel.Address())});
  ASSERT_GE(reply.size(), 4u);
  EXPECT_EQ(reply[3], kAck);
  // The new object starts on the panel's own thread.
  EXPECT_TRUE(WaitUntil([&] { return m_recorder.Initialised().size() == 2; }));
  EXPECT_EQ(m_recorder.Initialised(), (std::vector<std::int32_t>{kStudioPanel, kStudioPanel}));
  EXPECT_TRUE(Running({kStudioPanel}));
}

// Another program listens on the port: the server runs without it, and its log says as an error
// which port it could not open and why, for the operator to find the program that holds it.
TEST_F(PanelServerPortTest, APortHeldByAnotherProgramIsAnErrorNamingThePortAndWhy) {
  const std::string logPath = lx::InstallRoot() + "/PanelServer.log";
  ASSERT_EQ(m_log.OpenLog(CModuleVersionInfo(), "PanelSrv", logPath, llmLxErrors), sLxSuccess);
  StartServer();
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof local;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length);
  const std::string held = std::to_string(ntohs(local.sin_port));
  lx::lxep::LxepServerSettings settings = PanelServerPortSettings(*m_server);
  settings.port = ntohs(local.sin_port);
  m_port = StartPanelServerPort(*m_server, settings);
  ::close(holder);
  EXPECT_EQ(m_port, nullptr);
  m_log.FlushLogFile();
  std::ifstream in(logPath);
  std::string errors;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\tErrors") != std::string::npos) errors += line + "\n";
  }
  EXPECT_NE(errors.find("(TCP " + held + ")"), std::string::npos) << errors;
  EXPECT_NE(errors.find("127.0.0.1:" + held + ": Address already in use"), std::string::npos) << errors;
}

struct Refusal {
  const char* name;
  std::uint32_t type;
  std::vector<std::uint32_t> parameters;
  std::uint32_t error;
};

class PanelServerPortRefusalTest : public PanelServerPortTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PanelServerPortRefusalTest, AnswersTheErrorValue) {
  StartPort();
  const std::vector<std::uint32_t> reply = m_client->Request(GetParam().type, GetParam().parameters);
  ASSERT_EQ(reply.size(), 6u);
  // A refusal carries a whole header, as every reply does: a caller matches it to its request.
  EXPECT_EQ(reply[0], kPanelServerProtocolId);
  EXPECT_NE(reply[1], 0u) << "the reply's own sequence number";
  EXPECT_EQ(reply[4], m_client->LastSequence()) << "the request it answers";
  EXPECT_EQ(reply[3], kError);
  EXPECT_EQ(reply[5], GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelServerPortRefusalTest,
                         ::testing::Values(Refusal{"reload_of_an_unknown_address", kReloadPanel, {0x7F000009}, 2},
                                           Refusal{"restart_of_an_unknown_address", kRestartPanel, {0x7F000009}, 2},
                                           Refusal{"unknown_type", 0x310F, {}, 10},
                                           Refusal{"renumber_without_new_id", kRenumberPanel, {0x7F000001}, 10},
                                           Refusal{"status_without_count", kPanelStatus, {}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelServerPortTest, DatabaseChangeIsAcknowledgedAndShutsDownPanelsWithoutRecord) {
  StartPort();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kNewsPanel, kType4702);
  ASSERT_TRUE(Running({kNewsPanel}));
  std::string error;
  ASSERT_EQ(m_site->OpenOwner()->ExecuteScript("DELETE FROM Panel WHERE Panel_PanelID = 9", &error), S_OK) << error;
  const std::vector<std::uint32_t> reply = m_client->Request(kDatabaseChanged, {});
  ASSERT_GE(reply.size(), 4u);
  EXPECT_EQ(reply[3], kAck);
  ASSERT_TRUE(Running({}));
}

}  // namespace
}  // namespace lx::panel::testing
