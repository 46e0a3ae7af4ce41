#include "DemoSiteRouterServer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Model/Rtr.h"
#include "Model/RtrControllerState.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "PluginTestSupport.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

namespace lx::rtrprotocol::testing {
namespace {

constexpr auto kWait = std::chrono::seconds(15);
constexpr std::int32_t kUser = 2;

class PortSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  bool WaitFor(std::int32_t output, std::int32_t input) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, kWait, [&] {
      for (const auto& c : m_changes)
        if (c.eCriteria == rncLxOutputXPT && c.lOutput == output && c.lInput == input) return true;
      return false;
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxRtrNotifyData3> m_changes;
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return condition();
}

}  // namespace

struct DemoSiteRouterServer::State {
  std::unique_ptr<lx::demo::testing::TestSite> site;
  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  CRtrServerRouters* routers = nullptr;
  CRtr* router = nullptr;
  ComPtr<PortSink> sink = MakeComObject<PortSink>();
  bool started = false;
};

DemoSiteRouterServer::DemoSiteRouterServer(const char* virtualPluginPath, const char* pluginPath, std::int32_t protocol,
                                           const std::string& setupParams)
    : m_state(std::make_unique<State>()) {
  std::string error;
  m_state->site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error);
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  for (const char* path : {virtualPluginPath, pluginPath})
    if (const std::string failed = RegisterPlugin(path); !failed.empty()) throw std::runtime_error(failed);
  auto owner = m_state->site->OpenOwner();
  if (FAILED(owner->Execute("UPDATE ControlPoint SET ControlPoint_SetupParams=? WHERE ControlPoint_ID=2",
                            {Variant(setupParams)}, &error)) ||
      FAILED(owner->Execute("UPDATE RouterControl SET RouterControl_Protocol=? WHERE RouterControl_Router=2",
                            {Variant(protocol)}, &error)))
    throw std::runtime_error(error);
}

DemoSiteRouterServer::~DemoSiteRouterServer() {
  if (m_state->started) m_state->server.Cleanup();
}

bool DemoSiteRouterServer::StartAndWaitOnline(std::int32_t output) {
  auto startup = std::make_unique<CRtrServerRouters>(&m_state->controller);
  m_state->routers = startup.get();
  m_state->server.SetStartup(std::move(startup));
  if (m_state->server.Initialize(nullptr) != sLxSuccess) return false;
  m_state->started = true;
  m_state->router = m_state->routers->FindRouter(kRouter);
  if (m_state->router == nullptr ||
      m_state->server.Notify().RtrPortRegisterNotify(m_state->sink.Get(), {{kLevel1Id, output, rncLxOutputXPT}}) !=
          sLxSuccess)
    return false;
  return WaitUntil([&] { return m_state->router->State().IsActive() && m_state->router->State().IsOnline(); });
}

LxStatus DemoSiteRouterServer::TakeByDevice(std::int32_t input, std::int32_t output) {
  CRtrPhysLvl* level = m_state->routers->FindLevel(kLevel1Id);
  LxDevIDAndVLID source{};
  std::int32_t dst = 0, dstVlid = 0;
  if (level == nullptr || !level->GetInputPort(input)->GetDevice(source) ||
      !level->GetOutputPort(output)->GetDevice(dst, dstVlid))
    return sLxInvalidArgument;
  std::vector<LxStatus> statuses;
  return m_state->server.Operations().TakeByMode(
      kUser, dst, {{kRouter, {dstVlid, source.lDevID, source.lVLID, tmLxAutomatic, {}}}}, &statuses);
}

bool DemoSiteRouterServer::WaitForCrosspoint(std::int32_t output, std::int32_t input) {
  return m_state->sink->WaitFor(output, input);
}

bool DemoSiteRouterServer::WaitOffline() {
  // A router that only falls silent is given up after its protocol's own checks.
  return WaitUntil([&] { return !m_state->router->State().IsOnline(); }, std::chrono::seconds(30));
}

}  // namespace lx::rtrprotocol::testing
