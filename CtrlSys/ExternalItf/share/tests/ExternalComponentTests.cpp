// The end of an external interface's program: the tear-downs that shut-downs started run on
// threads of their own, which hold their objects; the program's end waits for them, so none stops
// its engine or frees its object after main.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ExternalComponent.h"

namespace {

struct EndSeen {
  std::atomic<bool> engineStopped{false};
  std::atomic<bool> objectGone{false};
};

// An engine slow to stop, as one waiting for its line or its peers.
class SlowToStopEngine final : public CGenericExternalProtocol {
 public:
  explicit SlowToStopEngine(std::shared_ptr<EndSeen> seen) : m_seen(std::move(seen)) {}
  void SetRouterInterface(CLxRouterInterface*) override {}
  void OnRouterPortNotify(const std::vector<LxRtrNotifyData3>&) override {}
  bool Initialize(const std::string&) override { return true; }
  bool Stop() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_seen->engineStopped = true;
    return true;
  }

 private:
  std::shared_ptr<EndSeen> m_seen;
};

class EndingComponent final : public CLxExternalComponent {
 public:
  explicit EndingComponent(std::shared_ptr<EndSeen> seen) : CLxExternalComponent("LxTestExternal"), m_seen(seen) {
    m_engine = std::make_unique<SlowToStopEngine>(std::move(seen));
  }
  ~EndingComponent() override { m_seen->objectGone = true; }
  HRESULT Initialize(IUnknown*, std::int32_t, LxStatus* peStatus) override {
    if (peStatus != nullptr) *peStatus = sLxFeatureNotSupported;
    return S_OK;
  }

 private:
  std::shared_ptr<EndSeen> m_seen;
};

TEST(ExternalComponentEnd, TheProgramsEndWaitsForEveryTearDownAndTheObjectsItLetsGoOf) {
  std::vector<std::shared_ptr<EndSeen>> seen;
  for (int i = 0; i < 2; ++i) {
    seen.push_back(std::make_shared<EndSeen>());
    ComPtr<EndingComponent> component = MakeComObject<EndingComponent>(seen.back());
    EXPECT_EQ(component->Shutdown(), S_OK);
    EXPECT_EQ(component->Shutdown(), S_OK);  // one tear-down however often it is asked for
  }  // the clients let go at once: the tear-downs hold the last references

  CLxExternalComponent::JoinTearDowns();
  for (const auto& s : seen) {
    EXPECT_TRUE(s->engineStopped);
    EXPECT_TRUE(s->objectGone);
  }
}

}  // namespace
