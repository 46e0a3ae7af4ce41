// The interface against scripted processors on loopback: rows follow the addresses a manager
// sets and removes, each change of a processor's state is reported once with the model it
// tells, and a processor that goes away and comes back is followed.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "FakeMxpu.h"
#include "LxMasterControlSubagent/MasterControlInterface.h"

namespace interface_test {

using lx::snmp::ConnectionReport;
using lx::snmp::ControllerRow;
using lx::snmp::MasterControlInterface;
using lx::snmp::MasterControlLink;
using mxpu_test::FakeMxpu;

constexpr std::uint32_t kOn = MasterControlLink::kConnected;
constexpr std::uint32_t kOff = MasterControlLink::kNotConnected;

class MasterControlInterfaceTest : public ::testing::Test {
 protected:
  MasterControlInterfaceTest() { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }

  void MakeInterface(std::uint16_t port) {
    m_interface = std::make_unique<MasterControlInterface>(port, [this](std::vector<ControllerRow> rows, lx::snmp::PollReports reports) {
      m_rows = std::move(rows);
      for (auto& r : reports.connections) m_reports.push_back(r.row.connectionState);
    });
  }

  std::vector<std::uint32_t> States() const {
    std::vector<std::uint32_t> states;
    for (const auto& r : m_rows) states.push_back(r.connectionState);
    return states;
  }

  std::optional<FakeMxpu> m_fake{std::in_place};
  std::unique_ptr<MasterControlInterface> m_interface;
  std::vector<ControllerRow> m_rows;
  std::vector<std::uint32_t> m_reports;
};

TEST_F(MasterControlInterfaceTest, RowsFollowTheAddressesAndEachChangeIsReportedOnce) {
  MakeInterface(m_fake->Port());
  EXPECT_FALSE(m_interface->SetAddress(1, "not an address"));
  EXPECT_FALSE(m_interface->SetAddress(1, "127.0.0.1.5"));
  ASSERT_TRUE(m_interface->SetAddress(3, "127.0.0.1"));
  m_interface->SetLocation(3, "Rack 4");
  m_interface->Poll();
  ASSERT_EQ(m_rows.size(), 1u);
  EXPECT_EQ(m_rows[0].index, 3u);
  EXPECT_EQ(m_rows[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(m_rows[0].connectionState, kOn);
  EXPECT_EQ(m_rows[0].location, "Rack 4");
  m_interface->Poll();
  EXPECT_EQ(m_reports, std::vector<std::uint32_t>{kOn}) << "the same state again is no change";

  m_fake->Set(MasterControlLink::kPresetBus, mxpu_test::Error(10));
  m_interface->Poll();
  EXPECT_EQ(States(), std::vector<std::uint32_t>{kOff}) << "any unanswered request of a poll";
  EXPECT_EQ(m_rows[0].health, 5u);
  m_fake->Set(MasterControlLink::kPresetBus, mxpu_test::Items({}));
  m_interface->Poll();
  EXPECT_EQ(m_reports, (std::vector<std::uint32_t>{kOn, kOff, kOn}));

  m_interface->RemoveAddress(3);
  m_interface->Poll();
  EXPECT_TRUE(m_rows.empty());
  EXPECT_EQ(m_reports.size(), 3u) << "removing a row reports nothing";
}

TEST_F(MasterControlInterfaceTest, AProcessorThatDropsTheConnectionIsFoundByTheNextPoll) {
  MakeInterface(m_fake->Port());
  ASSERT_TRUE(m_interface->SetAddress(1, "127.0.0.1"));
  m_interface->Poll();
  m_fake->Set(MasterControlLink::kStatusList, mxpu_test::CutOff());
  m_interface->Poll();
  EXPECT_EQ(States(), std::vector<std::uint32_t>{kOff});
  m_fake->Set(MasterControlLink::kStatusList, mxpu_test::Items({}));
  m_interface->Poll();
  EXPECT_EQ(m_reports, (std::vector<std::uint32_t>{kOn, kOff, kOn}));
}

TEST_F(MasterControlInterfaceTest, ChangesWaitingForAPollAreBounded) {
  MakeInterface(m_fake->Port());
  for (std::uint32_t i = 0; i < MasterControlInterface::kMaxControllers; ++i) ASSERT_TRUE(m_interface->SetAddress(i, "127.0.0.1"));
  EXPECT_FALSE(m_interface->SetAddress(MasterControlInterface::kMaxControllers, "127.0.0.1"));
  EXPECT_TRUE(m_interface->SetAddress(0, "127.0.0.1")) << "a row already waiting may change again";
}

}  // namespace interface_test
