// The end-to-end test of a master panel and a panel stacked under it (a 4742 and its 4746
// expansion, a 4749 server and its 4748 client), both scripted panels (LX_SCRIPTED_PANEL) on UDP
// against the panel server of ScriptedPanelEndToEnd. The master draws its stacked panel at the
// stacked panel's own address (127.0.0.2) on the port the master's panel answers from, so the
// stacked scripted panel binds there. Also the label records of the 289 label blocks.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::panel::testing {

// A label record's line and first marker.
struct LabelFace {
  std::string line;
  std::uint8_t marker1 = 0;
};

// Line `line` of `button`'s label in the last of `blocks` (289 label blocks: 1, 1, block, the
// length word, then 27 bytes a button: markers, layout code, three lines of 8) that holds it,
// `perBlock` buttons a block; none when no block holds it.
inline std::optional<LabelFace> LastLabelFace(const std::vector<std::vector<std::uint8_t>>& blocks, int button,
                                              int line, int perBlock = 9) {
  constexpr std::size_t kHeader = 5;
  constexpr std::size_t kRecord = 27;
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
    const std::size_t start = kHeader + kRecord * static_cast<std::size_t>(button % perBlock);
    if (block->size() < start + kRecord || (*block)[2] != button / perBlock) continue;
    const auto record = block->begin() + static_cast<std::ptrdiff_t>(start);
    return LabelFace{std::string(record + 3 + 8 * line, record + 3 + 8 * (line + 1)), record[0]};
  }
  return std::nullopt;
}

class StackedPanelEndToEnd : public ScriptedPanelEndToEnd {
 protected:
  using ScriptedPanelEndToEnd::ScriptedPanelEndToEnd;

  // The stacked panel's scripted panel, announcing itself from where its master draws it.
  void StartStacked(std::int32_t panelId, std::uint8_t typeByte) {
    m_stackedCommands = (m_rig.Root() / "stacked-commands").string();
    std::ofstream(m_stackedCommands, std::ios::trunc).flush();
    const std::string masterPort = m_panel->FirstLine().substr(std::string("ready ").size());
    m_stacked = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_PANEL, std::vector<std::string>{std::to_string(m_server->Session()->ReceivePort()),
                                                    std::to_string(panelId), std::to_string(typeByte),
                                                    m_stackedCommands, "127.0.0.2", masterPort});
  }
  void PressOnStacked(int button) { std::ofstream(m_stackedCommands, std::ios::app) << "press " << button << "\n"; }

  // The 289 messages of one size the stacked panel received.
  std::vector<Payload> StackedReceived(std::size_t size) const {
    std::vector<Payload> messages;
    for (const std::string& line : m_stacked->Journal()) {
      if (line.rfind("289 ", 0) != 0) continue;
      Payload payload = FromHex(line.substr(4));
      if (payload.size() == size) messages.push_back(std::move(payload));
    }
    return messages;
  }
  // Waits (20 s unless told) until the last such message satisfies `done`.
  bool WaitForStackedLast(std::size_t size, const std::function<bool(const Payload&)>& done,
                          std::chrono::seconds bound = std::chrono::seconds(20)) const {
    return WaitUntil(
        [&] {
          const std::vector<Payload> messages = StackedReceived(size);
          return !messages.empty() && done(messages.back());
        },
        bound);
  }
  std::string StackedJournal() const {
    std::string text;
    for (const std::string& line : m_stacked->Journal()) text += "\n" + line.substr(0, 120);
    return text;
  }

  std::string m_stackedCommands;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_stacked;
};

}  // namespace lx::panel::testing
