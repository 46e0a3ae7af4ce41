// A processor's connection state against the scripted processor on loopback: what each kind of
// answer makes of it, that each change is reported once, and that a processor that dropped the
// connection is found again by the next request.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FakeMxpu.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"
#include "LxMasterControlSubagent/MasterControlLink.h"

namespace {

using lx::mrctl::MrCtlItemList;
using lx::snmp::MasterControlLink;
using mxpu_test::FakeMxpu;

constexpr std::uint32_t kOn = MasterControlLink::kConnected;
constexpr std::uint32_t kOff = MasterControlLink::kNotConnected;

class MasterControlLinkTest : public ::testing::Test {
 protected:
  MasterControlLinkTest() { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }

  void ConnectTo(std::uint16_t port) {
    m_link = std::make_unique<MasterControlLink>(port, [this](std::uint32_t s) { m_reports.push_back(s); });
    m_link->Connect(htonl(INADDR_LOOPBACK));
  }

  bool StatusList() {
    MrCtlItemList items;
    return m_link->ReadStatusList(items);
  }

  FakeMxpu m_fake;
  std::unique_ptr<MasterControlLink> m_link;
  std::vector<std::uint32_t> m_reports;
};

TEST_F(MasterControlLinkTest, EachAnswerSetsTheStateAndOnlyChangesAreReported) {
  struct Case {
    const char* what;
    mxpu_test::Answer answer;
    bool answered;
    std::uint32_t state;
  };
  const std::vector<Case> cases = {
      {"an item list", mxpu_test::Items({{7, {1}}}), true, kOn},
      {"an empty item list is an answer", mxpu_test::Items({}), true, kOn},
      {"an error reply", mxpu_test::Error(10), false, kOff},
      {"an error reply without its code", mxpu_test::ShortError(), false, kOff},
      {"no answer within the time-out", mxpu_test::Silent(), false, kOff},
  };
  for (const Case& c : cases) {
    ConnectTo(m_fake.Port());
    EXPECT_EQ(m_link->ConnectionState(), kOff) << c.what << ": undetermined reads as not connected";
    m_fake.Set(MasterControlLink::kStatusList, c.answer);
    m_reports.clear();
    EXPECT_EQ(StatusList(), c.answered) << c.what;
    EXPECT_EQ(StatusList(), c.answered) << c.what;
    EXPECT_EQ(m_link->ConnectionState(), c.state) << c.what;
    EXPECT_EQ(m_reports, std::vector<std::uint32_t>{c.state}) << c.what << ": the first outcome is a change, the same again is not";
  }
}

TEST_F(MasterControlLinkTest, BusAndItemRequestsDecideTheStateToo) {
  ConnectTo(m_fake.Port());
  ASSERT_TRUE(StatusList());
  MrCtlItemList items;
  m_fake.Set(MasterControlLink::kPresetBus, mxpu_test::Error(10));
  EXPECT_TRUE(m_link->ReadBus(MasterControlLink::kProgramBus, items));
  EXPECT_FALSE(m_link->ReadBus(MasterControlLink::kPresetBus, items));
  EXPECT_EQ(m_link->ConnectionState(), kOff);
  const std::vector<CEnetConnLxepMrCtl::ItemPair> pairs{{0x20, 1}};
  EXPECT_TRUE(m_link->ReadItems(MasterControlLink::kProgramBus, pairs, items));
  EXPECT_EQ(m_reports, (std::vector<std::uint32_t>{kOn, kOff, kOn}));
  EXPECT_EQ(m_fake.BlocksAsked(), (std::vector<std::uint32_t>{MasterControlLink::kStatusList, MasterControlLink::kProgramBus,
                                                              MasterControlLink::kPresetBus, MasterControlLink::kProgramBus}));
}

TEST_F(MasterControlLinkTest, ADroppedConnectionIsReopenedByTheNextRequest) {
  ConnectTo(m_fake.Port());
  ASSERT_TRUE(StatusList());
  m_fake.Set(MasterControlLink::kStatusList, mxpu_test::CutOff());
  EXPECT_FALSE(StatusList());
  m_fake.Set(MasterControlLink::kStatusList, mxpu_test::Items({}));
  EXPECT_TRUE(StatusList());
  EXPECT_EQ(m_reports, (std::vector<std::uint32_t>{kOn, kOff, kOn}));
}

TEST_F(MasterControlLinkTest, AProcessorThatIsNotThereIsNotConnectedAndReconnectingReportsNothing) {
  std::uint16_t closedPort = 0;
  {
    FakeMxpu gone;
    closedPort = gone.Port();
  }
  ConnectTo(closedPort);
  EXPECT_FALSE(StatusList());
  EXPECT_EQ(m_reports, std::vector<std::uint32_t>{kOff});
  m_link->Connect(htonl(INADDR_LOOPBACK));
  EXPECT_EQ(m_reports, std::vector<std::uint32_t>{kOff}) << "a new address starts undetermined, unreported";
  EXPECT_FALSE(StatusList());
  EXPECT_EQ(m_reports, (std::vector<std::uint32_t>{kOff, kOff}));
}

}  // namespace

namespace {

using lx::testing::FakeLxepServer;
using lx::testing::LxepRequest;

TEST(MasterControlModel, TheReportedDeviceTypeNamesTheModelAndNoAnswerKeepsIt) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  struct Case {
    const char* what;
    std::function<FakeLxepServer::Writes(const LxepRequest&)> answer;
    bool told;
    std::string model;
  };
  const auto deviceType = [](std::uint32_t type) {
    return [type](const LxepRequest& r) { return FakeLxepServer::Writes{lx::testing::LxepReply(0x80005000u, r.sequence, {0, type})}; };
  };
  const std::vector<Case> cases = {
      {"a known type", deviceType(0x11), true, "MXPU-HD"},
      {"a type without a name", deviceType(0x9999), true, "Unknown"},
      {"an error reply", [](const LxepRequest& r) { return FakeLxepServer::Writes{lx::testing::LxepReply(0x80000000u, r.sequence, {10})}; },
       false, "kept"},
      {"a reply without values", [](const LxepRequest& r) { return FakeLxepServer::Writes{lx::testing::LxepReply(0x80005000u, r.sequence)}; },
       false, "kept"},
  };
  for (const Case& c : cases) {
    FakeLxepServer processor([&c](const LxepRequest& r) {
      EXPECT_EQ(r.code, 0x5000u);
      EXPECT_EQ(r.source, 16u) << "the subagent's source ID";
      return c.answer(r);
    });
    std::vector<std::uint32_t> reports;
    MasterControlLink link(processor.Port(), [&reports](std::uint32_t s) { reports.push_back(s); });
    link.Connect(htonl(INADDR_LOOPBACK));
    std::string model = "kept";
    EXPECT_EQ(link.ReadModel(model), c.told) << c.what;
    EXPECT_EQ(model, c.model) << c.what;
    EXPECT_TRUE(reports.empty()) << c.what << ": the model request leaves the connection state alone";
  }
}

}  // namespace
