/*
 * Brings up a one-controller system from real server processes and takes it down again. Start
 * works in dependency order: private network namespace, log directory, bus, controller-state
 * service, demo site, registrations, and then the COM servers. Its steps report failure as text,
 * with an empty string for success, and Start returns the first failure without undoing anything.
 * Stop goes by what the members hold, so it can also clear up after a Start that ended halfway.
 */
#include "SingleControllerRig.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace lx::distributor::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An empty result means registered. A failed load returns the loader's own text, while a missing
// entry point and a failing one share a message.
std::string RegisterPlugin(const char* path) {
  void* module = ::dlopen(path, RTLD_NOW);
  if (module == nullptr) return ::dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  if (reg == nullptr || reg() != S_OK) return std::string("cannot register ") + path;
  return {};
}

void Shutdown(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (SUCCEEDED(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
}

}  // namespace

std::string SingleControllerRig::Start(bool* skip) {
  std::string why;
  *skip = !lx::testing::EnterPrivateNetworkNamespace(why);
  // A true *skip means that no private namespace could be entered; failures further down leave it
  // false and are real errors.
  if (*skip) return why;
  // Set before the bus starts, so that the servers it starts keep their logs here too.
  std::string pattern = (fs::temp_directory_path() / "lxrig.XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. m_userLocal is
  // set only on success, which keeps Stop from removing a directory that was not made here.
  if (::mkdtemp(pattern.data()) == nullptr) return "mkdtemp failed";
  m_userLocal = pattern;
  setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
  m_bus.SetUp();
  const fs::path root = m_bus.Root();
  if (std::string error = StartControllerState(root / "ctrlstate"); !error.empty()) return error;
  m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &why, m_bus.Root());
  if (!m_site) return why;
  for (const char* plugin : m_programs.plugins) {
    if (std::string error = RegisterPlugin(plugin); !error.empty()) return error;
  }
  // Must precede the CoCreateInstance calls, which look the servers up by their registration. The
  // quotes keep a path with spaces one word for the shell.
  for (const char* program : {m_programs.lxdb, m_programs.distributor, m_programs.routerServer}) {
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
  if (!WaitUntilVirtualRouterActive()) return "the router server never saw this controller as active";
  return {};
}

// Components are shut down while the bus still carries the calls, and the references are dropped
// before it is torn down. The distributor goes before the router server, the reverse of Start.
void SingleControllerRig::Stop() {
  if (m_devControl) Shutdown(m_devControl.Get());
  if (m_rtrServer) Shutdown(m_rtrServer.Get());
  m_devControl = nullptr;
  m_rtrServer = nullptr;
  m_data = nullptr;
  if (!m_bus.Root().empty()) m_bus.TearDown();
  m_site.reset();
  // Waiting reaps the child, and the reset to -1 lets a second Stop pass. The test for a positive
  // pid matters: kill with -1 would signal every process this one may signal.
  if (m_ctrlState > 0) {
    ::kill(m_ctrlState, SIGTERM);
    ::waitpid(m_ctrlState, nullptr, 0);
    m_ctrlState = -1;
  }
  if (!m_userLocal.empty()) {
    // With an error code remove_all does not throw for a file it cannot delete, so Stop still
    // finishes.
    std::error_code ignored;
    fs::remove_all(m_userLocal, ignored);
    m_userLocal.clear();
  }
}

// The controller-state service of a single controller (no partner) whose master service runs.
std::string SingleControllerRig::StartControllerState(const fs::path& dir) {
  fs::create_directories(dir / "reg");
  fs::create_directories(dir / "flags");
  std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n"
         "\"ControllerNumber\"=dword:00000001\r\n\"PartnerControllerNumber\"=dword:00000000\r\n";
  std::ofstream(dir / "flags" / "LxMasterCO") << "running\n";
  const std::string log = (dir / "LocalAgent.log").string(), flags = (dir / "flags").string();
  // A registry of its own (the private bus left LX_REGISTRY_DIR unset); the rest as this process's.
  std::vector<std::string> environment = {"LX_REGISTRY_DIR=" + (dir / "reg").string()};
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  // Filled only once environment is complete, because a growing vector may move its strings and
  // leave these pointers dangling.
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(m_programs.controllerState), const_cast<char*>(log.c_str()),
                        const_cast<char*>(flags.c_str()), nullptr};
  // All strings and arrays are ready before the fork, so the child only has to call execve and
  // _exit.
  m_ctrlState = ::fork();
  if (m_ctrlState == 0) {
    ::execve(m_programs.controllerState, argv, envp.data());
    ::_exit(127);
  }
  // A positive pid proves only that the fork worked; a program that cannot be executed ends the
  // child with 127, which is not noticed here.
  return m_ctrlState > 0 ? std::string() : std::string("cannot start the controller-state service");
}

// Needs m_data, so the database server must have been created first.
std::string SingleControllerRig::Initialize(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()) != S_OK) return "no ILxMajorComponentItf";
  // Starts as an error, so a call that returns S_OK without setting the status does not pass as
  // success.
  LxStatus status = sLxUnknownSWError;
  if (major->Initialize(m_data.Get(), 0, &status) != S_OK || status != sLxSuccess) return "initialisation failed";
  return {};
}

bool SingleControllerRig::WaitUntilVirtualRouterActive() {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus status = sLxUnknownSWError;
    // A failed call or another status counts as "not yet" and is retried until the deadline.
    if (SUCCEEDED(m_rtrServer->GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
        std::find(ids.begin(), ids.end(), kVirtualRouter) != ids.end()) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace lx::distributor::testing
