// A router object's shared state on a small frame, linked to the scripted frame simulator, with
// the take requests the simulator received.
//   inputs:  slot 1 HYBRID (ports 1-8, 9 invalid), slot 2 STANDARD (10-18),
//            slot 3 MADI ONE (19-26 STANDARD, 27 MADI ONE)
//   outputs: slot 1 STANDARD (1-18), slot 2 HYBRID (19-26, 28-35; 27 and 36 invalid),
//            slot 3 MADI ONE (37-44 STANDARD, 45 MADI ONE, 46-53 STANDARD, 54 MADI ONE)
// The free source is port 1.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Server/Hybrid/Model/HybridConfigFiles.h"
#include "Server/Hybrid/Router/HybridRouterCore.h"
#include "Server/Hybrid/tests/FrameSimProcess.h"

namespace lx::hybrid::test {

inline constexpr const char* kSmallFrameCards =
    "F 3432\nS IN\nC 1 3\nC 2 0\nC 3 1\nEND\nS OUT\nC 1 0\nC 2 3\nC 3 1\nEND\n";

class RouterFixture : public ::testing::Test {
 protected:
  using Take = std::vector<std::vector<std::uint32_t>>;  // entries: level, user, source, destination

  // The router's threads and the test's own calls log at once.
  RouterFixture()
      : router(HybridLogger(4100, [this](int, const std::string& text) {
          const std::lock_guard lock(m_linesLock);
          m_lines.push_back(text);
        })) {}

  // Builds the model from the cards above and `portsFile`, and links it to a new simulator.
  void Start(const std::string& portsFile = "OUT 3 2 5\n", std::vector<std::string> simOptions = {}) {
    state.model.Reset(4100, 1);
    std::istringstream cards(kSmallFrameCards);
    ASSERT_TRUE(ReadHybridCardsFile(cards, "cards", state.model));
    std::istringstream ports(portsFile);
    ReadHybridPortsFile(ports, state.model);
    m_takeLog = (std::filesystem::path(::testing::TempDir()) / ("hybrid-takes-" + std::to_string(::getpid()))).string();
    std::filesystem::remove(m_takeLog);
    simOptions.insert(simOptions.end(), {"--take-log", m_takeLog});
    frame = std::make_unique<FrameSimProcess>(simOptions);
    ASSERT_TRUE(state.link.Connect("127.0.0.1", frame->Port()));
    state.areWeActiveCC = true;
    state.routerInitialized = true;
    state.crosspointsInitialized = true;
    state.controllerActive = true;
  }
  ~RouterFixture() override { std::filesystem::remove(m_takeLog); }

  // The take requests the frame received, in order.
  std::vector<Take> Takes() const {
    std::vector<Take> takes;
    std::ifstream in(m_takeLog);
    std::string line;
    while (std::getline(in, line)) {
      Take take;
      std::vector<std::uint32_t> numbers;
      std::uint32_t value = 0;
      bool inNumber = false;
      for (const char c : line) {
        if (c >= '0' && c <= '9') {
          value = value * 10 + static_cast<std::uint32_t>(c - '0');
          inNumber = true;
        } else if (inNumber) {
          numbers.push_back(value);
          value = 0;
          inNumber = false;
        }
      }
      for (std::size_t i = 0; i + 3 < numbers.size(); i += 4) {
        take.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
      }
      takes.push_back(take);
    }
    return takes;
  }
  bool Logged(const std::string& text) const {
    const std::lock_guard lock(m_linesLock);
    return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
  }
  void ForgetLogged() {
    const std::lock_guard lock(m_linesLock);
    m_lines.clear();
  }
  std::uint32_t AudioOf(std::uint32_t port, std::size_t channel) const {  // HS number of a source channel
    return state.model.SourcePort(port)->audio[channel].number;
  }
  std::uint32_t DestAudioSource(std::uint32_t port, std::size_t channel) const {
    return state.model.DestPort(port)->audio[channel].source;
  }

  mutable std::mutex m_linesLock;
  std::vector<std::string> m_lines;  // before the router, whose threads log into it
  HybridRouterCore router;
  HybridRouterState& state = router.state;
  std::unique_ptr<FrameSimProcess> frame;

 private:
  std::string m_takeLog;
};

}  // namespace lx::hybrid::test
