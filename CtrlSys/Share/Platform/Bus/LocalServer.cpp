#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/RuntimeState.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/RegistryKey.h"

namespace fs = std::filesystem;

HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD) {
  auto runtime = lx::bus::Runtime::Existing();
  if (!runtime) return pUnk ? S_OK : E_INVALIDARG;
  return runtime->Disconnect(pUnk);
}

namespace lx::bus {

namespace {

std::atomic<bool> gQuit{false};

// What RunUntilQuit waits on. Never destroyed: the event-loop thread posts the quit when the bus
// goes away, which may be while static destruction is under way.
struct QuitSignal {
  std::mutex mutex;
  std::condition_variable signal;
};

QuitSignal& Quit() {
  static QuitSignal* const quit = new QuitSignal;
  return *quit;
}

extern "C" void OnTerminationSignal(int) { gQuit.store(true); }

std::string ProgramPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// A bus name element allows letters, digits, '_' and '-', and must not start with a digit.
std::string NameElement(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  }
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) text.insert(0, "_");
  return text;
}

// A program path on an Exec= line, quoted the way the bus daemon splits it.
std::string ExecQuoted(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string ServiceFilePath(const std::string& busName) { return ServiceDirectory() + "/" + busName + ".service"; }

ClassRegistration RegistrationOf(const LocalServerClass& c) {
  ClassRegistration reg;
  reg.clsid = c.info->clsid;
  reg.description = c.description;
  reg.progId = c.info->progId;
  reg.versionIndependentProgId = c.info->versionIndependentProgId;
  reg.appId = c.info->appId;
  return reg;
}

// The argument without its leading '/' or '-', lower-cased; "" when it has neither.
std::string SwitchOf(const char* arg) {
  if (arg == nullptr || (arg[0] != '/' && arg[0] != '-')) return "";
  std::string s(arg + 1);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string BusNameForProgram(const std::string& programPath) {
  return "com.quorvex." + NameElement(fs::path(programPath).stem().string());
}

std::string ServiceDirectory() { return lx::InstallRoot() + "/share/dbus-1/services"; }

std::size_t RemoteHoldCount(IUnknown* p) {
  auto runtime = Runtime::Existing();
  return runtime ? runtime->HoldCount(p) : 0;
}

HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\LocalServer32");
  std::optional<std::string> program = key ? key.ReadString("") : std::nullopt;
  if (!program || program->empty()) return REGDB_E_CLASSNOTREG;
  std::shared_ptr<Runtime> runtime;
  try {
    runtime = Runtime::Get();
  } catch (const sdbus::Error&) {
    return CO_E_SERVER_EXEC_FAILURE;  // no bus to start the server through
  }
  sdbus::MethodReply reply;
  HRESULT hr = runtime->CallManager(BusNameForProgram(*program), "CreateInstance", [&](sdbus::MethodCall& call) {
    call << GuidToString(clsid) << GuidToString(iid);
  }, reply);
  // The server could not be started, or ended before it answered.
  if (hr == RPC_S_SERVER_UNAVAILABLE) return CO_E_SERVER_EXEC_FAILURE;
  if (FAILED(hr)) return hr;
  try {
    ObjectRef ref;
    reply >> hr;
    if (FAILED(hr)) return hr;
    if (!reply.enterStruct("sos")) return kBadStubData;
    sdbus::ObjectPath path;
    reply >> ref.busName >> path >> ref.iid;
    reply.exitStruct();
    ref.path = path;
    if (ref.busName.empty()) return E_UNEXPECTED;
    return runtime->Unmarshal(ref, iid, ppv);
  } catch (const sdbus::Error&) {
    return kBadStubData;
  } catch (const BadData&) {
    return kBadStubData;
  }
}

bool IsRemoteObjectGone(IUnknown* p) {
  if (p == nullptr) return false;
  ComPtr<ProxyManager> manager;
  if (FAILED(p->QueryInterface(kProxyManagerIid, manager.PutVoid())) || !manager) return false;
  const std::optional<bool> hasOwner = manager->GetRuntime().NameHasOwner(manager->Owner());
  return hasOwner.has_value() && !*hasOwner;
}

void InstallActivator() { SetLocalServerActivator(&ActivateLocalServer); }

bool generated::InstallActivatorOnce() {
  static const bool installed = [] {
    InstallActivator();
    return true;
  }();
  return installed;
}

void PostQuit() {
  QuitSignal& quit = Quit();
  {
    std::lock_guard lock(quit.mutex);  // so that a waiter between its test and its wait hears it
    gQuit.store(true);
  }
  quit.signal.notify_all();
}

LocalServer::LocalServer(std::string programName, std::vector<LocalServerClass> classes)
    : m_programName(std::move(programName)), m_classes(std::move(classes)) {}

LocalServer::~LocalServer() { RevokeClassObjects(); }

std::optional<int> LocalServer::HandleRegistrationArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string s = SwitchOf(argv[i]);
    if (s == "regserver") return SUCCEEDED(Register(ProgramPath())) ? 0 : 1;
    if (s == "unregserver") return SUCCEEDED(Unregister()) ? 0 : 1;
  }
  return std::nullopt;
}

HRESULT LocalServer::Register(const std::string& programPath) {
  if (programPath.empty()) return E_FAIL;
  for (const LocalServerClass& c : m_classes) {
    HRESULT hr = RegisterLocalServerClass(RegistrationOf(c), programPath);
    if (FAILED(hr)) return hr;
  }
  const std::string busName = BusNameForProgram(m_programName);
  std::error_code ec;
  fs::create_directories(ServiceDirectory(), ec);
  const std::string file = ServiceFilePath(busName);
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "[D-BUS Service]\nName=" << busName << "\nExec=" << ExecQuoted(programPath) << "\n";
    if (!out) return E_FAIL;
  }
  fs::rename(temp, file, ec);
  return ec ? E_FAIL : S_OK;
}

HRESULT LocalServer::Unregister() {
  HRESULT result = S_OK;
  for (const LocalServerClass& c : m_classes) {
    HRESULT hr = UnregisterClass(RegistrationOf(c));
    if (FAILED(hr)) result = hr;
  }
  std::error_code ec;
  fs::remove(ServiceFilePath(BusNameForProgram(m_programName)), ec);
  return ec ? E_FAIL : result;
}

HRESULT LocalServer::RegisterClassObjects() {
  std::shared_ptr<Runtime> runtime;
  try {
    runtime = Runtime::Get();
  } catch (const sdbus::Error&) {
    return RPC_S_SERVER_UNAVAILABLE;
  }
  for (const LocalServerClass& c : m_classes) {
    CreateInstanceFn create = c.create;
    runtime->AddClass(c.info->clsid, [create](REFIID iid, void** ppv) { return create(nullptr, iid, ppv); });
  }
  return S_OK;
}

HRESULT LocalServer::ResumeClassObjects() {
  auto runtime = Runtime::Existing();
  if (!runtime) return CO_E_NOTINITIALIZED;
  HRESULT hr = runtime->RequestName(BusNameForProgram(m_programName));
  if (FAILED(hr)) return hr;  // another instance owns the name, or no bus
  m_resumed = true;
  return S_OK;
}

void LocalServer::RevokeClassObjects() {
  auto runtime = Runtime::Existing();
  if (!runtime) return;
  const bool served = m_resumed;
  if (served) runtime->ReleaseName(BusNameForProgram(m_programName));
  m_resumed = false;
  for (const LocalServerClass& c : m_classes) runtime->RemoveClass(c.info->clsid);
  // A server that has served is at its end: stop the runtime here, on this thread, rather than
  // leave its workers and event loop running into the process's static destruction.
  if (served) runtime->Shutdown();
}

void LocalServer::RunUntilQuit() {
  std::signal(SIGTERM, OnTerminationSignal);
  std::signal(SIGINT, OnTerminationSignal);
  QuitSignal& quit = Quit();
  std::unique_lock lock(quit.mutex);
  // The signal handler can only set the flag, hence the polling.
  while (!gQuit.load()) quit.signal.wait_for(lock, std::chrono::milliseconds(100));
  gQuit.store(false);
}

int RunLocalServer(int argc, char** argv, const std::string& programName, std::vector<LocalServerClass> classes) {
  LocalServer server(programName, std::move(classes));
  if (auto code = server.HandleRegistrationArgs(argc, argv)) return *code;
  if (FAILED(server.RegisterClassObjects())) return 1;
  if (FAILED(server.ResumeClassObjects())) return 1;
  server.RunUntilQuit();
  server.RevokeClassObjects();
  return 0;
}

}  // namespace lx::bus
