// The program's switches and what its registrations leave in the registry.
#include <gtest/gtest.h>

#include "Interfaces/LXAGENTLib.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/LxAgent/ServiceModule.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using lx::agent::FindSwitch;
using lx::agent::Switch;

TEST(AgentSwitches, TheFirstTokenThatNamesASwitchDecides) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<Switch> expected;
  } cases[] = {
      {{"-service"}, Switch::kService},
      {{"/SERVICE"}, Switch::kService},
      {{"-Service more text"}, Switch::kService},
      {{"-Services"}, std::nullopt},
      {{"/RegServer", "-Service"}, Switch::kRegServer},
      {{"-unknown", "/UnregServer"}, Switch::kUnregServer},
      {{"x-regserver"}, Switch::kRegServer},
      {{"plain", "words"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSwitch(c.arguments), c.expected) << (c.arguments.empty() ? "" : c.arguments.front());
  }
}

TEST(AgentSwitches, ServiceRegistrationIsUndoneByRegServerAndUnregServer) {
  lx::testing::TempInstallRoots roots;
  const std::string appId = "AppID\\" + GuidToString(kLxAgentImplClass.appId);
  ASSERT_EQ(lx::agent::ApplySwitch(Switch::kService, "/opt/quorvex/ardo/bin/LxAgent"), 0);
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId).ReadString("LocalService"), "LxAgent");
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId).ReadString("ServiceParameters"), "-Service");
  EXPECT_TRUE(lx::agent::RunsAsService());

  ASSERT_EQ(lx::agent::ApplySwitch(Switch::kRegServer, "/opt/quorvex/ardo/bin/LxAgent"), 0);
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId).ReadString("LocalService"));
  EXPECT_FALSE(lx::agent::RunsAsService());
  EXPECT_TRUE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(CLSID_ProcessNotifySourceImpl) +
                                                           "\\LocalServer32"));

  ASSERT_EQ(lx::agent::ApplySwitch(Switch::kUnregServer, "/opt/quorvex/ardo/bin/LxAgent"), 0);
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId));
}

}  // namespace
