// The demo's TB16 and TB32 against the controller as the run command brings it up (root only: a
// network namespace of the test's own), each a scripted panel in a process of its own over UDP:
// presses become takes, locks and salvo runs through the panel server, the distributor and the
// router server, and the lamp messages that come back show them, also a change another client
// makes and a lock another user holds, under which the panel's take is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTakes.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"
#include "ScriptedPeerOutput.h"

namespace {

constexpr int kTB16Type = 20, kTB32Type = 21;
constexpr std::int32_t kDst01 = 33, kDst02 = 34, kDst09 = 41;
constexpr std::int32_t kAdmin = 1;  // the demo's other user

using lx::run::testing::Sections;

std::string LastLamps(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->rfind("lamps ", 0) == 0) return line->substr(6);
  }
  return {};
}

// The lamp message as hex: the blank 16-character display, then the count and the lamp bytes.
std::string LampMessage(const std::vector<std::uint8_t>& lamps) {
  std::ostringstream hex;
  hex << "0201010010" << "00000000" << "20202020202020202020202020202020";
  char word[8];
  std::snprintf(word, sizeof word, "%04zx", lamps.size());
  hex << word;
  for (std::uint8_t lamp : lamps) {
    std::snprintf(word, sizeof word, "%02x", lamp);
    hex << word;
  }
  return hex.str();
}

class TBPanelController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }

  std::unique_ptr<lx::ChildProcess> StartPanel(int panelId, int type, const std::string& script,
                                               const std::string& output) {
    const std::string file = m_dir + "/panel" + std::to_string(panelId) + ".script";
    std::ofstream(file) << script;
    std::string error;
    auto panel = lx::ChildProcess::Start(
        "/usr/bin/env",
        {"python3", LX_TB_PANEL_PEER, "127.0.0.1:" + std::to_string(lx::demo::kDemoPanelReceivePort),
         std::to_string(panelId), std::to_string(type), file},
        &error, output);
    EXPECT_TRUE(panel) << error;
    return panel;
  }

  static void WaitForText(const std::string& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (lx::run::testing::ReadWholeFile(file).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
};

TEST_F(TBPanelController, ScriptedTB16AndTB32TakeLockRunASalvoAndSeeTheirLampsAndOthersChanges) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  // TB16: SRC01-08 on buttons 0-7, DST01-08 on 8-15 (DST01 current), levels on 16-18, then
  // destination lock 19, panel lock 20 and the DEMO salvo 21.
  const std::string tb16Output = m_dir + "/tb16.out";
  auto tb16 = StartPanel(lx::demo::kDemoTB16Panel, kTB16Type,
                         "lamps 8=22 16=21 17=22 18=21 19=11 20=11 21=11\n"
                         "press 2\nlamps 2=22\n"
                         "mark other\nlamps 4=22 2=12\n"
                         "mark panel-lock\npress 20\nlamps 20=25\npress 9\nquiet 500\npress 20\nlamps 20=11 8=22\n"
                         "mark salvo\npress 21\nlamps 0=22 8=25\n"
                         "mark release\npress 19\nlamps 8=22\n"
                         "mark foreign-lock\npress 9\nlamps 9=25 1=22\npress 3\nquiet 1500\nlamps 9=25 1=22 3=12\n",
                         tb16Output);
  // TB32: SRC01-16 on buttons 0-15, DST01-16 on 16-31 (DST09 current), levels on 32-34.
  const std::string tb32Output = m_dir + "/tb32.out";
  auto tb32 = StartPanel(lx::demo::kDemoTB32Panel, kTB32Type,
                         "lamps 24=22 32=22 33=22 34=21 35=11\n"
                         "mark breakaway\npress 32\nlamps 32=22 33=12 34=11\n"
                         "press 6\nlamps 6=22 33=22 34=21\nmark end\n",
                         tb32Output);
  ASSERT_TRUE(tb16 && tb32);

  // Someone else's take on DST01's video reaches the TB16's lamps.
  WaitForText(tb16Output, "mark other");
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst01, 3));
  std::vector<LxStatus> statuses;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeOnVideo(kDst01, 5, &statuses));
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

  // Another user locks DST02's video: the TB16 shows the lock, and its take there is refused.
  WaitForText(tb16Output, "mark foreign-lock");
  ComPtr<ILxDevControl2Itf> distributor;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ConnectDistributor(&distributor));
  LxStatus overall = sLxFailed;
  ASSERT_EQ(distributor->SetLockProtect(kAdmin, {LxLPRSetData{kDst02, lx::run::testing::kVideo, lprLxLock, ddLxDestination}},
                                        &statuses, &overall),
            S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

  const std::optional<int> tb16Code = tb16->WaitFor(std::chrono::seconds(120));
  const std::optional<int> tb32Code = tb32->WaitFor(std::chrono::seconds(120));
  const std::string tb16Text = lx::run::testing::ReadWholeFile(tb16Output);
  const std::string tb32Text = lx::run::testing::ReadWholeFile(tb32Output);
  SCOPED_TRACE("TB16:\n" + tb16Text + "TB32:\n" + tb32Text);
  ASSERT_EQ(tb16Code, 0);
  ASSERT_EQ(tb32Code, 0);
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst09, 7));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst01, 1));  // the salvo's take
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst02, 2));  // the salvo's, not the refused one

  auto tb16Sections = Sections(tb16Text);
  auto tb32Sections = Sections(tb32Text);
  struct Golden {
    std::string lamps;
    std::vector<std::uint8_t> expected;
  };
  std::vector<std::uint8_t> tb16Lamps(38, 0);
  for (int n = 0; n < 16; ++n) tb16Lamps[static_cast<std::size_t>(n)] = 0x12;
  tb16Lamps[2] = 0x22;  // SRC03, taken
  tb16Lamps[8] = 0x22;  // DST01, current
  for (int n : {16, 17, 18, 19, 20, 21}) tb16Lamps[static_cast<std::size_t>(n)] = 0x11;
  tb16Lamps[16] = 0x21, tb16Lamps[17] = 0x22, tb16Lamps[18] = 0x21;
  std::vector<std::uint8_t> tb32Lamps(76, 0);
  for (int n = 0; n < 32; ++n) tb32Lamps[static_cast<std::size_t>(n)] = 0x12;
  tb32Lamps[16] = 0x11;  // the one dimmer destination among them
  tb32Lamps[6] = 0x22;   // SRC07, taken on the video level
  tb32Lamps[24] = 0x22;  // DST09, current
  tb32Lamps[32] = 0x22, tb32Lamps[33] = 0x22, tb32Lamps[34] = 0x21;
  for (int n : {35, 36, 37}) tb32Lamps[static_cast<std::size_t>(n)] = 0x11;
  for (const Golden& golden : {Golden{LastLamps(tb16Sections["start"]), tb16Lamps},
                               Golden{LastLamps(tb32Sections["breakaway"]), tb32Lamps}}) {
    EXPECT_EQ(golden.lamps, LampMessage(golden.expected));
  }
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
