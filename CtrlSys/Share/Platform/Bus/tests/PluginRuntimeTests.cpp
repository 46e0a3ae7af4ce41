// One bus runtime per process: a plug-in loaded into a program uses the program's connection,
// object table and reference counts, so the objects it hands out name the program's bus name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "BusProcessFixture.h"
#include "Platform/Bus/RuntimeState.h"

namespace {

using lx::bus::testing::BusProcess;

TEST_F(BusProcess, APlugInSharesItsHostsRuntime) {
  void* plugin = ::dlopen(LX_BUS_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << ::dlerror();
  auto runtimeOf = reinterpret_cast<void* (*)()>(::dlsym(plugin, "LxBusTestPluginRuntime"));
  auto handOut = reinterpret_cast<bool (*)(const char*, std::string*)>(::dlsym(plugin, "LxBusTestPluginHandOut"));
  ASSERT_TRUE(runtimeOf && handOut);

  auto host = lx::bus::Runtime::Get();
  EXPECT_EQ(runtimeOf(), host.get());
  ComPtr<ILxBusTestItf> server = Create();
  ASSERT_TRUE(server);
  ComPtr<lx::bus::ProxyManager> manager;
  ASSERT_EQ(server->QueryInterface(lx::bus::kProxyManagerIid, manager.PutVoid()), S_OK);
  std::string owner;
  ASSERT_TRUE(handOut(manager->Owner().c_str(), &owner));
  EXPECT_EQ(owner, host->UniqueName());
}

}  // namespace
