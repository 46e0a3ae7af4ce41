#include <stdexcept>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/HeldActivation.h"
#include "Platform/Bus/Marshal.h"
#include "Platform/Bus/RuntimeState.h"
#include "Platform/Bus/WhichBus.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/CapabilityLauncher.h"

namespace fs = std::filesystem;

HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD) {
  if (pUnk == nullptr) return E_INVALIDARG;
  HRESULT result = S_OK;
  for (const auto& runtime : lx::bus::Runtime::WithExports()) {
    if (const HRESULT hr = runtime->Disconnect(pUnk); FAILED(hr)) result = hr;
  }
  return result;
}

namespace lx::bus {

namespace {

// What RunUntilQuit waits on: a counter that PostQuit and the termination signals raise (writing
// to it is safe in a signal handler). Never closed: the thread reading the bus posts the quit when
// the bus goes away, which may be while static destruction is under way.
int QuitFd() {
  static const int fd = ::eventfd(0, EFD_CLOEXEC);
  return fd;
}
std::atomic<int> gQuitFd{-1};

void RaiseQuit(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

extern "C" void OnTerminationSignal(int) {
  const int saved = errno;
  RaiseQuit(gQuitFd.load());
  errno = saved;
}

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

// What the bus runs to start the program. The system bus starts it as the services' account:
// every program goes through the launcher beside it, which gives it its capabilities (none for
// one that declares none), cuts the bounding set to them and sets no-new-privileges, as the
// units do. Another bus runs as the account registering with it, which decides (LauncherUseIn).
std::string ExecLine(const std::string& programPath) {
  const fs::path program(programPath);
  const std::string name = program.filename().string();
  const std::string folder = program.parent_path().string();
  const bool throughLauncher = BusInUse() == BusKind::System || StartsThroughLauncher(folder, name);
  std::string line;
  for (const std::string& argument : LaunchOf(folder, name, throughLauncher).arguments) {
    line += (line.empty() ? "" : " ") + ExecQuoted(argument);
  }
  return line;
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

constexpr std::size_t kMaxSwitch = 100;

// The switch an argument gives: the token after its leading '-' or '/', up to the first blank
// and at most 100 characters, lower-cased; "" when the argument has no leading '-' or '/'.
std::string SwitchOf(const char* arg) {
  if (arg == nullptr || (arg[0] != '/' && arg[0] != '-')) return "";
  const std::string text(arg + 1);
  std::string s = text.substr(0, std::min(text.find(' '), kMaxSwitch));
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The application ID's own keys: its name, and the program's key naming it.
HRESULT WriteAppIdKeys(const lx::CoClassInfo& info, const std::string& programFile) {
  const std::string appId = GuidToString(info.appId);
  LONG err = ERROR_SUCCESS;
  if (*info.appIdName != '\0') {
    err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + appId).WriteString("", info.appIdName);
  }
  if (err == ERROR_SUCCESS) err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + programFile).WriteString("AppID", appId);
  return HRESULT_FROM_WIN32(err);
}

void RemoveAppIdKeys(const lx::CoClassInfo& info, const std::string& programFile) {
  RegistryKey appIds = RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID", KEY_ALL_ACCESS);
  if (!appIds) return;
  appIds.DeleteTree(GuidToString(info.appId));
  if (!programFile.empty()) appIds.DeleteTree(programFile);
}

}  // namespace

std::string BusNameForProgram(const std::string& programPath) {
  return LX_BUS_PREFIX "." + NameElement(fs::path(programPath).stem().string());
}

HRESULT WriteServiceFile(const std::string& folder, const std::string& programName, const std::string& programPath) {
  const std::string busName = BusNameForProgram(programName);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string file = folder + "/" + busName + ".service";
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "[D-BUS Service]\nName=" << busName << "\nExec=" << ExecLine(programPath) << "\n";
    // The system bus starts a program only as the account its service file names.
    if (BusInUse() == BusKind::System) out << "User=" << LX_SERVICE_USER << "\n";
    if (!out) return E_FAIL;
  }
  fs::rename(temp, file, ec);
  return ec ? E_FAIL : S_OK;
}

std::string ServiceDirectory() {
  if (const char* dir = std::getenv("LX_BUS_SERVICE_DIR"); dir != nullptr && *dir != '\0') return dir;
  switch (BusInUse()) {
    case BusKind::Private:
      return lx::InstallRoot() + "/share/dbus-1/services";
    case BusKind::Session: {
      const char* data = std::getenv("XDG_DATA_HOME");
      const char* home = std::getenv("HOME");
      if (data != nullptr && *data != '\0') return std::string(data) + "/dbus-1/services";
      return std::string(home != nullptr ? home : "") + "/.local/share/dbus-1/services";
    }
    case BusKind::System:
      break;
  }
  return "/usr/share/dbus-1/system-services";
}

std::size_t RemoteHoldCount(IUnknown* p) {
  auto runtime = Runtime::Existing();
  return runtime ? runtime->HoldCount(p) : 0;
}

HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // A class this process serves itself: its parts get the object, not a proxy through the bus.
  if (auto own = Runtime::Existing()) {
    if (Runtime::Factory create = own->OwnClass(clsid)) return create(iid, ppv);
  }
  RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\LocalServer32");
  std::optional<std::string> program = key ? key.ReadString("") : std::nullopt;
  if (!program || program->empty()) return REGDB_E_CLASSNOTREG;
  std::shared_ptr<Runtime> runtime;
  try {
    runtime = Runtime::Get();
  } catch (const sdbus::Error&) {
    return CO_E_SERVER_EXEC_FAILURE;  // no bus to start the server through
  }
  // Looked at on every creation request: a hold is short, and the calls that meet it rare. A
  // request that may start its program is one a hold made meanwhile waits for.
  StartUnderWay underWay;
  const bool held = IsActivationHeld(*program);
  if (held) underWay.Release();
  sdbus::MethodReply reply;
  HRESULT hr = runtime->CallManager(BusNameForProgram(*program), "CreateInstance", [&](sdbus::MethodCall& call) {
    if (held) DisableAutoStart(call);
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
  constexpr std::chrono::milliseconds kBusCatchingUp{1000};
  manager->GetRuntime().AwaitLostPeerLeaving(manager->Owner(), kBusCatchingUp);
  const std::optional<bool> hasOwner = manager->GetRuntime().NameHasOwner(manager->Owner());
  return hasOwner.has_value() && !*hasOwner;
}

std::optional<bool> IsProgramServing(const std::string& programName) {
  try {
    const std::shared_ptr<Runtime> runtime = Runtime::Get();
    if (!runtime) return std::nullopt;
    return runtime->NameHasOwner(BusNameForProgram(programName));
  } catch (const std::exception&) {
    return std::nullopt;  // no bus to ask
  }
}

bool IsGoneAfterCall(HRESULT hr, IUnknown* p) {
  if (hr == RPC_E_DISCONNECTED) return true;
  // The bus answers a dead server and a call that timed out alike; only the bus daemon knows
  // whether the peer's process still holds its name.
  return hr == RPC_S_SERVER_UNAVAILABLE && IsRemoteObjectGone(p);
}

void InstallActivator() { SetLocalServerActivator(&ActivateLocalServer); }

bool generated::InstallActivatorOnce() {
  static const bool installed = [] {
    InstallActivator();
    return true;
  }();
  return installed;
}

void PostQuit() { RaiseQuit(QuitFd()); }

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
    // After the class registration, which names the application ID after the class.
    if (SUCCEEDED(hr) && c.info->appId != GUID_NULL) hr = WriteAppIdKeys(*c.info, fs::path(programPath).filename());
    if (FAILED(hr)) return hr;
  }
  return WriteServiceFile(ServiceDirectory(), m_programName, programPath);
}

HRESULT LocalServer::Unregister() {
  HRESULT result = S_OK;
  for (const LocalServerClass& c : m_classes) {
    if (c.info->appId != GUID_NULL) {
      // The program as the registration names it, whoever unregisters.
      RegistryKey server = RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(c.info->clsid) + "\\LocalServer32");
      std::optional<std::string> program = server ? server.ReadString("") : std::nullopt;
      RemoveAppIdKeys(*c.info, program ? fs::path(*program).filename().string() : std::string());
    }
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
  gQuitFd.store(QuitFd());
  std::signal(SIGTERM, OnTerminationSignal);
  std::signal(SIGINT, OnTerminationSignal);
  pollfd quit{QuitFd(), POLLIN, 0};
  while (::poll(&quit, 1, -1) < 0 && errno == EINTR) {
  }
  std::uint64_t count = 0;  // taken: a later RunUntilQuit waits for the next quit
  [[maybe_unused]] ssize_t n = ::read(QuitFd(), &count, sizeof count);
}

int ExitCodeOfUnservedStart(HRESULT resumed) {
  const bool startedByActivation = std::getenv("DBUS_STARTER_ADDRESS") != nullptr;
  if (resumed != HRESULT_SERVICE_ALREADY_RUNNING || !startedByActivation) return 1;
  std::fprintf(stderr, "Another instance of this program serves its name on the bus: this one ends.\n");
  return 0;
}

int RunLocalServer(int argc, char** argv, const std::string& programName, std::vector<LocalServerClass> classes) {
  LocalServer server(programName, std::move(classes));
  if (auto code = server.HandleRegistrationArgs(argc, argv)) return *code;
  if (FAILED(server.RegisterClassObjects())) return 1;
  if (const HRESULT hr = server.ResumeClassObjects(); FAILED(hr)) return ExitCodeOfUnservedStart(hr);
  server.RunUntilQuit();
  server.RevokeClassObjects();
  return 0;
}

}  // namespace lx::bus
