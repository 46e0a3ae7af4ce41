// The device-profile level on the demo site, against a fake distributor on a private bus.
// Physical level 1 connects sources 1-32 on its inputs 1-32 and destinations 33-64 on its
// outputs 1-32, each on virtual levels 1 (by which they are connected here), 2 and 3.
#include <gtest/gtest.h>

#include <atomic>

#include "Database/testutils/TestSite.h"
#include "FakeDistributor.h"
#include "LxRtrProtocolVirtualCO/VirtualProfileRtrLvl.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Com/Activation.h"

namespace {

constexpr std::int32_t kUser = 300;      // its low byte, 44, travels in every take's flags
constexpr std::int32_t kUnconnected = 40;  // an output of the level without a device

class ProfileLevel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new lx::bus::testing::BusTestEnvironment;
    s_bus->SetUp();
    std::string skip;
    s_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, s_bus->Root()).release();
    ASSERT_EQ(fake_distributor::Registrar().Register(LX_FAKE_DISTRIBUTOR_PROGRAM), S_OK);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }

  static void TearDownTestSuite() {
    CoUninitialize();
    delete s_site;
    s_bus->TearDown();
    delete s_bus;
  }

  static LxPhysLvlInfo3 Info() {
    LxPhysLvlInfo3 info;
    info.lLvlID = 1;
    info.lLvlNum = 1;
    info.lInputStart = 1;
    info.lInputEnd = 40;
    info.lOutputStart = 1;
    info.lOutputEnd = 40;
    info.lSignalType = 3;
    return info;
  }

  std::vector<std::string> JournalSince(std::size_t before) {
    const auto all = fake_distributor::Journal();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }

  static inline lx::bus::testing::BusTestEnvironment* s_bus = nullptr;
  static inline lx::demo::testing::TestSite* s_site = nullptr;
  VirtualProfileRtrLvl m_level{Info(), nullptr};
};

TEST_F(ProfileLevel, ATakeBecomesADeviceTakeOnEveryLevelButTheConnectingOne) {
  const std::size_t before = fake_distributor::Journal().size();
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, 7), sLxSuccess);
  EXPECT_EQ(JournalSince(before),
            std::vector<std::string>{"TakeByMode user 300 dst 39 tielines 1 (2<-3.2 mode 0 user byte 44) "
                                     "(3<-3.3 mode 0 user byte 44)"});
}

TEST_F(ProfileLevel, ReadsTranslateTheSourceDeviceBackToAnInput) {
  const lx::virtualrtr::XptState fed = m_level.GetXPT(7);
  EXPECT_EQ(fed.input, fake_distributor::kSource);
  EXPECT_EQ(fed.status, sLxSuccess) << "a tieline success reads as success";

  std::vector<LxOutputXPT> block(2);
  EXPECT_EQ(m_level.GetOutputXPTs(7, block), sLxRouterOffline) << "output 8's device is offline";
  EXPECT_EQ(block[1].eOutputStatus, sLxRouterOffline);

  std::vector<LxOutputXPTAndLPR> entries(1);
  EXPECT_EQ(m_level.GetOutputXPTsAndLPRs(7, entries), sLxSuccess);
  EXPECT_EQ(entries[0].lInput, fake_distributor::kSource);
  EXPECT_EQ(entries[0].oLPR, (LxLPR{lprLxLock, fake_distributor::kLockOwner}));
}

TEST_F(ProfileLevel, LockAndProtectBecomeDeviceRequestsWithoutTheConnectingLevel) {
  struct Case {
    std::int32_t state;
    const char* journal;
  };
  const Case cases[] = {
      {16, "SetLockProtect user 300 (39.2 op 3 dir 1) (39.3 op 3 dir 1)"},
      {1, "SetLockProtect user 300 (39.2 op 0 dir 1) (39.3 op 0 dir 1)"},
      {0, "SetLockProtect user 300 (39.2 op 2 dir 1) (39.3 op 2 dir 1)"},
  };
  for (const Case& c : cases) {
    const std::size_t before = fake_distributor::Journal().size();
    EXPECT_EQ(m_level.SetLPR(kUser, 7, c.state), sLxSuccess) << c.state;
    EXPECT_EQ(JournalSince(before), std::vector<std::string>{c.journal}) << c.state;
  }
  EXPECT_EQ(m_level.SetLPR(kUser, 7, 9), sLxInvalidArgument) << "no operation for that state";
}

TEST_F(ProfileLevel, PortsWithoutADeviceAndFailedDistributorCallsAnswerAStatus) {
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, kUnconnected), sLxInvalidSrc);
  const lx::virtualrtr::XptState unknown = m_level.GetXPT(kUnconnected);
  EXPECT_EQ(unknown.input, -1);
  EXPECT_EQ(unknown.status, sLxUnknownPortStatus);
  EXPECT_EQ(m_level.SetLPR(kUser, kUnconnected, 1), sLxInvalidArgument);
  // Destination device 60 (output 28) fails at the COM level: reported, not taken for done.
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, 28), sLxUnknownCOMError);
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, 7), sLxSuccess) << "the distributor is reached again";
}

// Destination device 41 (output 9): the distributor refuses without answering any item.
TEST_F(ProfileLevel, ARefusedTakeOrLockIsTheRefusalNotASuccess) {
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, 9), sLxDstLocked);
  EXPECT_EQ(m_level.SetLPR(kUser, 9, 1), sLxDstLocked);
}

// While the distributor cannot be activated, a poll's reads of every output ask the bus for it
// once, not once per output.
TEST_F(ProfileLevel, ADistributorThatCannotBeActivatedIsAskedForOnceNotPerOutput) {
  std::atomic<int> activations{0};
  lx::SetLocalServerActivator([&](REFCLSID clsid, REFIID iid, void** ppv) {
    if (clsid != CLSID_LxDistributorItf) return lx::bus::ActivateLocalServer(clsid, iid, ppv);
    ++activations;
    return CO_E_SERVER_EXEC_FAILURE;
  });
  for (std::int32_t output = 1; output <= 32; ++output) EXPECT_EQ(m_level.GetXPT(output).input, -1);
  EXPECT_EQ(m_level.ValidateAndSetXPT(kUser, 3, 7), sLxUnknownCOMError);
  lx::bus::InstallActivator();
  EXPECT_EQ(activations.load(), 1);
}

}  // namespace
