// The hybrid service between the real router server and a scripted frame: the demo site's
// Ethernet router is made a hybrid router (its control point names the service's link port), the
// router server reaches the service through its LXEP plug-in, and the service carries the take
// out on the frame and reports the crosspoint back to the router server's subscriber.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DemoSiteRouterServer.h"
#include "Platform/Paths/InstallPaths.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"
#include "Server/Hybrid/Service/HybridRouterObject.h"

namespace lx::hybrid::test {
namespace {

class ActiveController : public IControllerRole {
 public:
  bool ThisControllerActive() override { return true; }
  bool QueryPartner(const std::string&, bool& partnerActive) override { return partnerActive = false; }
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForText(const std::filesystem::path& path, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (ReadFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(HybridInRouterServer, ATakeOnTheHybridRouterIsMadeOnTheFrameAndReportedBack) {
  lx::rtrprotocol::testing::DemoSiteRouterServer server(LX_VIRTUAL_PLUGIN, LX_LXEP_PLUGIN, 7, "E,127.0.0.1");
  // The site's install root holds the frame's card and port files, as C:\quorvex does.
  const std::filesystem::path folder = std::filesystem::path(lx::InstallRoot()) / "drives/c/quorvex";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "HybridCards_0.cfg") << kSmallFrameCards;
  std::ofstream(folder / "HybridPorts_0.cfg") << "OUT 3 2 5\nIN 5 2 3\n";
  const std::filesystem::path takeLog = std::filesystem::path(::testing::TempDir()) /
                                        ("hybrid-in-server-takes-" + std::to_string(::getpid()));
  std::filesystem::remove(takeLog);
  FrameSimProcess frame({"--take-log", takeLog.string(), "--xpt", "1:19=10"});

  ActiveController role;
  // The demo router's levels 1 and 2 (PhysLevel_ID 2 and 3) are the frame's video and audio.
  HybridRouterObject hybrid(HybridRouterDescriptor{"0", "127.0.0.1", 1, {{2, 1}, {3, 2}}, frame.Port()}, role,
                            [](int, const std::string&) {});
  hybrid.Start();
  ASSERT_TRUE(hybrid.IsHealthy());
  server.SetControlPointSetup("E,127.0.0.1,HR:" + std::to_string(hybrid.LinkPort()));

  const bool online = server.StartAndWaitOnline(19);
  if (!online) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(lx::UserLocalRoot()))
      if (entry.is_regular_file()) std::fprintf(stderr, "== %s\n%s\n", entry.path().c_str(), ReadFile(entry.path()).c_str());
  }
  ASSERT_TRUE(online) << "the router server reaches the frame through the service";
  EXPECT_TRUE(server.WaitForCrosspoint(19, 10)) << "the frame's crosspoint, read at start";
  EXPECT_EQ(server.TakeByDevice(11, 19), sLxSuccess);
  EXPECT_TRUE(WaitForText(takeLog, "11, 19")) << ReadFile(takeLog);
  EXPECT_TRUE(server.WaitForCrosspoint(19, 11)) << "the take, reported back to the subscriber";
  EXPECT_EQ(hybrid.Core().state.model.DestPort(19)->videoSource, 11u);
  std::filesystem::remove(takeLog);
}

}  // namespace
}  // namespace lx::hybrid::test
