// The service as its program runs it (LxNPExternal) on the demo site: one that cannot listen on
// its port, because another program holds it, ends as failed, so that what supervises it (the
// unit's Restart=on-failure) starts it again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/NativeProtocol/NpService.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"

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

}  // namespace
