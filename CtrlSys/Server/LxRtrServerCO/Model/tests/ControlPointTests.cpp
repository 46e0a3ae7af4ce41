// Control points, the protocol table and the control point manager's failover rules.
#include <gtest/gtest.h>

#include "Model/RtrProtocolTable.h"
#include "Model/RtrReadCommands.h"
#include "Model/testutils/ControlFixture.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::FakeRouterHardware;
using rtr_testing::SmallLevel;

TEST(ProtocolTable, EveryProtocolFromOneTo25HasAPlugInClass) {
  for (std::int32_t protocol = 1; protocol <= 25; ++protocol) EXPECT_TRUE(IsValidProtocol(protocol)) << protocol;
  // Both edges of the range: 0 lies just below the first protocol and 26 just above the last.
  for (std::int32_t protocol : {-1, 0, 26}) EXPECT_FALSE(IsValidProtocol(protocol)) << protocol;
  CLSID clsid{};
  ASSERT_TRUE(GetProtocolClassID(lxrpVirtual, clsid));
  EXPECT_EQ(clsid, CLSID_LxRtrProtocolVirtualImpl);
  ASSERT_TRUE(GetProtocolClassID(lxrpLxepCompactRouter, clsid));
  EXPECT_EQ(clsid, CLSID_LxRtrProtocolLxEthernetUDPImpl);
  ComPtr<ILxRtrProtocol4Itf> none;
  // Protocol 0 gives S_OK with an empty pointer, so a caller has to test the pointer as well as
  // the result.
  EXPECT_EQ(CreateProtocolObject(0, none), S_OK);
  EXPECT_FALSE(none);
}

TEST(ControlPoint, AMissingOrUnknownPlugInIsAClearErrorOfThatControlPoint) {
  rtr_testing::LevelFixture f(SmallLevel(1, 1, 2));
  struct Case {
    std::int32_t protocol;
    LxStatus expected;
    const char* message;
  };
  // 0 and 26 fall outside the protocol table; 24 is inside it, but its plug-in cannot be created
  // here, hence the different status and message.
  const Case cases[] = {
      {0, sLxUnknownSWError, "Invalid protocol, 0, in the database for Control Point ID, 77"},
      {26, sLxUnknownSWError, "Invalid protocol, 26, in the database for Control Point ID, 77"},
      {lxrpPanasonic, sLxFeatureNotSupported,
       "Unable to create protocol object for Protocol 24. Feature not installed on this machine."},
  };
  for (const Case& c : cases) {
    CRtrControlPt cp(77, "", "", c.protocol, &f.Log());
    // The log is shared by the three cases, so each one is recognised by its own message text.
    EXPECT_EQ(cp.Initialize(llmLxErrors), c.expected);
    EXPECT_NE(f.LogText().find(c.message), std::string::npos) << c.message;
    // A control point that could not start answers with defaults, never with a status.
    EXPECT_EQ(cp.GetMinTimeBetweenBackgroundPolls(), CRtrControlPt::kDefaultTiming);
    EXPECT_EQ(cp.GetBackgroundStatusBlockSize(), CRtrControlPt::kDefaultTiming);
    // A command, unlike the timing getters, does report a status: sLxNotInitialized, whatever
    // error Initialize returned.
    EXPECT_EQ(cp.SetOutputXPT(tmLxAutomatic, 1, 1, 1, 1), sLxNotInitialized);
  }
}

TEST(ControlPoint, APlugInWithoutTheExtendedInterfaceAnswersFeatureNotSupported) {
  ControlFixture f(SmallLevel(1, 1, 2), false, [](FakeRouterHardware& hw) { hw.offersEx3 = false; });
  CRtrControlPt& cp = f.PrimaryCp();
  std::vector<LxStatus> statuses;
  // Even a batch of one take needs the extended interface; it is not turned into a single take.
  EXPECT_EQ(cp.SetOutputXPTs({{1, 1, 1, 1}}, statuses), sLxFeatureNotSupported);
  EXPECT_EQ(cp.SetOutputChop(tmLxAutomatic, 1, 1, 1, 2, 1, 10), sLxFeatureNotSupported);
  EXPECT_EQ(cp.SetOutputLPR(1, 1, {lprLxLock, 1}), sLxFeatureNotSupported);
  LxPhysLvlInfoFromRtr info{};
  EXPECT_EQ(cp.GetPhysLvlInfoFromRtr(1, info), sLxFeatureNotSupported);
  std::vector<LxOutputXPTAndLPR> answers;
  EXPECT_EQ(cp.GetOutputXPTsAndLPRs(1, 1, 1, answers), sLxFeatureNotSupported);
  EXPECT_FALSE(cp.SupportsBatch());
  EXPECT_FALSE(cp.SupportsSetOutputChop());
  // The plain take does not depend on the extended interface, so such a router can still be
  // switched one output at a time.
  EXPECT_EQ(cp.SetOutputXPT(tmLxAutomatic, 1, 1, 2, 1), sLxSuccess);
}

// The second comma-separated field names the channel: 3 after a leading S becomes COM3, while
// after E1 the field is returned as it stands. Text of neither form gives UNKNOWN.
TEST(ControlPoint, CommChannelIsDescribedFromTheInitString) {
  EXPECT_EQ(DescribeCommChannel("S,3,9600,N81"), "COM3");
  EXPECT_EQ(DescribeCommChannel("E1,10.1.2.3,T500"), "10.1.2.3");
  EXPECT_EQ(DescribeCommChannel("nonsense"), "UNKNOWN");
}

// A read command: what the manager runs does not matter to its failover rules.
class Probe final : public CRtrCommand {
 public:
  explicit Probe(CLogFileManager2* log) : CRtrCommand(log, "Probe command") {}
  // Notes the control point first, then makes a fixed take, so the `takeAnswers` scripted on each
  // fake router decide what status the manager sees.
  LxStatus Execute(CRtrControlPt* cp) override {
    ran.push_back(cp->GetID());
    return cp->SetOutputXPT(tmLxAutomatic, 1, 1, 1, 1);
  }
  void Describe(std::ostream&) const override {}
  // The IDs of the control points tried, in order; a retry on the other side shows as a second
  // entry.
  std::vector<std::int32_t> ran;
};

TEST(Failover, TheFirstNotActiveIsRetriedOnTheSecondaryWhichThenStaysActive) {
  ControlFixture f(SmallLevel(1, 1, 2), true);
  // One scripted refusal on the primary and none on the secondary, so the retry succeeds there.
  f.Primary().takeAnswers = {sLxNotActive};
  Probe probe(&f.Fixture().Log());
  EXPECT_EQ(f.Manager().ExecuteCommand(probe), sLxSuccess);
  EXPECT_EQ(probe.ran, (std::vector<std::int32_t>{ControlFixture::kPrimaryId, ControlFixture::kSecondaryId}));
  EXPECT_EQ(f.Manager().GetActive(), f.SecondaryCp());
  // The standby is now the primary, which has just answered sLxNotActive to a command, and it is
  // not counted as online.
  EXPECT_FALSE(f.State().IsStandbyControlPtOnline());
}

TEST(Failover, RepeatedNotActiveForcesTheStandbyCard31TimesThenSwitches) {
  ControlFixture f(SmallLevel(1, 1, 2), true);
  // More refusals than the loop below can use up, so the primary cannot recover by running out of
  // scripted answers.
  f.Primary().takeAnswers.assign(200, sLxNotActive);
  // With the retry refused as well, the primary stays active and later commands reach the forcing
  // rule instead of an immediate switch.
  f.Secondary().takeAnswers = {sLxNotActive};  // the first command's retry fails too
  Probe first(&f.Fixture().Log());
  EXPECT_EQ(f.Manager().ExecuteCommand(first), sLxNotActive);
  int commands = 0;
  // The limit of 100 ends the test with a failure, not an endless loop, if the manager never
  // switches.
  while (f.Manager().GetActive() == &f.PrimaryCp() && commands < 100) {
    Probe probe(&f.Fixture().Log());
    f.Manager().ExecuteCommand(probe);
    ++commands;
  }
  EXPECT_EQ(f.Primary().goStandbyCalls, CRtrControlPtMgr::kMaxForcing + 1);
  // `first` is not in this count. The command that brings the switch is included, because the
  // active control point is checked before each new probe.
  EXPECT_EQ(commands, CRtrControlPtMgr::kMaxForcing + 2);
  EXPECT_EQ(f.Manager().GetActive(), f.SecondaryCp());
  // Unlike after the switch on a first sLxNotActive, the side left behind counts as online here.
  EXPECT_TRUE(f.State().IsStandbyControlPtOnline());
  // Success clears the count.
  EXPECT_EQ(f.Manager().GetForcingCount(), 0);
  EXPECT_FALSE(f.Manager().IsForcingAbandoned());
}

TEST(Failover, ACommErrorIsRetriedOnceOnTheOtherControlPoint) {
  ControlFixture f(SmallLevel(1, 1, 2), true);
  // Runs before any error is scripted, so the comm errors below do not fall on the manager's first
  // command.
  Probe warmUp(&f.Fixture().Log());
  f.Manager().ExecuteCommand(warmUp);
  f.Primary().takeAnswers = {sLxCommReadWriteError};
  f.Secondary().takeAnswers = {sLxCommReadWriteError};
  Probe failing(&f.Fixture().Log());
  // Both sides failed, so the caller gets sLxRouterOffline in place of the comm error, and the
  // active side does not change.
  EXPECT_EQ(f.Manager().ExecuteCommand(failing), sLxRouterOffline);
  EXPECT_EQ(f.Manager().GetActive(), &f.PrimaryCp());
  // The secondary's single error was used up by the command before, so this time its retry
  // succeeds and it becomes active.
  f.Primary().takeAnswers = {sLxCommReadWriteError};
  Probe recovering(&f.Fixture().Log());
  EXPECT_EQ(f.Manager().ExecuteCommand(recovering), sLxSuccess);
  EXPECT_EQ(f.Manager().GetActive(), f.SecondaryCp());
  // The other side's Ethernet card was asked to take over before each retry.
  EXPECT_EQ(f.Secondary().goStandbyCalls, 2);
}

TEST(Failover, OtherFailuresAreReturnedWithoutRetry) {
  ControlFixture f(SmallLevel(1, 1, 2), true);
  // Answers are used in order: `one` takes the success and `two` the refusal.
  f.Primary().takeAnswers = {sLxSuccess, sLxInvalidSrc};
  Probe one(&f.Fixture().Log()), two(&f.Fixture().Log());
  f.Manager().ExecuteCommand(one);
  EXPECT_EQ(f.Manager().ExecuteCommand(two), sLxInvalidSrc);
  // A single entry shows that the secondary was not tried: a bad source is the request's fault and
  // would be refused there too.
  EXPECT_EQ(two.ran.size(), 1u);
}

TEST(Failover, AStandbyAnsweringNotActiveCountsAsOnline) {
  ControlFixture f(SmallLevel(1, 1, 2), true);
  // sLxNotActive is what a healthy standby card says: it was reached and answered. A comm error,
  // scripted further down, means that it was not reached, and clears the online state again.
  f.Secondary().detectStatus = sLxNotActive;
  CRtrCommandGetOutputXPTs read(&f.Fixture().Log(), 1, 1, 1);
  EXPECT_EQ(f.Manager().ExecuteCommandOnStandby(read), sLxNotActive);
  EXPECT_TRUE(f.State().IsStandbyControlPtOnline());
  f.Secondary().detectStatus = sLxCommReadWriteError;
  f.Manager().ExecuteCommandOnStandby(read);
  EXPECT_FALSE(f.State().IsStandbyControlPtOnline());
}

TEST(Failover, HealthReportsTheStandbyOnlyWhenThereIsOne) {
  for (bool withSecondary : {false, true}) {
    ControlFixture f(SmallLevel(1, 1, 2), withSecondary);
    // The primary's channel alone is opened. With a secondary configured, its standby is then a
    // problem and health drops to marginal; without one, the same state is OK and the text stays
    // empty.
    f.PrimaryCp().OpenCommChannel();
    LxComponentHealthState health{};
    LxErrSeverity severity{};
    std::string text;
    f.Manager().GetHealth(health, severity, text);
    EXPECT_EQ(health, withSecondary ? chsLxMarginal : chsLxOK);
    EXPECT_EQ(text, withSecondary ? "Problem with Standby control point" : "");
  }
}

}  // namespace
