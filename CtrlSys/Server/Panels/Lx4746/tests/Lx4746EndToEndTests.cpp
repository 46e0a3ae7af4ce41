// The demo site's 4746 as a panel of its own under its running 4742 master: both played by
// scripted panels (python3 processes speaking the panel protocol over UDP) against the panel
// server and the real distributor and router server, in a network namespace of the test's own
// (root only). The 4746 announces itself from 127.0.0.2, on the port its master's panel answers
// from, where the master draws it; a press on it reaches the master, the master's take goes to
// the distributor, and the 4746's lamps follow that take and another client's.
#include <gtest/gtest.h>

#include <fstream>

#include "Lx4742.h"
#include "Lx4746.h"
#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4742 = 17;
constexpr std::uint8_t kType4746 = 27;
constexpr std::size_t kMasterLamps = 39;
constexpr std::size_t kExpansionLamps = 3 + 46;
constexpr std::size_t kLabelBlock = 248;
constexpr int kMasterTake = 8;
constexpr std::uint8_t kCurrentSource = 0x26;
// The 4746's buttons 0 and 1: SRC17 and SRC18 (see the demo site's desk4746.cfg).
constexpr int kSrc17 = 0;
constexpr int kSrc18 = 1;

class Lx4746UnderItsMaster : public testing::ScriptedPanelEndToEnd {
 protected:
  Lx4746UnderItsMaster() : ScriptedPanelEndToEnd(lx::demo::kDemo4742Panel, kType4742) {}

  // The 4746's own scripted panel, bound where its master draws it.
  void StartExpansion() {
    m_expansionCommands = (m_rig.Root() / "expansion-commands").string();
    std::ofstream(m_expansionCommands, std::ios::trunc).flush();
    const std::string masterPort = m_panel->FirstLine().substr(std::string("ready ").size());
    m_expansion = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_PANEL,
        std::vector<std::string>{std::to_string(m_server->Session()->ReceivePort()),
                                 std::to_string(lx::demo::kDemo4746Expansion), std::to_string(kType4746),
                                 m_expansionCommands, "127.0.0.2", masterPort});
  }
  void PressOnExpansion(int button) {
    std::ofstream(m_expansionCommands, std::ios::app) << "press " << button << "\n";
  }
  // The 289 messages of one size the 4746 received.
  std::vector<Payload> ExpansionReceived(std::size_t size) const {
    std::vector<Payload> messages;
    for (const std::string& line : m_expansion->Journal()) {
      if (line.rfind("289 ", 0) != 0) continue;
      Payload payload = FromHex(line.substr(4));
      if (payload.size() == size) messages.push_back(std::move(payload));
    }
    return messages;
  }
  bool WaitForExpansionLamps(const std::function<bool(const Payload&)>& done) const {
    return testing::WaitUntil(
        [&] {
          const std::vector<Payload> lamps = ExpansionReceived(kExpansionLamps);
          return !lamps.empty() && done(lamps.back());
        },
        std::chrono::seconds(20));
  }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }
  std::string Journal() const {
    std::string text;
    for (const std::string& line : m_expansion->Journal()) text += "\n" + line.substr(0, 120);
    return text;
  }

  std::string m_expansionCommands;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_expansion;
};

TEST_F(Lx4746UnderItsMaster, APressOnTheExpansionIsTheMastersAndItsLampsFollowTheTakes) {
  ASSERT_TRUE(WaitForLast(kMasterLamps, [](const Payload& lamps) { return lamps[3] == kCurrentSource; }))
      << "the master is not running";
  StartExpansion();

  // Released by its master and registered with it, the 4746 is drawn at its address: SRC17 on
  // its button 0, in its first label block.
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        for (const Payload& block : ExpansionReceived(kLabelBlock)) {
          if (block[2] == 0 && std::string(block.begin() + 5, block.begin() + 5 + 27).find(" SRC17  ") !=
                                   std::string::npos) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(30)))
      << "the master drew no labels on the 4746: " << Journal();
  const auto expansion =
      std::dynamic_pointer_cast<CLx4746>(m_server->GetPanelById(lx::demo::kDemo4746Expansion));
  ASSERT_NE(expansion, nullptr) << "the 4746 has no panel object of its own";
  EXPECT_TRUE(expansion->IsClient());

  // SRC17 pressed on the 4746: the master's preset, high on the 4746; the master's TAKE routes it.
  PressOnExpansion(kSrc17);
  ASSERT_TRUE(WaitForExpansionLamps([](const Payload& lamps) { return (Lamp(lamps, kSrc17) & 0xF0) == 0x20; }))
      << "the press did not reach the master: " << Journal();
  Press(kMasterTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 17; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForExpansionLamps([](const Payload& lamps) { return Lamp(lamps, kSrc17) == kCurrentSource; }));

  // Another client routes SRC18: the 4746's lamps follow.
  TakeAsAnotherClient(kDst01, 18);
  EXPECT_TRUE(WaitForExpansionLamps([](const Payload& lamps) {
    return Lamp(lamps, kSrc18) == kCurrentSource && Lamp(lamps, kSrc17) != kCurrentSource;
  })) << Journal();
}

}  // namespace
}  // namespace lx::panel
