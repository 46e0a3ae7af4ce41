// The service as its program runs it (LxNPExternal) on the demo site: one that cannot listen on
// its port, because another program holds it, ends as failed, so that what supervises it (the
// unit's Restart=on-failure) starts it again; one with no application stays up, idle, and ends
// cleanly once asked to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/NativeProtocol/NpService.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/Core/SystemPath.h"

namespace {

using namespace std::chrono_literals;

TEST(NativeProtocolService, EndsAsFailedWhenItsPortIsTaken) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey)
                .WriteDword(lx::np::kPortSetting, ntohs(address.sin_port)),
            ERROR_SUCCESS);

  const std::string output = site->InstallRoot() + "/np.out";
  std::string error;
  auto service = lx::ChildProcess::Start(LX_NP_PROGRAM, {}, &error, output);
  ASSERT_TRUE(service) << error;
  std::optional<int> code = service->WaitFor(60s);
  if (!code) code = service->Stop(SIGKILL);
  ::close(holder);
  EXPECT_NE(*code, 0);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(NativeProtocolService, WithoutApplicationsStaysUpIdleUntilStopped) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::string error;
  const auto control = site->OpenOwner();
  ASSERT_TRUE(control);
  ASSERT_EQ(control->Execute("DELETE FROM App WHERE App_Name = 'QVX_NP' OR App_Type = 8", {}, &error), S_OK) << error;

  const std::string log = GetSystemPath(kLxPathLogs, false) + "LxExternalNP.log";
  auto service = lx::ChildProcess::Start(LX_NP_PROGRAM, {}, &error, site->InstallRoot() + "/np.out");
  ASSERT_TRUE(service) << error;
  const auto started = std::chrono::steady_clock::now();
  while (ReadWholeFile(log).find("Native Protocol service idle") == std::string::npos) {
    ASSERT_FALSE(service->WaitFor(50ms)) << "ended before it was idle:\n" << ReadWholeFile(log);
    ASSERT_LT(std::chrono::steady_clock::now() - started, 30s) << "never idle:\n" << ReadWholeFile(log);
  }
  // Idle is a lasting state, not the way out: a service that ended here would be started again.
  EXPECT_FALSE(service->WaitFor(1500ms)) << ReadWholeFile(log);
  const auto stopAsked = std::chrono::steady_clock::now();
  EXPECT_EQ(service->Stop(SIGTERM, 10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 2s);
  EXPECT_NE(ReadWholeFile(log).find("Service Shutdown Complete"), std::string::npos) << ReadWholeFile(log);
}

}  // namespace
