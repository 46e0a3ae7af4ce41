// The active/standby steps of the master over a fake set of adapters: when the virtual addresses
// go up and down, and when the failover salvo runs.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "MasterState.h"

namespace {

using lx::AddressChange;
using lx::AdapterIpv4Address;
using lx::master::CMasterState;
using namespace std::chrono_literals;

// inet_addr gives the address in network byte order, so the rows, the netmasks and the addresses
// looked up compare equal only because all of them come through here.
std::uint32_t Ip(const char* text) { return inet_addr(text); }

// One adapter "eth0" on 10.1.0.0/16; adds and removes change its list.
struct Adapters {
  // Taken by Carries and by each method of FakeAdapterControl, because CMasterState may call the
  // adapters while a test looks at them.
  std::mutex lock;
  std::vector<AdapterIpv4Address> rows{{"eth0", Ip("10.1.0.5"), Ip("255.255.0.0")}};
  // Counts the calls of Add and Delete, not their effect: a Delete that matches no row counts too,
  // so 0 means that no change was even tried.
  int changes = 0;

  bool Carries(const char* address) {
    std::lock_guard guard(lock);
    for (const AdapterIpv4Address& row : rows) {
      if (row.address == Ip(address)) return true;
    }
    return false;
  }
};

class FakeAdapterControl final : public lx::master::IAdapterControl {
 public:
  // CMasterState takes ownership of the control, so the rows live in a shared Adapters that the
  // fixture also holds and can look into afterwards.
  explicit FakeAdapterControl(std::shared_ptr<Adapters> adapters) : m_adapters(std::move(adapters)) {}
  std::optional<std::vector<AdapterIpv4Address>> List() override {
    std::lock_guard guard(m_adapters->lock);
    return m_adapters->rows;
  }
  AddressChange Add(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) override {
    std::lock_guard guard(m_adapters->lock);
    ++m_adapters->changes;
    m_adapters->rows.push_back({adapter, address, netmask});
    return AddressChange::kDone;
  }
  // Matches by address alone and takes out every row that has it; the adapter name and the netmask
  // play no part.
  AddressChange Delete(const std::string&, std::uint32_t address, std::uint32_t) override {
    std::lock_guard guard(m_adapters->lock);
    ++m_adapters->changes;
    std::erase_if(m_adapters->rows, [&](const AdapterIpv4Address& row) { return row.address == address; });
    return AddressChange::kDone;
  }

 private:
  std::shared_ptr<Adapters> m_adapters;
};

class MasterStateTest : public ::testing::Test {
 protected:
  // The state keeps a callback that captures the fixture, so it must not outlive the test. The
  // defaults give a redundant controller whose salvo succeeds at the first attempt.
  std::unique_ptr<CMasterState> Make(std::vector<std::string> virtualIps, std::vector<bool> salvoAnswers = {true},
                                     bool redundant = true) {
    m_salvoAnswers = std::move(salvoAnswers);
    return std::make_unique<CMasterState>(
        nullptr, std::make_unique<FakeAdapterControl>(m_adapters), [virtualIps] { return virtualIps; },
        [this] {
          // Attempts count from 0 and pick their answer by index; past the end of the list the
          // salvo succeeds. With {false, true}, attempt 0 fails, and attempt 1 and any later one
          // succeed.
          const int attempt = m_salvoAttempts++;
          return attempt < static_cast<int>(m_salvoAnswers.size()) ? static_cast<bool>(m_salvoAnswers[attempt]) : true;
        },
        redundant);
  }
  static void Steps(CMasterState& state, bool active, int count) {
    for (int i = 0; i < count; ++i) state.UpdateActive(active);
  }
  // Standby steps while the partner holds the role.
  static void StandbyWhilePartnerActive(CMasterState& state, int count) {
    // The first argument is this controller's own role, the second the partner's: standby here,
    // active there.
    for (int i = 0; i < count; ++i) state.Observe(false, true);
  }

  std::shared_ptr<Adapters> m_adapters = std::make_shared<Adapters>();
  std::vector<bool> m_salvoAnswers;
  // Atomic because the salvo's attempts can come from another thread while the test's thread polls
  // the count.
  std::atomic<int> m_salvoAttempts{0};
};

TEST_F(MasterStateTest, AStrayAddressOfAnEarlierRunIsRemovedAtConstruction) {
  // Must be in the list before Make, since the removal is expected from the constructor, without a
  // single step.
  m_adapters->rows.push_back({"eth0", Ip("10.1.0.100"), Ip("255.255.0.0")});
  auto state = Make({"10.1.0.100"});
  EXPECT_FALSE(m_adapters->Carries("10.1.0.100"));
}

TEST_F(MasterStateTest, AMasterThatStartsActiveRaisesItsAddressesAtTheCheckAndRunsNoFailoverSalvo) {
  auto state = Make({"10.1.0.100", "10.1.0.101"});
  Steps(*state, true, 1);  // the start-up's forced "active": a change
  // The step that brings the change does not count towards the check: after 1 + (kCheckEvery - 1)
  // steps the addresses are still down, and one more raises them. Hence the 1 + kCheckEvery steps
  // in the other tests.
  Steps(*state, true, CMasterState::kCheckEvery - 1);
  EXPECT_FALSE(m_adapters->Carries("10.1.0.100")) << "raised before the check";
  Steps(*state, true, 1);
  EXPECT_TRUE(m_adapters->Carries("10.1.0.100"));
  EXPECT_TRUE(m_adapters->Carries("10.1.0.101"));
  Steps(*state, true, 3 * CMasterState::kCheckEvery);
  state->StopFailoverSalvo();
  EXPECT_EQ(m_salvoAttempts, 0) << "a start on an active controller is no failover";
}

TEST_F(MasterStateTest, EachTakeOverFromStandbyRunsTheFailoverSalvoOnceAndStandbyDropsTheAddressesAtOnce) {
  auto state = Make({"10.1.0.100"});
  StandbyWhilePartnerActive(*state, 3);
  // The second pass shows that the salvo is armed again by a return to standby: the total must be
  // 1 after the first take-over and 2 after the second.
  for (int activation = 1; activation <= 2; ++activation) {
    SCOPED_TRACE("activation " + std::to_string(activation));
    Steps(*state, true, 1 + CMasterState::kCheckEvery);
    EXPECT_TRUE(m_adapters->Carries("10.1.0.100"));
    Steps(*state, true, 4 * CMasterState::kCheckEvery);  // later checks start nothing more
    state->StopFailoverSalvo();
    EXPECT_EQ(m_salvoAttempts, activation);
    // A single step must be enough here: unlike the raising, the removal does not wait for the
    // check.
    Steps(*state, false, 1);
    EXPECT_FALSE(m_adapters->Carries("10.1.0.100")) << "still carried on standby";
    // The partner has to be seen active before the next activation, or that one would count as a
    // role given back to nobody and run no salvo.
    StandbyWhilePartnerActive(*state, 1);
  }
}

TEST_F(MasterStateTest, AStandbyThatNoPartnerFilledRunsNoFailoverSalvo) {
  auto state = Make({"10.1.0.100"});
  Steps(*state, true, 1 + CMasterState::kCheckEvery);  // started on the active controller
  ASSERT_TRUE(m_adapters->Carries("10.1.0.100"));
  // Its own agent or master restarting: "not active" for a while, the partner standby throughout.
  for (int i = 0; i < 3 * CMasterState::kCheckEvery; ++i) state->Observe(false, false);
  EXPECT_FALSE(m_adapters->Carries("10.1.0.100"));
  // More than the 1 + kCheckEvery steps that raise the addresses, so a salvo wrongly tied to the
  // activation would have had its chance to start.
  for (int i = 0; i < 3 * CMasterState::kCheckEvery; ++i) state->Observe(true, false);
  state->StopFailoverSalvo();
  EXPECT_TRUE(m_adapters->Carries("10.1.0.100"));
  EXPECT_EQ(m_salvoAttempts, 0) << "a role given back to nobody is no failover";
}

TEST_F(MasterStateTest, NoStepRaisesTheAddressesAgainOnceTheShutDownReleasedThem) {
  auto state = Make({"10.1.0.100"});
  Steps(*state, true, 1 + CMasterState::kCheckEvery);
  ASSERT_TRUE(m_adapters->Carries("10.1.0.100"));
  state->ReleaseForShutdown();
  EXPECT_FALSE(m_adapters->Carries("10.1.0.100"));
  // The rounds and the role queries still step while the components shut down.
  Steps(*state, true, 3 * CMasterState::kCheckEvery);
  EXPECT_FALSE(m_adapters->Carries("10.1.0.100"));
}

TEST_F(MasterStateTest, ASingleControllerNeverRunsTheFailoverSalvo) {
  // The last argument makes the controller non-redundant. The steps that follow go from standby to
  // active, so the missing salvo comes from this setting and not from a missing change of role.
  auto state = Make({"10.1.0.100"}, {true}, false);
  Steps(*state, false, 3);  // the controller-state service's first answers, before it decides
  Steps(*state, true, 1 + 3 * CMasterState::kCheckEvery);
  state->StopFailoverSalvo();
  EXPECT_TRUE(m_adapters->Carries("10.1.0.100"));
  EXPECT_EQ(m_salvoAttempts, 0);
}

TEST_F(MasterStateTest, AFailedSalvoAttemptIsRetriedUntilOneIsDone) {
  // No virtual address is configured, which shows that the salvo does not depend on there being
  // addresses to raise.
  auto state = Make({}, {false, true});
  StandbyWhilePartnerActive(*state, 1);
  Steps(*state, true, 1 + CMasterState::kCheckEvery);
  // Bounds the polling, so that a retry that never comes fails the count below instead of hanging
  // the test.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (m_salvoAttempts < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(1500ms);  // a further attempt would come a second after the second
  state->StopFailoverSalvo();
  EXPECT_EQ(m_salvoAttempts, 2);
}

TEST_F(MasterStateTest, AddressesOutsideEveryAdaptersSubnetOrNoneConfiguredChangeNothing) {
  const std::vector<std::string> cases[] = {{}, {"192.168.7.7"}, {"not an address"}};
  for (const std::vector<std::string>& virtualIps : cases) {
    // Reset before Make, so that a removal tried by the constructor would count as well.
    m_adapters->changes = 0;
    auto state = Make(virtualIps);
    Steps(*state, true, 3 * CMasterState::kCheckEvery);
    Steps(*state, false, 2);
    // front() must not be called on an empty list, so that case is named "none".
    EXPECT_EQ(m_adapters->changes, 0) << (virtualIps.empty() ? "none" : virtualIps.front());
  }
}

}  // namespace
