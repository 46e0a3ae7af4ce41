/*
 * Runs a plug-in inside a real CRtrServer on a freshly built SQLite demo site. The constructor
 * registers the plug-ins and writes protocol and setup parameters to the database, which has to
 * happen before StartAndWaitOnline builds the routers from it. From then on takes go through the
 * server's operations, while the recording sink collects the changes that WaitForCrosspoint looks
 * for. The take and wait methods use pointers that StartAndWaitOnline fills in, so they need it to
 * have succeeded first.
 */
#include "DemoSiteRouterServer.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Model/Rtr.h"
#include "Model/RtrControllerState.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Model/testutils/RecordingPortSink.h"
#include "PluginTestSupport.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "Utilities/Core/testutils/WaitUntil.h"

namespace lx::rtrprotocol::testing {
namespace {

constexpr auto kWait = std::chrono::seconds(15);
constexpr std::int32_t kUser = 2;

}  // namespace

// Members go in reverse order, so the server is destroyed while the controller state and the site
// it works with still exist. `routers` and `router` are plain pointers into what the server owns.
struct DemoSiteRouterServer::State {
  std::unique_ptr<lx::demo::testing::TestSite> site;
  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  CRtrServerRouters* routers = nullptr;
  CRtr* router = nullptr;
  ComPtr<rtr_testing::RecordingPortSink> sink = MakeComObject<rtr_testing::RecordingPortSink>();
  bool started = false;
};

DemoSiteRouterServer::DemoSiteRouterServer(const char* virtualPluginPath, const char* pluginPath, std::int32_t protocol,
                                           const std::string& setupParams)
    : m_state(std::make_unique<State>()) {
  std::string error;
  m_state->site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error);
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  // RegisterPlugin answers an empty string on success, so text here means failure and becomes the
  // exception's message.
  for (const char* path : {virtualPluginPath, pluginPath})
    if (const std::string failed = RegisterPlugin(path); !failed.empty()) throw std::runtime_error(failed);
  auto owner = m_state->site->OpenOwner();
  if (FAILED(owner->Execute("UPDATE RouterControl SET RouterControl_Protocol=? WHERE RouterControl_Router=2",
                            {Variant(protocol)}, &error)))
    throw std::runtime_error(error);
  SetControlPointSetup(setupParams);
}

void DemoSiteRouterServer::SetControlPointSetup(const std::string& setupParams) {
  std::string error;
  if (FAILED(m_state->site->OpenOwner()->Execute(
          "UPDATE ControlPoint SET ControlPoint_SetupParams=? WHERE ControlPoint_ID=2", {Variant(setupParams)}, &error)))
    throw std::runtime_error(error);
}

DemoSiteRouterServer::~DemoSiteRouterServer() {
  if (m_state->started) m_state->server.Cleanup();
}

bool DemoSiteRouterServer::StartAndWaitOnline(std::int32_t output) {
  auto startup = std::make_unique<CRtrServerRouters>(&m_state->controller);
  // The pointer is taken before the move: SetStartup receives the ownership and leaves `startup`
  // null.
  m_state->routers = startup.get();
  m_state->server.SetStartup(std::move(startup));
  if (m_state->server.Initialize(nullptr) != sLxSuccess) return false;
  // Set as soon as Initialize succeeds, so that a failure in the steps below still gets its
  // Cleanup from the destructor.
  m_state->started = true;
  m_state->router = m_state->routers->FindRouter(kRouter);
  // The sink subscribes before the wait for online, so it is already listening while the router
  // comes up.
  if (m_state->router == nullptr ||
      m_state->server.Notify().RtrPortRegisterNotify(m_state->sink.Get(), {{kLevel1Id, output, rncLxOutputXPT}}) !=
          sLxSuccess)
    return false;
  return lx::testing::WaitUntil([&] { return m_state->router->State().IsActive() && m_state->router->State().IsOnline(); }, kWait);
}

// Translates port numbers into the devices wired to them, since TakeByMode works on devices. A
// missing level, or a port without a device, answers sLxInvalidArgument before any take is made.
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
  // The sink also receives changes with other inputs; only the one with this criterion, output and
  // input together ends the wait.
  return m_state->sink->WaitForChange(
      [&](const LxRtrNotifyData3& c) { return c.eCriteria == rncLxOutputXPT && c.lOutput == output && c.lInput == input; },
      kWait);
}

bool DemoSiteRouterServer::WaitOffline() {
  // A router that only falls silent is given up after its protocol's own checks.
  return lx::testing::WaitUntil([&] { return !m_state->router->State().IsOnline(); }, std::chrono::seconds(30));
}

}  // namespace lx::rtrprotocol::testing
