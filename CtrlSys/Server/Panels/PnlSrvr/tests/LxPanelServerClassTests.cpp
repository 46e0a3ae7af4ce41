// The class LxPanelServer as the master and management tools call it, on the demo site, with
// the panel ports moved to free ones through the settings.
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "LxPanelServer.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "testutils/FreePort.h"

namespace {

using lx::panel::testing::FreePort;

TEST(LxPanelServerClass, InitialisesOnceAndCountsOnlyWhatItLists) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  const auto key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  key.WriteDword("PanelReceivePort", FreePort(SOCK_DGRAM));
  key.WriteDword("PanelSendPort", FreePort(SOCK_DGRAM));
  key.WriteDword("PanelServerPort", FreePort(SOCK_STREAM));

  ComPtr<CLxPanelServer> first = MakeComObject<CLxPanelServer>();
  ComPtr<CLxPanelServer> second = MakeComObject<CLxPanelServer>();
  std::int32_t appId = -1;
  std::string host;
  std::int32_t count = 3;
  std::vector<LxPanelData3> panels;
  EXPECT_EQ(first->GetPanelData(&appId, &host, &count, &panels), E_POINTER);  // not initialised

  ComPtr<CLxLocalDB> data = MakeComObject<CLxLocalDB>();  // answers no ILxData: the log keeps its mode
  LxStatus status = sLxFailed;
  EXPECT_EQ(first->Initialize(nullptr, 0, &status), E_POINTER);
  ASSERT_EQ(first->Initialize(data.Get(), 0, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(second->Initialize(data.Get(), 0, &status), S_OK);
  EXPECT_EQ(status, sLxUnknownSWError);  // one panel server per process

  EXPECT_EQ(second->GetPanelData(&appId, &host, &count, &panels), S_OK);
  EXPECT_EQ(count, 0);  // the panels listed, not added to what the caller passed
  EXPECT_TRUE(panels.empty());
  EXPECT_EQ(appId, 0);
  EXPECT_FALSE(host.empty());

  LxComponentData component{};
  ASSERT_EQ(first->GetComponentData(&component, &status), S_OK);
  EXPECT_EQ(component.eHealthState, chsLxOK);
  EXPECT_EQ(first->RegisterForPanelChanges(nullptr), E_NOTIMPL);
  EXPECT_EQ(first->GoStandby(nullptr), E_POINTER);
  std::int32_t comPort = -1;
  std::int32_t address = -1;
  EXPECT_EQ(first->GetServerCOMParams(&comPort, &address), S_OK);
  EXPECT_EQ(comPort, 0);
  EXPECT_EQ(address, 0);

  lx::panel::ThePanelServer().End();
}

}  // namespace
