// The querier with retries and directed broadcasts against a responder on port 49999, in a
// network namespace of the test's own (root only) with one interface (a veth pair).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/Discovery/DiscoveryEndpoint.h"

namespace {

using namespace std::chrono_literals;
using namespace lx::discovery;

constexpr std::uint32_t kAddress = 0x0A370001;  // 10.55.0.1

class DiscoveryQuerier : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the suite. Without root or a namespace, or when a command fails, s_ready stays
    // false and SetUp skips the test.
    std::string why;
    if (::geteuid() != 0 || !lx::testing::EnterPrivateNetworkNamespace(why)) return;
    // Each command needs the one before it, and the chain stops at the first failure. Both ends
    // are brought up because a veth interface has no carrier while its peer is down.
    s_ready = lx::testing::RunCommand("ip link add lxv0 type veth peer name lxv1") &&
              lx::testing::RunCommand("ip addr add 10.55.0.1/24 dev lxv0") &&
              lx::testing::RunCommand("ip link set lxv0 up") && lx::testing::RunCommand("ip link set lxv1 up");
  }
  void SetUp() override {
    if (!s_ready) GTEST_SKIP() << "needs root for a network namespace";
  }
  static bool s_ready;
};

bool DiscoveryQuerier::s_ready = false;

// Responder and queriers share the namespace, so the unicast goes to the test's own address.
TEST_F(DiscoveryQuerier, FindsTheDeviceTypeByUnicastAndByBroadcast) {
  DiscoveryEndpoint responder;
  ASSERT_TRUE(responder.StartResponder());
  responder.SetOwnDeviceType(kController1);

  CLxepDeviceDiscovery querier;
  std::uint32_t type = 0;
  EXPECT_FALSE(querier.GetDeviceType(kAddress, type));  // not initialised yet
  querier.Init(150ms, 3);
  ASSERT_TRUE(querier.GetDeviceType(kAddress, type));
  EXPECT_EQ(type, kController1);
  bool match = false;
  EXPECT_TRUE(querier.IsDeviceType(kAddress, kController1, match));
  EXPECT_TRUE(match);
  // The responder answers here too, but with 144 instead of 145, so this false means another type,
  // not silence.
  EXPECT_FALSE(querier.IsDeviceType(kAddress, kController2, match));
  EXPECT_FALSE(match);
  std::size_t index = 0;
  ASSERT_TRUE(querier.FindDeviceType(kAddress, {kController2, kController1}, index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(querier.FindDeviceType(kAddress, {kPredecessorController}, index));
  // The index was 1 after the lookup before; a failed one resets it.
  EXPECT_EQ(index, static_cast<std::size_t>(-1));
  EXPECT_FALSE(querier.Ask(0x0A370002));  // nobody there: every attempt stays unanswered

  DiscoveryEndpoint broadcaster;
  ASSERT_TRUE(broadcaster.StartQuerier());
  const auto answers = broadcaster.QueryAllNetworks(200ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].address, kAddress);
  EXPECT_EQ(answers[0].deviceType, kController1);
}

}  // namespace
