// The component answers of server components side by side: sub-components, peer and standby
// are the shared default unless the component really has them. (The database server's answers
// are pinned with its process.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExternalComponent.h"
#include "MasterImpl.h"
#include "Server/LxDistributorCO/LxDistributorItf.h"
#include "Server/LxRtrServerCO/Objects/LxRtrImpl.h"
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"
#include "Server/Panels/PnlSrvr/LxPanelServer.h"
#include "Server/Panels/TallyExpander/TallyExpanderPanel.h"

namespace {

// The shared part of the external interfaces, with the one method each interface brings itself.
class TestExternalComponent final : public CLxExternalComponent {
 public:
  TestExternalComponent() : CLxExternalComponent("LxTestExternal") {}
  HRESULT Initialize(IUnknown*, std::int32_t, LxStatus* peStatus) override {
    if (peStatus != nullptr) *peStatus = sLxFeatureNotSupported;
    return S_OK;
  }
};

struct Answer {
  HRESULT hr;
  LxStatus status;
};

struct ComponentCase {
  const char* name;
  std::function<ComPtr<ILxComponent3Itf>()> make;
  Answer components;
  Answer peer;
  Answer standby;
  LxComponentRoleInConfig configuredRole;
  LxComponentRunTimeRole runTimeRole;
};

template <class T, class... Args>
ComPtr<ILxComponent3Itf> Make(Args... args) {
  ComPtr<ILxComponent3Itf> component;
  MakeComObject<T>(args...)->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid());
  return component;
}

// An expander whose configuration cannot be read: it never connects, its component answers stay.
ComPtr<ILxComponent3Itf> MakeUnconfiguredTallyExpander() {
  using lx::panel::CLxTallyExpanderPanel;
  lx::panel::TallyExpanderRecord record;
  record.configPath = "/nonexistent/tally.cfg";
  return Make<CLxTallyExpanderPanel>(record, static_cast<ILxLocalDB6Itf*>(nullptr));
}

constexpr Answer kNotImplemented{E_NOTIMPL, sLxFeatureNotSupported};
constexpr Answer kNotSupported{S_OK, sLxFeatureNotSupported};
constexpr Answer kNotInitialized{S_OK, sLxNotInitialized};
constexpr Answer kDone{S_OK, sLxSuccess};

class ComponentAnswers : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentAnswers, SubComponentsPeerStandbyAndRolesAreTheComponentsOwnOrTheDefault) {
  const ComponentCase& c = GetParam();
  ComPtr<ILxComponent3Itf> component = c.make();
  ASSERT_TRUE(component);

  std::int32_t count = 5;
  std::vector<ComPtr<ILxComponent3Itf>> parts(2);
  LxStatus status = sLxSuccess;
  EXPECT_EQ(component->GetComponentPtrs(&count, &parts, &status), c.components.hr);
  EXPECT_EQ(status, c.components.status);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(parts.empty()) << "what the caller left is cleared";

  ILxComponent3Itf* peer = component.Get();
  status = sLxSuccess;
  EXPECT_EQ(component->GetPeerComponent(&peer, &status), c.peer.hr);
  EXPECT_EQ(status, c.peer.status);
  EXPECT_EQ(peer, nullptr);

  status = sLxSuccess;
  EXPECT_EQ(component->GoStandby(&status), c.standby.hr);
  EXPECT_EQ(status, c.standby.status);
  EXPECT_EQ(component->GoStandby(nullptr), E_POINTER);

  LxComponentData data{};
  ASSERT_EQ(component->GetComponentData(&data, &status), S_OK);
  EXPECT_EQ(data.eConfiguredRole, c.configuredRole);
  EXPECT_EQ(data.eRunTimeRole, c.runTimeRole);
}

// Answers before any initialisation: the master, the router server and its routers' facade
// list their sub-components only once they run (82 before); the master, the panel server and
// the tally expander really go on stand-by.
INSTANTIATE_TEST_SUITE_P(
    ServerComponents, ComponentAnswers,
    ::testing::Values(
        ComponentCase{"ExternalInterface", Make<TestExternalComponent>, kNotImplemented, kNotImplemented,
                      kNotSupported, crcLxNotApplicable, rtrLxNotApplicable},
        ComponentCase{"Master", Make<lx::master::CLxMasterImpl>, kNotInitialized, kNotImplemented,
                      kDone, crcLxSecondary, rtrLxStandby},
        ComponentCase{"RouterServer", Make<CLxRtrServerImpl>, kNotInitialized, kNotImplemented, kNotSupported,
                      crcLxNotApplicable, rtrLxNotApplicable},
        ComponentCase{"Routers", Make<CLxRtrImpl>, kNotInitialized, kNotImplemented, kNotInitialized,
                      crcLxNotApplicable, rtrLxNotApplicable},
        ComponentCase{"Distributor", Make<CLxDistributorItf>, kNotImplemented, kNotImplemented, kNotSupported,
                      crcLxNotApplicable, rtrLxNotApplicable},
        ComponentCase{"PanelServer", Make<CLxPanelServer>, kNotImplemented, kNotImplemented, kDone,
                      crcLxNotApplicable, rtrLxStandby},
        ComponentCase{"TallyExpander", MakeUnconfiguredTallyExpander, kNotImplemented, kNotImplemented, kDone,
                      crcLxPrimary, rtrLxStandby}),
    [](const ::testing::TestParamInfo<ComponentCase>& info) { return std::string(info.param.name); });

}  // namespace
