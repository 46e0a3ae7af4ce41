// The standby copy against a fake partner controller on the client-protocol port.
#include <gtest/gtest.h>

#include "LxRtrProtocolVirtualCO/VirtualPartnerCopy.h"
#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"
#include "Utilities/Log/LogFileManager2.h"
#include "VirtualTestEnvironment.h"

namespace {

using namespace lx::eecp;

// The partner's crosspoints: output n has input n % 4 + 1.
void ServeCrosspoints(FakeEECPServer& s, const CEECPBuffer& req) {
  // Other request codes get no reply from this handler; the tests wrap it in AckingRegistration
  // for the rest of the conversation.
  if (req.Code() != kRtrXPTStatus) return;
  RtrXPTStatusReply reply;
  for (const IdPair& port : Decode<RtrXPTStatusRequest>(req).items) {
    // The id is the level and the sub the output. Outputs 1 and 129 both get input 2, as 1 % 4 + 1
    // and 129 % 4 + 1 are equal, and inputs stay within 1 to 4.
    reply.items.push_back({port.id, port.sub, port.sub % 4 + 1, 0});
  }
  s.Reply(req, reply);
}

// A summary of one copied block: its size and its first take. The later takes of the block are not
// compared.
struct Block {
  std::uint32_t level;
  std::uint32_t firstOutput;
  std::size_t count;
  std::uint32_t firstInput;
  bool operator==(const Block&) const = default;
};

class PartnerCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removed before level 402 is made, so that no crosspoints saved by an earlier test are there
    // to be loaded.
    virtual_test::RemoveXptFile(402);
    m_log.InitLogFile(CModuleVersionInfo(), "Partner", "PartnerCopy.log", "", llmLxDebug);
    m_levels.push_back(std::make_unique<VirtualXYRtrLvl>(virtual_test::Level(401, 1, 0, 4, 4)));
    // One output more than the 128 a full block holds, so a round over this level takes two
    // blocks, the second with output 129 alone.
    m_levels.push_back(std::make_unique<VirtualXYRtrLvl>(virtual_test::Level(402, 2, 1, 4, 129)));
  }

  // Tests call this before they make the copy. Partner number 0 stands for a system without a
  // partner, and the address is written under the name for controller 2, the only other partner
  // number used.
  static void Configure(std::uint32_t partner, const std::string& partnerAddress) {
    lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    key.WriteDword("ControllerNumber", 1);
    key.WriteDword("PartnerControllerNumber", partner);
    key.WriteString("Controller2IP", partnerAddress);
  }

  std::vector<Block> Steps(VirtualPartnerCopy& copy, int steps) {
    std::vector<Block> blocks;
    for (int i = 0; i < steps; ++i) {
      // The callback runs only for a step that delivers takes, so the result can be shorter than
      // the number of steps. It reads takes[0] and so relies on a block never being empty.
      copy.Step(m_levels, [&](std::span<const LxShareRtrXPT> takes) {
        blocks.push_back({takes[0].ulLvl, takes[0].ulOutput, takes.size(), takes[0].ulInput});
      });
    }
    return blocks;
  }

  std::size_t LogCount(const std::string& line) {
    // The log file is closed before it is read back. The count is of occurrences of the text
    // anywhere in the file, not of whole lines.
    m_log.CloseLogFile(false);
    const std::string log = lx::testing::TempInstallRoots::ReadFile(virtual_test::LogsDir() / "PartnerCopy.log");
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }

  CLogFileManager2 m_log;
  VirtualPartnerCopyFlags m_flags;
  std::vector<std::unique_ptr<VirtualRtrLvl>> m_levels;
};

TEST_F(PartnerCopy, EachStepCopiesOneBlockOfThePersistentLevelsAndPassesOverTheOthers) {
  FakeEECPServer partner;
  partner.SetHandler(AckingRegistration(ServeCrosspoints));
  Configure(2, "127.0.0.1");
  VirtualPartnerCopy copy(m_log, m_flags, partner.Port());
  // The third step starts over at output 1 once the level is done. Level number 1 never appears,
  // as it is not persistent.
  EXPECT_EQ(Steps(copy, 3), (std::vector<Block>{{2, 1, 128, 2}, {2, 129, 1, 2}, {2, 1, 128, 2}}));
  // Three steps make three requests, so passing over a level costs neither a step nor a request.
  EXPECT_EQ(partner.Received(kRtrXPTStatus).size(), 3u);
  EXPECT_EQ(LogCount("Virtual router update connection made to 127.0.0.1"), 1u);
}

TEST_F(PartnerCopy, APartnerThatDoesNotAnswerIsToldOnEveryStepAndTheConnectLinesOnce) {
  std::uint16_t closedPort = 0;
  {
    FakeEECPServer gone;
    // The port is noted while the server holds it and used after the server is destroyed, which
    // leaves nobody of this test to answer there.
    closedPort = gone.Port();
  }
  Configure(2, "127.0.0.1");
  VirtualPartnerCopy copy(m_log, m_flags, closedPort);
  EXPECT_TRUE(Steps(copy, 3).empty());
  EXPECT_EQ(LogCount("Resetting connection"), 3u);
  EXPECT_EQ(LogCount("Creating socket connection for virtual router updates to 127.0.0.1"), 1u);
  EXPECT_EQ(LogCount("RtrProtocolVirt::DoBackgroundUpdate 1: Failed to make Virtual router update connection"), 1u);
}

// A block the partner refuses changes nothing here (no output is set to input 0); it is logged
// and passed over, so that the blocks after it are still copied, and asked for again next round.
TEST_F(PartnerCopy, ARefusedBlockIsPassedOverAndTheBlocksAfterItAreCopied) {
  FakeEECPServer partner;
  partner.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() != kRtrXPTStatus) return;
    // The block is recognised by its first output, so only the one starting at output 1 is
    // refused.
    if (Decode<RtrXPTStatusRequest>(req).items.at(0).sub == 1) {
      s.ErrorReply(req, 2);
    } else {
      ServeCrosspoints(s, req);
    }
  }));
  Configure(2, "127.0.0.1");
  VirtualPartnerCopy copy(m_log, m_flags, partner.Port());
  // Steps 1 and 3 meet the refused block and deliver nothing; steps 2 and 4 deliver output 129.
  // Four steps thus give two blocks but four requests.
  EXPECT_EQ(Steps(copy, 4), (std::vector<Block>{{2, 129, 1, 2}, {2, 129, 1, 2}}));
  const auto asked = partner.Received(kRtrXPTStatus);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(Decode<RtrXPTStatusRequest>(asked[2]).items.at(0).sub, 1u) << "the refused block again next round";
  EXPECT_EQ(LogCount("Sync: the partner did not answer the block"), 2u);
}

// A persistent level without outputs has nothing to ask for: the copy goes on with the next one.
TEST_F(PartnerCopy, APersistentLevelWithoutOutputsIsPassedOver) {
  // Put in front so that the copy meets the empty level before the others; the blocks expected
  // below are the same as without it.
  m_levels.insert(m_levels.begin(), std::make_unique<VirtualXYRtrLvl>(virtual_test::Level(400, 3, 1, 4, 0)));
  FakeEECPServer partner;
  partner.SetHandler(AckingRegistration(ServeCrosspoints));
  Configure(2, "127.0.0.1");
  VirtualPartnerCopy copy(m_log, m_flags, partner.Port());
  EXPECT_EQ(Steps(copy, 3), (std::vector<Block>{{2, 1, 128, 2}, {2, 129, 1, 2}, {2, 1, 128, 2}}));
}

TEST_F(PartnerCopy, ASystemWithoutAPartnerWarnsOnceAndCopiesNothing) {
  Configure(0, "127.0.0.1");
  // No port is given, as no partner is ever contacted here.
  VirtualPartnerCopy copy(m_log, m_flags);
  EXPECT_TRUE(Steps(copy, 3).empty());
  EXPECT_EQ(LogCount("This system not configured for redundancy - cannot sync virtual routers"), 1u);
}

}  // namespace
