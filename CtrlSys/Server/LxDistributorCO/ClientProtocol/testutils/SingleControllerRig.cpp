/*
 * Starts the servers one after another and stops at the first step that fails, returning its text.
 * The order carries the setup: the log directory is in the environment before the bus starts, the
 * bus root then houses the controller state and the site, and the programs are registered before
 * the first activation. The database object made first is handed to the router server and the
 * distributor by Initialize, at the start and again after a restart. Stop goes the other way and
 * also runs from the destructor.
 */
#include "SingleControllerRig.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/Bus/Bus.h"
#include "SingleControllerSystem.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/ClientProtocolProbe.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"

namespace lx::distributor::testing {

namespace fs = std::filesystem;

namespace {

void Shutdown(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (SUCCEEDED(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
}

}  // namespace

SingleControllerRig::~SingleControllerRig() { Stop(); }

// With *skip true the namespace could not be entered and nothing was started. With *skip false a
// text names the failed step, and what already runs stays up until Stop or the destructor.
std::string SingleControllerRig::Start(bool* skip) {
  std::string why;
  *skip = !lx::testing::EnterPrivateNetworkNamespace(why);
  if (*skip) return why;
  try {
    std::vector<std::string> arguments = DemoEthernetRouterLevels();
    if (m_ethernetOutputsLocked) arguments.insert(arguments.begin(), "--locked");
    m_ethernetRouter = std::make_unique<lx::testing::EmulatorProcess>(arguments, kDemoEthernetRouterPort);
  } catch (const std::exception& e) {
    return std::string("the router emulator did not start: ") + e.what();
  }
  // Set before the bus starts, so that the servers it starts keep their logs here too.
  std::string pattern = (fs::temp_directory_path() / "lxrig.XXXXXX").string();
  // mkdtemp writes the real name over the X's in place. m_userLocal is set only after it succeeds,
  // so Stop removes no directory that was not made here.
  if (::mkdtemp(pattern.data()) == nullptr) return "mkdtemp failed";
  m_userLocal = pattern;
  setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
  m_bus.SetUp();
  const fs::path root = m_bus.Root();
  m_ctrlState = std::make_unique<lx::testing::SingleControllerService>(root / "ctrlstate", m_programs.controllerState);
  if (!m_ctrlState->Started()) return "cannot start the controller-state service";
  m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &why, m_bus.Root());
  if (!m_site) return why;
  for (const char* plugin : m_programs.plugins) {
    if (!RegisterPlugin(plugin, &why)) return why;
  }
  for (const char* program : {m_programs.lxdb, m_programs.distributor, m_programs.routerServer}) {
    // The single quotes keep a path with spaces one shell word; any result but 0 ends the start.
    if (std::system(("'" + std::string(program) + "' /RegServer").c_str()) != 0) return std::string("cannot register ") + program;
  }
  // As the system master: the database server, then the router server and the distributor,
  // each initialised with the database server's object.
  if (CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()) != S_OK) {
    return "no database server";
  }
  if (CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                       m_rtrServer.PutVoid()) != S_OK) {
    return "no router server";
  }
  if (std::string error = Initialize(m_rtrServer.Get()); !error.empty()) return error;
  if (CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                       m_devControl.PutVoid()) != S_OK) {
    return "no distributor";
  }
  if (std::string error = Initialize(m_devControl.Get()); !error.empty()) return error;
  return WaitUntilRoutersActive();
}

std::string SingleControllerRig::WaitUntilRoutersActive() {
  // The virtual router is awaited first, so the Ethernet router's text implies that the controller
  // was already seen as active.
  if (!WaitUntilRouterActive(m_rtrServer.Get(), kVirtualRouter)) return "the router server never saw this controller as active";
  if (!WaitUntilRouterActive(m_rtrServer.Get(), kEthernetRouter)) return "the emulated Ethernet router never came up";
  return {};
}

namespace {

// The server itself is asked for its process id, so this works only while it still answers. An id
// of 0 must not reach kill, which would then signal the rig's own process group.
bool KillServerProcess(IUnknown* server) {
  ComPtr<ILxComponent3Itf> component;
  LxComponentData data{};
  LxStatus status = sLxUnknownSWError;
  if (!server || FAILED(server->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid())) ||
      FAILED(component->GetComponentData(&data, &status)) || data.lProcessID <= 0) {
    return false;
  }
  return ::kill(data.lProcessID, SIGKILL) == 0;
}

}  // namespace

bool SingleControllerRig::KillRouterServer() { return KillServerProcess(m_rtrServer.Get()); }

std::string SingleControllerRig::RestartDistributor() {
  if (!KillServerProcess(m_devControl.Get())) return "the distributor's process was not found";
  m_devControl = nullptr;
  // kill returns before the process is gone; the pause gives it time to end before activation is
  // asked for a new one.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                       m_devControl.PutVoid()) != S_OK) {
    return "no distributor";
  }
  return Initialize(m_devControl.Get());
}

// Kills nothing itself: it drops the old reference, and unlike RestartDistributor it also waits
// for both routers.
std::string SingleControllerRig::RestartRouterServer() {
  m_rtrServer = nullptr;
  if (CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                       m_rtrServer.PutVoid()) != S_OK) {
    return "no router server";
  }
  if (std::string error = Initialize(m_rtrServer.Get()); !error.empty()) return error;
  return WaitUntilRoutersActive();
}

bool SingleControllerRig::WaitUntilClientProtocolServes() {
  constexpr std::uint32_t kLoopback = 0x7F000001;
  return lx::eecp::testing::WaitUntilServedAsActive(kLoopback, CEECPProtocolClient::kDefaultPort, std::chrono::seconds(30));
}

// The servers are shut down and released while the bus they are reached over still runs; the log
// directory goes last.
void SingleControllerRig::Stop() {
  if (m_devControl) Shutdown(m_devControl.Get());
  if (m_rtrServer) Shutdown(m_rtrServer.Get());
  m_devControl = nullptr;
  m_rtrServer = nullptr;
  m_data = nullptr;
  if (!m_bus.Root().empty()) m_bus.TearDown();
  m_site.reset();
  m_ctrlState.reset();
  if (!m_userLocal.empty()) {
    // With an error code, a failed removal is not thrown, which matters because the destructor
    // calls Stop.
    std::error_code ignored;
    fs::remove_all(m_userLocal, ignored);
    m_userLocal.clear();
  }
}

std::string SingleControllerRig::Initialize(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()) != S_OK) return "no ILxMajorComponentItf";
  // Preset to a failure, so a call that returns S_OK without writing a status is not taken for
  // success.
  LxStatus status = sLxUnknownSWError;
  if (major->Initialize(m_data.Get(), 0, &status) != S_OK || status != sLxSuccess) return "initialisation failed";
  return {};
}

}  // namespace lx::distributor::testing
