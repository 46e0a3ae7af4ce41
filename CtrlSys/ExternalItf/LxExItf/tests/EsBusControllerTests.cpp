// The ES-Bus interface on the demo controller as the run command brings it up (root only: a
// network namespace of the test's own), driven by a scripted ES-Bus master in a process of its
// own on a socat pseudo-terminal pair: a connect becomes a take through the distributor and the
// router server, and its change comes back as an update frame; the ports' device names; a lock
// and its release; the line's acknowledgements and refusals; a change made by someone else, told to a master that
// never acknowledges, is written three times.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorRestart.h"
#include "DistributorTakes.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& mark) {
  std::vector<std::string> out;
  auto at = std::find(lines.begin(), lines.end(), "mark " + mark);
  if (at == lines.end()) return out;
  for (++at; at < lines.end() && at->rfind("mark ", 0) != 0; ++at) out.push_back(*at);
  return out;
}

class EsBusController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    std::string error;
    m_socat = lx::ChildProcess::Start(
        "/usr/bin/socat", {"pty,raw,echo=0,link=" + m_dir + "/interface", "pty,raw,echo=0,link=" + m_dir + "/master"},
        &error);
    ASSERT_TRUE(m_socat) << error;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(std::filesystem::exists(m_dir + "/interface") && std::filesystem::exists(m_dir + "/master")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(m_dir + "/master"));
    // The site's registry: the interface's COM port is this pseudo-terminal.
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(lx::demo::kDemoEsBusComPort), m_dir + "/interface"),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RunCommandFixture::TearDown();
    if (m_socat) m_socat->Stop(SIGTERM);
  }

  std::vector<std::string> MasterLines() const {
    std::istringstream text(lx::run::testing::ReadWholeFile(m_dir + "/master.out"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  std::unique_ptr<lx::ChildProcess> m_socat;
};

TEST_F(EsBusController, AConnectIsTakenThroughTheDistributorAndItsChangeIsToldAsAnUpdate) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  // Matrix 1 is the virtual router; its level 1 is the video level (the Ethernet router's level 1
  // is matrix 2). Destination 4 is subscribed, then source 7 is connected to it.
  std::ofstream(m_dir + "/master.script") << "listen 500\n"
                                             "mark subscribe\nsend 604101\nsend 604201\nsend 60440004\nsend 3f0747\n"
                                             "until 2301470101 5000\n"
                                             "mark connect\nsend 42010100070004\nuntil 230147010100040001 8000\n"
                                             "mark names\nsend 224f\nsend 60430007\nsend 224e\nlisten 1000\n"
                                             "mark lock\nsend 440101ffff0004\nlisten 500\nsend 2251\nlisten 800\n"
                                             "send 450101ffff0004\nlisten 500\nsend 2251\nlisten 800\n"
                                             "mark line\nraw 02024001bc\nsend 4001\nlisten 800\n"
                                             "mark deaf\ndeaf 4000\n";
  std::string error;
  auto master =
      lx::ChildProcess::Start("/usr/bin/env", {"python3", LX_ESBUS_MASTER, m_dir + "/master", m_dir + "/master.script"},
                              &error, m_dir + "/master.out");
  ASSERT_TRUE(master) << error;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (lx::run::testing::ReadWholeFile(m_dir + "/master.out").find("mark deaf") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  lx::run::testing::ExpectVideoSource(36, 7);
  // Someone else routes source 9 to destination 4 (device 36) while the master does not answer.
  std::vector<LxStatus> statuses;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeOnVideo(36, 9, &statuses));
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  ASSERT_EQ(master->WaitFor(60s), 0);

  const std::vector<std::string> lines = MasterLines();
  std::ostringstream all;
  for (const auto& line : lines) all << line << "\n";
  SCOPED_TRACE(all.str());
  const auto subscribe = Section(lines, "subscribe");
  EXPECT_EQ(std::count(subscribe.begin(), subscribe.end(), "ack"), 4);
  const auto connect = Section(lines, "connect");
  EXPECT_NE(std::find(connect.begin(), connect.end(), "frame 230147010100040001000702"), connect.end());
  // The devices' names on the ports, from the database.
  const auto names = Section(lines, "names");
  EXPECT_NE(std::find(names.begin(), names.end(), "frame 23014f010100040005445354303402"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "frame 23014e010100070005535243303702"), names.end());
  // Destination 4 locked (with its source) and released again.
  const auto lock = Section(lines, "lock");
  const auto locked = std::find(lock.begin(), lock.end(), "frame 230151010100040001000702");
  EXPECT_NE(locked, lock.end());
  EXPECT_NE(std::find(locked, lock.end(), "frame 23015101010004000002"), lock.end());
  const auto line = Section(lines, "line");
  EXPECT_EQ(line.size() >= 2 ? std::vector<std::string>(line.begin(), line.begin() + 2) : line,
            (std::vector<std::string>{"nak", "ack"}));
  const auto deaf = Section(lines, "deaf");
  EXPECT_EQ(std::count(deaf.begin(), deaf.end(), "frame 230147010100040001000902"), 3);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// The master's subscriptions outlive a distributor killed and started again by the master: a take
// an operator client makes through the new distributor still comes to it as an update, over the
// router server's direct link to the interface; the master's next connect is taken through the
// new distributor, which the interface then reaches over a new link.
TEST_F(EsBusController, AMasterStillHearsOfTakesOnceTheDistributorWasKilledAndStartedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  std::ofstream(m_dir + "/master.script") << "listen 500\n"
                                             "mark subscribe\nsend 604101\nsend 604201\nsend 60440004\nsend 3f0747\n"
                                             "until 2301470101 5000\nmark restart\nuntil 230147010100040001000802 60000\n"
                                             "mark retake\nsend 42010100090004\nuntil 230147010100040001000902 20000\n";
  std::string error;
  auto master =
      lx::ChildProcess::Start("/usr/bin/env", {"python3", LX_ESBUS_MASTER, m_dir + "/master", m_dir + "/master.script"},
                              &error, m_dir + "/master.out");
  ASSERT_TRUE(master) << error;
  const auto subscribed = std::chrono::steady_clock::now() + 60s;
  while (lx::run::testing::ReadWholeFile(m_dir + "/master.out").find("mark restart") == std::string::npos &&
         std::chrono::steady_clock::now() < subscribed) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(lx::run::testing::ReadWholeFile(m_dir + "/master.out").find("mark restart"), std::string::npos);
  // Its registrations went over a link to the distributor.
  lx::testing::ExpectDirectlyLinked(m_site.binDir, "LxDistributorCO", "LxExItf");
  ASSERT_NO_FATAL_FAILURE(lx::testing::KillDistributorUntilItIsBack(m_site.binDir));
  // Destination 4 (device 36) from source 8.
  LxStatus status = sLxFailed;
  ASSERT_NO_FATAL_FAILURE(lx::testing::TakeOverClientProtocol(36, 8, &status));
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(master->WaitFor(90s), 0);
  const std::vector<std::string> lines = MasterLines();
  const auto restart = Section(lines, "restart");
  EXPECT_NE(std::find(restart.begin(), restart.end(), "frame 230147010100040001000802"), restart.end())
      << lx::run::testing::ReadWholeFile(m_dir + "/master.out");
  // The master's own connect then finds the distributor gone: the interface binds to the one that
  // came back, over a link of its own, and the take is made; its change comes over the link the
  // router server made to the interface's sink.
  const auto retake = Section(lines, "retake");
  EXPECT_NE(std::find(retake.begin(), retake.end(), "frame 230147010100040001000902"), retake.end())
      << lx::run::testing::ReadWholeFile(m_dir + "/master.out");
  lx::run::testing::ExpectVideoSource(36, 9);
  lx::testing::ExpectDirectlyLinked(m_site.binDir, "LxDistributorCO", "LxExItf");
  lx::testing::ExpectDirectlyLinked(m_site.binDir, "LxExItf", "LxRtrServerCO");
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
