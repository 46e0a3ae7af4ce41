// The DHD plug-in: its frames and lookup tables, and the plug-in against the router simulator,
// through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LxRtrProtocolDHDCO/DhdMessages.h"
#include "LxRtrProtocolDHDCO/LxLookupTable.h"
#include "LxRtrProtocolDHDCO/RtrProtocolDHD.h"
#include "Platform/Paths/InstallPaths.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

namespace fs = std::filesystem;
using lx::testing::RouterSim;

// The same number stands in kInit, so the plug-in and the simulator meet on one port; change both
// together.
constexpr int kComPort = 11;
// T7 selects dhd_7.src and dhd_7.dst, which SetUpTestSuite writes.
const std::string kInit = "S,11,38400,N81,T7";
constexpr int kOutputs = 8;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Reads a table from text through the static reader, so these cases need no file on disk.
CLxBidirectionalMap Read(const std::string& text) {
  std::istringstream in(text);
  CLxBidirectionalMap map;
  CLxLookupTableFileManager::Read(in, map);
  return map;
}

TEST(DhdMessages, FramesEscapeTheirPayloadAndSendTheirChecksumRaw) {
  // Command 2 travels as 0A 22, address 01 F5 00 00 as 0A 21 F5 0A 20 0A 20 and value 5 as 0A 20
  // 0A 25. The checksum is 0x96.
  EXPECT_EQ(dhd::StatusRequest(5),
            Bytes({0x02, 0x0A, 0x22, 0x0A, 0x21, 0xF5, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x25, 0x96, 0x08}));
  // This request is chosen well for the raw checksum: it is 0x16, which would be escaped if it
  // were a payload byte.
  const std::string take = dhd::CrosspointRequest(5, 0x0123);
  EXPECT_EQ(take, Bytes({0x02, 0x0A, 0x24, 0x0A, 0x21, 0xF5, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x20, 0x0A, 0x25, 0x0A,
                         0x21, 0x23, 0x16, 0x08}));
  // The router's frames read back, with their checksum escaped when it is 0x1F or less.
  const auto frame = dhd::ParseFrame(take);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->command, dhd::kCrosspoint);
  EXPECT_EQ(frame->value1, 5);
  EXPECT_EQ(frame->value2, 0x0123);
  std::string foreign = take;
  // Index 5 is the unescaped second address byte: 02, 0A 24, 0A 21 come before it.
  foreign[5] = static_cast<char>(0xF6);  // address 0x01F6...
  // The second case cuts out five bytes, which leaves 7 plain bytes instead of 10. The third ends
  // in an escape with nothing to follow, and the last has no payload at all.
  for (const std::string& bad : {foreign, take.substr(0, 12) + take.substr(17), std::string("\x02\x0A\x08", 3),
                                 std::string("\x02\x08", 2)}) {
    EXPECT_FALSE(dhd::ParseFrame(bad));
  }
}

TEST(DhdLookupTables, FirstEntriesHoldAndMissingNumbersCarryOver) {
  // Ports 10 and 11 keep their first number, 101, although later lines give 102 and 105. Those
  // lines still add 102 and 105 to the reverse map, as both are new there. The empty line at the
  // end repeats 12, 105, 0 and changes nothing.
  const CLxBidirectionalMap map = Read("header\nheader\n10 101 0\n11 101 0\n10 102 0\n11 105 0\n12\n\n");
  EXPECT_EQ(map.Lookup(10)->number, 101);
  EXPECT_EQ(map.Lookup(11)->number, 101);
  EXPECT_EQ(map.ReverseLookup(101)->number, 10);
  EXPECT_EQ(map.ReverseLookup(102)->number, 10);
  EXPECT_EQ(map.Lookup(12)->number, 105) << "a line with only the port takes the numbers before";
  // Both lines are skipped as headers, so no entry is left.
  EXPECT_TRUE(Read("one\ntwo\n").IsEmpty());
  EXPECT_TRUE(Read("").IsEmpty());
  EXPECT_TRUE(CLxLookupTable("/nonexistent/dhd_3").Destinations().IsEmpty());
}

// The lookup name comes from the init string: it names a file in the lookup folder and nothing
// else.
TEST(DhdInitString, TheLookupNameIsAPlainFileNameInTheLookupFolder) {
  lx::testing::UseTempInstallRoots();
  const std::string folder = *lx::ToLinuxPath(CRtrProtocolDHD::kLookupFolder);
  struct Case {
    const char* init;
    LxStatus status;
    std::string base;
  } cases[] = {
      {"S,1,38400,N81,T7", sLxSuccess, folder + "/dhd_7"},
      {"S,1,38400,N81,Tstudio_2", sLxSuccess, folder + "/dhd_studio_2"},
      {"S,1,38400,N81", sLxRouterOffline, ""},
      {"S,1,38400,N81,T../../etc/x", sLxInvalidArgument, ""},
      {"S,1,38400,N81,T7\\..\\x", sLxInvalidArgument, ""},
      {"S,1,38400,N81,T", sLxInvalidArgument, ""},
      {"S,1,4800,N81,T7", sLxInvalidArgument, ""},
  };
  // The 4800 case has a good lookup name, so its refusal comes from the serial part. A string
  // without a T gives sLxRouterOffline, while a T with nothing behind it counts as a bad name.
  for (const Case& c : cases) {
    CRtrProtocolDHD device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    // A refused string must leave the path empty. Normalising evens out doubled separators between
    // folder and name.
    EXPECT_EQ(fs::path(device.LookupBasePath()).lexically_normal(), fs::path(c.base).lexically_normal()) << c.init;
  }
}

class DHDPlugin : public ::testing::Test {
 protected:
  // The router's numbers: destinations 100 + output, sources 200 + input (the simulator's).
  static void SetUpTestSuite() {
    lx::testing::UseTempInstallRoots();
    const fs::path folder = *lx::ToLinuxPath(CRtrProtocolDHD::kLookupFolder);
    fs::create_directories(folder);
    std::ofstream src(folder / "dhd_7.src"), dst(folder / "dhd_7.dst");
    // Two header lines, because the reader skips exactly two; with one, port 1 would be lost.
    src << "DHD sources\nport number extra\n";
    dst << "DHD destinations\nport number extra\n";
    // Ports stop at 8, so 9 serves the tests as an input and output without a DHD number.
    for (int port = 1; port <= kOutputs; ++port) {
      src << port << ' ' << 200 + port << " 0\n";
      dst << port << ' ' << 100 + port << " 0\n";
    }
  }
  // A fixture member, so each test gets its own simulator and no crosspoints carry over from
  // another test.
  RouterSim m_sim{"dhd", 1, kOutputs, kComPort};
};

TEST_F(DHDPlugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_DHD_PLUGIN, CLSID_LxRtrProtocolDHDImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(1, 7, 3), sLxSuccess);
  // The simulator's line names the output before the input, and in router ports: the frame itself
  // carried destination 103 and source 207.
  EXPECT_TRUE(m_sim.WaitForLine("take 1 3 7"));
  EXPECT_EQ(plugin.Take(1, 9, 3), sLxInvalidSrc) << "input 9 has no DHD number";
  std::vector<LxOutputXPT> xpts;
  // Outputs 2 to 4: only output 3 was taken to input 7, and its neighbours still show input 1.
  EXPECT_EQ(plugin.Read(1, 2, 3, xpts), sLxSuccess);
  EXPECT_EQ(xpts, (std::vector<LxOutputXPT>{{1, sLxSuccess}, {7, sLxSuccess}, {1, sLxSuccess}}));
  // Output 8 answers, so the block succeeds even though output 9 is invalid.
  EXPECT_EQ(plugin.Read(1, 8, 2, xpts), sLxSuccess);
  EXPECT_EQ(xpts[1].eOutputStatus, sLxInvalidDst) << "output 9 has no DHD number and is not asked for";

  m_sim.Command("mode silent");
  EXPECT_EQ(plugin.Take(1, 5, 3), sLxRouterOffline) << "a take nobody answered was not made";
  EXPECT_EQ(plugin.Detect(), sLxRouterOffline) << "the frame of the earlier detection does not count";
  m_sim.Command("mode garbage");
  // The entry is handed in as input 5 with success, so the check below proves that a failed read
  // overwrites old contents.
  EXPECT_EQ(plugin.Read(1, 2, 1, xpts, {5, sLxSuccess}), sLxRouterOffline);
  EXPECT_EQ(xpts[0], (LxOutputXPT{-1, sLxUnknownPortStatus}));
}

TEST_F(DHDPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_DHD_PLUGIN, lxrpDHD, kInit, 1, kOutputs);
  // The shared scenario of the test framework, run here with this plug-in on one level.
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 1);
}

}  // namespace
