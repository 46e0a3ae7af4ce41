// Datagrams per second through the panel server with 200 scripted panels: each panel's button
// press is received, acknowledged, handed to its panel object on the panel's thread and
// answered by the object with a lamp message; beside it, a raw UDP echo on the same machine
// answering the same datagrams with the same clients. One round: every panel sends one press,
// then all the answers are read.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "PanelServer.h"
#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Log/LogFileManager2.h"
#include "testutils/ScriptedPanel.h"

namespace {

using lx::panel::testing::ScriptedPanel;
using namespace std::chrono_literals;

constexpr int kPanels = 200;
constexpr std::uint16_t kPress = 304;
constexpr std::uint16_t kLamps = 289;
constexpr std::uint8_t kType4702 = 6;

class ActiveController final : public lx::panel::IControllerState {
 public:
  bool IsActive() override { return true; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

// Answers every press with a lamp block lighting that button.
class LampPanel final : public lx::panel::CLx470xPanel {
 protected:
  void PassBtnPress(std::uint8_t button) override { Send(kLamps, {1, 0, 1, button}); }
};

// The panel server on a site of 200 panels, and 200 panels that announced themselves.
class PanelServerRig {
 public:
  PanelServerRig() {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    lx::demo::testing::TableRows rows = {{"Path", {{90, "\\quorvex\\ardo\\usersys\\live\\panels\\bench.cfg", 2}}},
                                         {"Panel", {}}};
    for (int id = 1; id <= kPanels; ++id) rows[1].second.push_back({100 + id, "BENCH", 1, 0, 90, ""});
    std::string error;
    if (FAILED(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), rows, &error))) {
      throw std::runtime_error(error);
    }
    const std::string folder = lx::InstallRoot() + "/usersys/live/panels/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "bench.cfg") << "; bench panel\n";
    m_models.Register("4702", [] { return std::make_unique<LampPanel>(); });
    m_server = std::make_unique<lx::panel::CPanelServer>(m_log, m_controller, m_models);
    lx::panel::PanelServerSettings settings;
    settings.session = {0, 0, "127.0.0.1", 4096, 4096};
    settings.firstPollDelayMs = 3'600'000;
    if (m_server->Start(settings) != sLxSuccess) throw std::runtime_error("the panel server did not start");
    for (int id = 1; id <= kPanels; ++id) {
      m_panels.push_back(std::make_unique<ScriptedPanel>(m_server->Session()->ReceivePort()));
      m_panels.back()->Announce(100 + id, kType4702);
      if (!m_panels.back()->WaitFor(260)) throw std::runtime_error("a panel was not acknowledged");
    }
    while (m_server->PanelCount() < kPanels) std::this_thread::sleep_for(10ms);
  }
  ~PanelServerRig() { m_server->Stop(); }

  std::vector<std::unique_ptr<ScriptedPanel>>& Panels() { return m_panels; }

 private:
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  CLogFileManager2 m_log;
  ActiveController m_controller;
  lx::panel::PanelModelRegistry m_models;
  std::unique_ptr<lx::panel::CPanelServer> m_server;
  std::vector<std::unique_ptr<ScriptedPanel>> m_panels;
};

// The baseline: sends every datagram straight back, one thread.
class RawUdpEcho {
 public:
  RawUdpEcho() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] {
      std::uint8_t buffer[1024];
      while (!m_stop.load()) {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n > 0) ::sendto(m_fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
    });
    for (int i = 0; i < kPanels; ++i) m_panels.push_back(std::make_unique<ScriptedPanel>(m_port));
  }
  ~RawUdpEcho() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  std::vector<std::unique_ptr<ScriptedPanel>>& Panels() { return m_panels; }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::unique_ptr<ScriptedPanel>> m_panels;
};

// One press from every panel, then every panel's answer; false when one did not come.
bool Round(std::vector<std::unique_ptr<ScriptedPanel>>& panels, std::uint16_t answer) {
  for (auto& panel : panels) panel->Send(kPress, {7});
  for (auto& panel : panels) {
    if (!panel->WaitFor(answer, 2s)) return false;
  }
  return true;
}

void Run(benchmark::State& state, std::vector<std::unique_ptr<ScriptedPanel>>& panels, std::uint16_t answer) {
  for (auto _ : state) {
    if (!Round(panels, answer)) {
      state.SkipWithError("an answer did not come within 2 s");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPanels);
  state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPanels),
                                                     benchmark::Counter::kIsRate);
}

void BM_PanelServerSession(benchmark::State& state) {
  static PanelServerRig rig;
  Run(state, rig.Panels(), kLamps);
}

void BM_RawUdpEcho(benchmark::State& state) {
  static RawUdpEcho echo;
  Run(state, echo.Panels(), kPress);
}

BENCHMARK(BM_RawUdpEcho)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PanelServerSession)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
