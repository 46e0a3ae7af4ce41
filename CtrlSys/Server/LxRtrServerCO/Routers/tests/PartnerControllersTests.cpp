// Two router servers, each in a network namespace of its own on one bridge (root only), linked
// as partner controllers over their ports: a take on the active one appears in the standby's
// model, and the link outlives the standby's restart, also for a take made while it was down.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using namespace std::chrono_literals;

// One LxRtrServerPeerHost in a namespace, spoken to line by line over pipes.
class PeerServer {
 public:
  PeerServer(const std::string& netns, int number, int partner, const std::string& partnerAddress, bool active,
             const std::string& log) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execlp("ip", "ip", "netns", "exec", netns.c_str(), LX_PEER_HOST_PROGRAM, std::to_string(number).c_str(),
               std::to_string(partner).c_str(), partnerAddress.c_str(), active ? "active" : "standby",
               LX_VIRTUAL_PLUGIN, log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_to = in[1];
    m_from = out[0];
  }
  ~PeerServer() { Stop(); }

  // The next line it writes; empty after `limit` or when it ended.
  std::string ReadLine(std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto feed = m_held.find('\n'); feed != std::string::npos) {
        std::string line = m_held.substr(0, feed);
        m_held.erase(0, feed + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{m_from, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[256];
      const ssize_t n = ::read(m_from, buffer, sizeof buffer);
      if (n <= 0) return {};
      m_held.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The next line that begins with `word` (plug-ins may write lines of their own); empty when none came.
  std::string ReadAnswer(const std::string& word) {
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
      if (line.rfind(word, 0) == 0) return line;
    return {};
  }
  std::string Ask(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(m_to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    return ReadAnswer(line.substr(0, line.find(' ')));
  }
  // Asks until the answer is `expected`; false after `limit`.
  bool AnswersWithin(const std::string& line, const std::string& expected, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Ask(line) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Shuts it down in order ("quit") and waits for it.
  void Stop() {
    if (m_pid <= 0) return;
    const std::string quit = "quit\n";
    if (::write(m_to, quit.data(), quit.size()) < 0) ::kill(m_pid, SIGTERM);
    ::close(m_to);
    ::close(m_from);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1, m_from = -1;
  std::string m_held;
};

class PartnerControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    net = std::make_unique<lx::testing::TwoControllerNetwork>();
    if (!net->Ok()) GTEST_SKIP() << "could not build the bridge and namespaces (ip netns)";
    std::string pattern = (std::filesystem::temp_directory_path() / "lxrtrpeers.XXXXXX").string();
    logs = ::mkdtemp(pattern.data());
  }
  // The servers' logs stay for a failed test to be read.
  void TearDown() override {
    if (!logs.empty() && !HasFailure()) std::filesystem::remove_all(logs);
    if (HasFailure()) std::cerr << "the servers' logs: " << logs << "\n";
  }
  std::unique_ptr<PeerServer> StartServer(int controller) {
    const int partner = controller == 1 ? 2 : 1;
    auto server = std::make_unique<PeerServer>(net->Namespace(controller), controller, partner, net->Address(partner),
                                               controller == 1, (logs / ("controller" + std::to_string(controller) +
                                                                         "-" + std::to_string(++starts) + ".log")).string());
    const std::string ready = server->ReadAnswer("ready");
    EXPECT_FALSE(ready.empty()) << "controller " << controller;
    if (!ready.empty()) virtualOutput = "xpt " + ready.substr(6);
    return server;
  }

  std::unique_ptr<lx::testing::TwoControllerNetwork> net;
  std::filesystem::path logs;
  int starts = 0;
  std::string virtualOutput;  // "xpt <the level's first virtual output>"
};

TEST_F(PartnerControllers, TakesOnTheActiveControllerReachTheStandbysModelAcrossItsRestart) {
  auto active = StartServer(1);
  auto standby = StartServer(2);
  ASSERT_FALSE(virtualOutput.empty());
  const std::string output = virtualOutput.substr(4);
  const auto take = [&](int input) { return "take " + std::to_string(input) + " " + output; };
  const auto shows = [&](int input) { return "xpt " + std::to_string(input); };
  ASSERT_EQ(active->Ask(take(2)), "take 0");
  EXPECT_TRUE(standby->AnswersWithin(virtualOutput, shows(2), 15s));

  standby->Stop();
  ASSERT_EQ(active->Ask(take(3)), "take 0") << "made while the partner is down";
  standby = StartServer(2);
  EXPECT_TRUE(standby->AnswersWithin(virtualOutput, shows(3), 15s)) << "sent once the partner is back";
  ASSERT_EQ(active->Ask(take(4)), "take 0");
  EXPECT_TRUE(standby->AnswersWithin(virtualOutput, shows(4), 15s));
  standby->Stop();
  active->Stop();
}

}  // namespace
