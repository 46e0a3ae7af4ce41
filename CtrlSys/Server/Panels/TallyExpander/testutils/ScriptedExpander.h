// The scripted tally expander (scripted_expander.py) as a process of the test's own: it listens
// on 127.0.0.1 (on a port of its own choosing unless one is given), journals what it receives,
// and answers as the state the test writes tells it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PeerScript.h"

namespace lx::panel::testing {

class ScriptedExpander {
 public:
  using Journal = std::vector<std::string>;

  explicit ScriptedExpander(const std::filesystem::path& folder, std::uint16_t port = 0)
      : m_state((folder / "expander-state.json").string()) {
    SetState(R"({"mode": "answer"})");
    m_script = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_EXPANDER, std::vector<std::string>{std::to_string(port), m_state});
    m_port = static_cast<std::uint16_t>(std::stoi(m_script->FirstLine()));
  }

  std::uint16_t Port() const { return m_port; }
  // Replaces the state (JSON, see the script) as a whole.
  void SetState(const std::string& json) {
    const std::string temporary = m_state + ".new";
    std::ofstream(temporary) << json;
    std::filesystem::rename(temporary, m_state);
  }
  void SetInputs(const std::string& inputs, const std::string& mode = "answer") {
    SetState(R"({"mode": ")" + mode + R"(", "inputs": ")" + inputs + R"("})");
  }

  Journal Lines() const { return m_script->Journal(); }
  // Waits until `done` holds of the journal, 20 s at most.
  bool WaitUntil(const std::function<bool(const Journal&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(Lines())) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The journalled frames "<name> <data>" of one connection (from 1), in order.
  static std::vector<std::string> Frames(const Journal& journal, int connection) {
    const std::string prefix = "frame " + std::to_string(connection) + " ";
    std::vector<std::string> frames;
    for (const std::string& line : journal) {
      if (line.rfind(prefix, 0) == 0) frames.push_back(line.substr(prefix.size()));
    }
    return frames;
  }
  static int Count(const Journal& journal, const std::string& line) {
    int count = 0;
    for (const std::string& entry : journal) count += entry == line;
    return count;
  }

 private:
  std::string m_state;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_script;
  std::uint16_t m_port = 0;
};

// 32 input characters with the given inputs (from 1) on.
inline std::string InputStates(std::initializer_list<int> on) {
  std::string states(32, '0');
  for (const int input : on) states[static_cast<std::size_t>(input - 1)] = '1';
  return states;
}

// The journalled "SRS" frame with the given outputs (from 1) on.
inline std::string Outputs(std::initializer_list<int> on) {
  std::string states(64, '0');
  for (const int output : on) states[static_cast<std::size_t>(output - 1)] = '1';
  return "SRS " + states;
}

}  // namespace lx::panel::testing
