// The Quadrel plug-in created by CLSID and driven against the router simulator, a Python process
// on a loopback UDP port; and its message file and datagram readers on their own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolQuadrelCO/QuadrelDatagrams.h"
#include "Platform/Com/Activation.h"
#include "PluginTestSupport.h"
#include "QuadrelSimulator.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using namespace lx::rtrprotocol::testing;
using lx::quadrel::testing::QuadrelSimulator;

// Registration and host set-up are done once for the suite. Each test then runs its own simulator,
// so no journal or router table carries over from one test to the next.
class QuadrelPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so that the roots outlive this function and serve the tests that follow. They must
    // exist before PrepareQuadrelHost, which writes into the install root and the registry.
    static lx::testing::TempInstallRoots roots;
    lx::quadrel::testing::PrepareQuadrelHost();
    ASSERT_EQ(RegisterPlugin(LX_QUADREL_PLUGIN), "");
  }
  // Returns a value, which the ASSERT macros do not allow, so a failed step is only recorded here
  // and callers check the pointer before they use it.
  ComPtr<ILxRtrProtocol4Itf> Started(const QuadrelSimulator& sim) {
    ComPtr<ILxRtrProtocol4Itf> protocol;
    EXPECT_EQ(CoCreateInstance(CLSID_LxRtrProtocolQuadrelImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                               protocol.PutVoid()),
              S_OK);
    EXPECT_EQ(StartProtocol(*protocol, sim.InitString(), 23, StartUpTo::InitializeRouter), "");
    return protocol;
  }
  static std::vector<LxOutputXPT> Read(ILxRtrProtocol4Itf& protocol, std::int32_t first, std::int32_t count,
                                       LxStatus* status) {
    std::vector<LxOutputXPT> xpts;
    EXPECT_EQ(protocol.GetOutputXPTs(1, first, count, &xpts, status), S_OK);
    return xpts;
  }
};

TEST_F(QuadrelPlugin, WakesTheRouterTakesWithVerificationAndReadsItsStatus) {
  QuadrelSimulator sim;
  auto protocol = Started(sim);
  ASSERT_TRUE(protocol);
  EXPECT_EQ(TakeOne(*protocol, 1, 9, 3), sLxSuccess);
  const auto journal = sim.Journal();
  ASSERT_FALSE(journal.empty());
  const std::string take = journal.back();
  // The journal is hex, two characters a byte: a 24-byte header and 128 entries of 7 bytes make
  // 920 bytes.
  EXPECT_EQ(take.size(), 2 * 920u);
  EXPECT_EQ(take.substr(32, 8), "e0000080") << "the first block";
  // Entries count from 0, so output 3 is entry 2, at byte 24 + 2 * 7 = 38. The input travels
  // zero-based as well: input 9 ends the entry as 08.
  EXPECT_EQ(take.substr(2 * (24 + 2 * 7), 14), "ff000000028008") << "input 9 in output 3's entry";
  LxStatus status = sLxUnknownSWError;
  const auto xpts = Read(*protocol, 1, 4, &status);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(xpts.size(), 4u);
  EXPECT_EQ(xpts[2].lInput, 9);
  EXPECT_EQ(xpts[2].eOutputStatus, sLxSuccess);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus) << "no source";
  protocol->Shutdown();
}

TEST_F(QuadrelPlugin, WhetherTheChannelIsOpenIsAskedSafelyWhileItIsClosedAndOpened) {
  QuadrelSimulator sim;
  auto protocol = Started(sim);
  ASSERT_TRUE(protocol);
  std::atomic<bool> done{false};
  // Asks without pause while the loop below closes and reopens the channel, so the two overlap.
  // The answer may be either value meanwhile; only the one read after the join is checked.
  std::thread asker([&] {  // as the router server's health check does, outside the object's lock
    LxBoolean available = lxbFalse;
    while (!done) protocol->IsCommChannelAvailable(&available);
  });
  LxStatus status = sLxUnknownSWError;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(protocol->CloseCommChannel(&status), S_OK);
    EXPECT_EQ(protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
  }
  done = true;
  asker.join();
  LxBoolean available = lxbFalse;
  EXPECT_EQ(protocol->IsCommChannelAvailable(&available), S_OK);
  EXPECT_EQ(available, lxbTrue);
  protocol->Shutdown();
}

// Both instances take the one local port that the suite stored. Different inputs on the same
// output, 4 and 5, would show a status block that reached the wrong instance.
TEST_F(QuadrelPlugin, TwoRoutersShareTheLocalPortAndEachHearsItsOwn) {
  QuadrelSimulator first, second;
  auto a = Started(first);
  auto b = Started(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(TakeOne(*a, 1, 4, 1), sLxSuccess);
  EXPECT_EQ(TakeOne(*b, 1, 5, 1), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(Read(*a, 1, 1, &status)[0].lInput, 4);
  EXPECT_EQ(Read(*b, 1, 1, &status)[0].lInput, 5);
  a->Shutdown();
  b->Shutdown();
}

// Four blocks of 128 outputs end at 512, so output 600 has no entry in any of them. Frames still
// go out, but the start of a changed entry, "ff00000002", must not be among them.
TEST_F(QuadrelPlugin, ATakeBeyondTheFourBlocksIsNotVerifiedAndFails) {
  QuadrelSimulator sim;
  auto protocol = Started(sim);
  ASSERT_TRUE(protocol);
  EXPECT_EQ(TakeOne(*protocol, 1, 2, 600), sLxFailed);
  EXPECT_EQ(sim.Journal().back().find("ff00000002"), std::string::npos) << "no entry carries the take";
  protocol->Shutdown();
}

TEST(QuadrelDatagrams, StatusBlocksAndMessageSectionsAreRead) {
  using lx::quadrel::Datagram;
  // A status block has a 36-byte header, 12 more than a take, before its 128 entries of 7 bytes.
  std::vector<std::uint8_t> block(36 + 128 * 7);
  block[3] = 16;
  block[12] = 0x9E, block[13] = 0x34, block[17] = 3, block[19] = 1;
  block[24] = 0xE0, block[25] = 0x00, block[26] = 0x80, block[27] = 0x80;  // outputs 128 to 255
  // The source is the last two bytes of an entry, high byte first. The values 511 and 512 lie on
  // either side of a carry into the high byte, so swapped or dropped bytes would show.
  block[36 + 5] = 0x01, block[36 + 6] = 0xFF;                               // source 511
  block[43 + 5] = 0x02, block[43 + 6] = 0x00;                               // source 512
  const Datagram d = lx::quadrel::ParseDatagram(block);
  ASSERT_EQ(d.kind, Datagram::Kind::StatusBlock);
  EXPECT_EQ(d.firstOutput, 128u);
  EXPECT_EQ(d.sources[0], 511);
  EXPECT_EQ(d.sources[1], 512);
  block[27] = 0x81;
  EXPECT_EQ(lx::quadrel::ParseDatagram(block).kind, Datagram::Kind::Ignored) << "an unknown block";
  EXPECT_EQ(lx::quadrel::ParseDatagram(std::vector<std::uint8_t>(11)).kind, Datagram::Kind::Ignored) << "too short";

  const std::string text = lx::quadrel::CleanMessageText(
      "[handshake]  # the wake-up\n:01 02\n:a0 0b\n[HeartBeat100Msg]\n[HeartBeat1sMsg]\n:05 06\n");
  using Frames = std::vector<lx::quadrel::Frame>;
  // The section is written in lower case and asked for in mixed case, so names match whatever
  // their case. The remark after the header is dropped.
  EXPECT_EQ(lx::quadrel::ReadSection(text, "[HandShake]"), (Frames{{1, 2}, {0xA0, 0x0B}}));
  // A section without frames of its own reads on past the next header, so the 100 ms name yields
  // the frame written under the 1 s one.
  EXPECT_EQ(lx::quadrel::ReadSection(text, "[HeartBeat100Msg]"), (Frames{{5, 6}})) << "the next section's frames";
  // A missing section gives no value at all, which callers can tell from a list of frames.
  EXPECT_FALSE(lx::quadrel::ReadSection(text, "[HeartBeat3sMsg]"));
}

}  // namespace
