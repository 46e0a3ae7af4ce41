#include "Platform/Bus/Runtime.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

// ---- interface table ------------------------------------------------------------------------

namespace {

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::map<IID, InterfaceEntry>& Table() {
  static std::map<IID, InterfaceEntry> table;
  return table;
}

std::string HResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(hr));
  return text;
}

// "/lx/o<id>/<Interface>" -> id; nullopt for any other form.
std::optional<std::uint64_t> IdFromPath(const std::string& path) {
  constexpr std::string_view prefix = "/lx/o";
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t end = path.find('/', prefix.size());
  if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 19) return std::nullopt;
  std::uint64_t id = 0;
  for (std::size_t i = prefix.size(); i < end; ++i) {
    if (path[i] < '0' || path[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(path[i] - '0');
  }
  return id;
}

void WriteRef(Message& m, const ObjectRef& ref) {
  m.openStruct("sos");
  m << ref.busName << sdbus::ObjectPath(ref.path.empty() ? "/" : ref.path) << ref.iid;
  m.closeStruct();
}

bool TryReadRef(Message& m, ObjectRef& ref) {
  if (!m.enterStruct("sos")) return false;
  sdbus::ObjectPath path;
  m >> ref.busName >> path >> ref.iid;
  if (!m) throw BadData("truncated object reference");
  m.exitStruct();
  ref.path = path;
  return true;
}

IID IidFromText(const std::string& text) {
  auto iid = ParseGuid(text);
  if (!iid) throw BadData("malformed IID '" + text + "'");
  return *iid;
}

}  // namespace

void RegisterInterface(InterfaceEntry entry) {
  std::lock_guard lock(TableMutex());
  IID iid = entry.iid;
  Table().insert_or_assign(iid, std::move(entry));
}

const InterfaceEntry* FindInterface(REFIID iid) {
  std::lock_guard lock(TableMutex());
  auto it = Table().find(iid);
  return it == Table().end() ? nullptr : &it->second;  // entries are never removed
}

std::string DbusInterfaceName(const char* name) { return std::string("com.quorvex.") + name; }

HRESULT HResultFromBusError(const std::string& name, const std::string& message) {
  if (name == kErrorHResult) {
    char* end = nullptr;
    unsigned long value = std::strtoul(message.c_str(), &end, 16);
    if (end != message.c_str()) return MakeHResult(static_cast<std::uint32_t>(value));
    return RPC_S_CALL_FAILED;
  }
  static const std::map<std::string, HRESULT> known = {
      // The server is not there (never was, died before or during the call, or hangs).
      {"org.freedesktop.DBus.Error.ServiceUnknown", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NoReply", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NoServer", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.Disconnected", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.Timeout", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.TimedOut", RPC_S_SERVER_UNAVAILABLE},
      // The server runs but no longer exports the object.
      {"org.freedesktop.DBus.Error.UnknownObject", RPC_E_DISCONNECTED},
      {"org.freedesktop.DBus.Error.UnknownInterface", RPC_E_DISCONNECTED},
      {"org.freedesktop.DBus.Error.UnknownMethod", RPC_E_DISCONNECTED},
      {kErrorDisconnected, RPC_E_DISCONNECTED},
      {kErrorServerFault, RPC_E_SERVERFAULT},
      {kErrorBadStubData, kBadStubData},
      {"org.freedesktop.DBus.Error.AccessDenied", E_ACCESSDENIED},
  };
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) return CO_E_SERVER_EXEC_FAILURE;
  return RPC_S_CALL_FAILED;
}

// ---- runtime ---------------------------------------------------------------------------------

struct Runtime::Exported {
  ComPtr<IUnknown> itf;  // the interface pointer the stub calls, as QueryInterface gave it
  std::string path;
  std::unique_ptr<sdbus::IObject> object;
};

struct Runtime::Entry {
  std::uint64_t id = 0;
  ComPtr<IUnknown> identity;
  std::map<IID, Exported> interfaces;
  std::map<std::string, std::uint64_t> holds;  // holder's unique bus name -> references
  bool connected = true;
};

namespace {

// The process's runtime. Static destruction stops it on the exiting thread before letting go:
// otherwise the last reference could fall to a proxy released on one of its own workers, which
// would end the runtime under its own feet.
struct RuntimeHolder {
  std::shared_ptr<Runtime> runtime;
  ~RuntimeHolder() {
    if (runtime) runtime->Shutdown();
  }
};

std::mutex gRuntimeMutex;
RuntimeHolder gRuntime;

std::unique_ptr<sdbus::IConnection> OpenConnection() {
  const char* address = std::getenv("LX_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return sdbus::createSessionBusConnectionWithAddress(address);
  // A program that the bus started through activation talks to that bus.
  const char* starter = std::getenv("DBUS_STARTER_ADDRESS");
  if (starter != nullptr && *starter != '\0') return sdbus::createSessionBusConnectionWithAddress(starter);
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session != nullptr && *session != '\0') return sdbus::createSessionBusConnection();
  return sdbus::createSystemBusConnection();
}

std::uint64_t CallTimeoutFromEnvironment() {
  const char* text = std::getenv("LX_BUS_CALL_TIMEOUT_MS");
  long ms = text ? std::strtol(text, nullptr, 10) : 0;
  if (ms <= 0) ms = 25000;
  return static_cast<std::uint64_t>(ms) * 1000;
}

std::size_t MinWorkers() { return std::max(4u, std::thread::hardware_concurrency()); }
constexpr std::size_t kMaxWorkers = 512;

}  // namespace

std::shared_ptr<Runtime> Runtime::Get() {
  std::lock_guard lock(gRuntimeMutex);
  if (!gRuntime.runtime) gRuntime.runtime = std::make_shared<Runtime>(OpenConnection());
  return gRuntime.runtime;
}

std::shared_ptr<Runtime> Runtime::Existing() {
  std::lock_guard lock(gRuntimeMutex);
  return gRuntime.runtime;
}

Runtime::Runtime(std::unique_ptr<sdbus::IConnection> connection)
    : m_connection(std::move(connection)),
      m_uniqueName(m_connection->getUniqueName()),
      m_callTimeoutUs(CallTimeoutFromEnvironment()),
      m_pool(MinWorkers(), kMaxWorkers) {
  m_manager = sdbus::createObject(*m_connection, kManagerPath);
  auto post = [this](sdbus::MethodCall call) {
    if (!Post([this, call] { OnManagerCall(call); })) ReplyError(call, kErrorDisconnected, "shutting down");
  };
  m_manager->registerMethod(kManagerInterface, "Hold", "ts", {"id", "holder"}, "i", {"hresult"}, post);
  sdbus::Flags noReply;
  noReply.set(sdbus::Flags::METHOD_NO_REPLY);
  m_manager->registerMethod(kManagerInterface, "Release", "tu", {"id", "count"}, "", {}, post, noReply);
  m_manager->registerMethod(kManagerInterface, "QueryInterface", "ts", {"id", "iid"}, "io", {"hresult", "path"}, post);
  m_manager->registerMethod(kManagerInterface, "CreateInstance", "ss", {"clsid", "iid"}, "i(sos)",
                            {"hresult", "object"}, post);
  m_manager->finishRegistration();
  m_connection->addMatch(
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
      [this](sdbus::Message& m) {
        std::string name, oldOwner, newOwner;
        m >> name >> oldOwner >> newOwner;
        if (name.empty() || name[0] != ':' || !newOwner.empty()) return;
        Post([this, name] { OnNameOwnerChanged(name, ""); });
      },
      sdbus::floating_slot);
  m_loop = std::thread([this] {
    try {
      m_connection->enterEventLoop();
    } catch (const sdbus::Error&) {
      // The bus went away. Calls in progress fail; a local server has nobody left to serve.
      m_disconnected = true;
      PostQuit();
    }
  });
}

Runtime::~Runtime() { Shutdown(); }

void Runtime::Shutdown() {
  if (m_stopping.exchange(true)) return;
  m_pool.Stop();
  std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
  {
    std::lock_guard lock(m_mutex);
    entries.swap(m_byId);
    m_byIdentity.clear();
    m_classes.clear();
  }
  entries.clear();
  m_manager.reset();
  m_connection->leaveEventLoop();
  if (m_loop.joinable()) {
    if (m_loop.get_id() == std::this_thread::get_id()) {
      m_loop.detach();
    } else {
      m_loop.join();
    }
  }
}

void Runtime::ReplyError(const sdbus::MethodCall& call, const char* name, const std::string& text) {
  if (call.doesntExpectReply()) return;
  try {
    call.createErrorReply(sdbus::Error(name, text)).send();
  } catch (const sdbus::Error&) {
    // The caller is gone; nobody is left to tell.
  }
}

HRESULT Runtime::CallAndWait(sdbus::IProxy& proxy, const sdbus::MethodCall& call, sdbus::MethodReply& reply) {
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    sdbus::MethodReply reply;
    std::string errorName;
    std::string errorMessage;
  };
  if (m_stopping) return RPC_E_DISCONNECTED;
  if (m_disconnected) return RPC_S_SERVER_UNAVAILABLE;
  auto waiter = std::make_shared<Waiter>();
  try {
    proxy.callMethod(
        call,
        [waiter](sdbus::MethodReply& r, const sdbus::Error* error) {
          std::lock_guard lock(waiter->mutex);
          if (error) {
            waiter->errorName = error->getName();
            waiter->errorMessage = error->getMessage();
          } else {
            waiter->reply = r;
          }
          waiter->finished = true;
          waiter->done.notify_all();
        },
        m_callTimeoutUs);
  } catch (const sdbus::Error& e) {
    return HResultFromBusError(e.getName(), e.getMessage());
  }
  std::unique_lock lock(waiter->mutex);
  while (!waiter->done.wait_for(lock, std::chrono::milliseconds(100), [&] { return waiter->finished; })) {
    if (m_stopping) return RPC_E_DISCONNECTED;
    if (m_disconnected) return RPC_S_SERVER_UNAVAILABLE;
  }
  if (!waiter->errorName.empty()) return HResultFromBusError(waiter->errorName, waiter->errorMessage);
  reply = std::move(waiter->reply);
  return S_OK;
}

HRESULT Runtime::CallManager(const std::string& busName, const char* method,
                             const std::function<void(sdbus::MethodCall&)>& write, sdbus::MethodReply& reply) {
  try {
    auto proxy = sdbus::createProxy(*m_connection, busName, kManagerPath);
    auto call = proxy->createMethodCall(kManagerInterface, method);
    write(call);
    return CallAndWait(*proxy, call, reply);
  } catch (const sdbus::Error& e) {
    return HResultFromBusError(e.getName(), e.getMessage());
  }
}

void Runtime::CallManagerNoReply(const std::string& busName, const char* method,
                                 const std::function<void(sdbus::MethodCall&)>& write) {
  if (m_stopping) return;
  try {
    auto proxy = sdbus::createProxy(*m_connection, busName, kManagerPath);
    auto call = proxy->createMethodCall(kManagerInterface, method);
    write(call);
    call.dontExpectReply();
    proxy->callMethod(call);
  } catch (const sdbus::Error&) {
    // The owner is gone, and with it the hold this message would have dropped.
  }
}

// ---- exporting -------------------------------------------------------------------------------

std::shared_ptr<Runtime::Entry> Runtime::FindOrCreateEntry(IUnknown* identity) {
  auto it = m_byIdentity.find(identity);
  if (it != m_byIdentity.end()) return it->second;
  auto entry = std::make_shared<Entry>();
  entry->id = m_nextId++;
  entry->identity = ComPtr<IUnknown>(identity);
  m_byIdentity.emplace(identity, entry);
  m_byId.emplace(entry->id, entry);
  return entry;
}

std::optional<std::string> Runtime::ExportInterfaceLocked(const std::shared_ptr<Entry>& entry, REFIID iid) {
  if (auto it = entry->interfaces.find(iid); it != entry->interfaces.end()) return it->second.path;
  if (iid == IUnknown::kIid) {
    // The identity alone: nothing to call on it but QueryInterface, which the manager serves.
    Exported identityOnly;
    identityOnly.itf = entry->identity;
    identityOnly.path = "/lx/o" + std::to_string(entry->id) + "/IUnknown";
    return entry->interfaces.emplace(iid, std::move(identityOnly)).first->second.path;
  }
  const InterfaceEntry* itf = FindInterface(iid);
  if (itf == nullptr) return std::nullopt;
  void* target = nullptr;
  if (FAILED(entry->identity->QueryInterface(iid, &target)) || target == nullptr) return std::nullopt;
  Exported exported;
  exported.itf.Attach(static_cast<IUnknown*>(target));
  exported.path = "/lx/o" + std::to_string(entry->id) + "/" + itf->name;
  exported.object = sdbus::createObject(*m_connection, exported.path);
  std::weak_ptr<Entry> weak = entry;
  for (const InterfaceEntry::Method& method : itf->methods) {
    exported.object->registerMethod(
        method.dbusInterface, method.name, method.inSignature, method.inNames, method.outSignature,
        method.outNames, [this, weak, target, m = &method](sdbus::MethodCall call) {
          if (!Post([this, weak, target, m, call] { Dispatch(weak, target, m, call); })) {
            ReplyError(call, kErrorDisconnected, "shutting down");
          }
        });
  }
  exported.object->finishRegistration();
  std::string path = exported.path;
  entry->interfaces.emplace(iid, std::move(exported));
  return path;
}

void Runtime::Dispatch(const std::weak_ptr<Entry>& weak, void* target, const InterfaceEntry::Method* method,
                       sdbus::MethodCall call) {
  ComPtr<IUnknown> keepAlive;
  {
    std::lock_guard lock(m_mutex);
    auto entry = weak.lock();
    if (entry && entry->connected) keepAlive = entry->identity;
  }
  if (!keepAlive) {
    ReplyError(call, kErrorDisconnected, "the object has been disconnected");
    return;
  }
  try {
    IncomingCall incoming(*this, call);
    method->invoke(incoming, target);
  } catch (const CallFailure& f) {
    ReplyError(call, kErrorHResult, HResultText(f.hr));
  } catch (const BadData& e) {
    ReplyError(call, kErrorBadStubData, e.what());
  } catch (const sdbus::Error& e) {
    ReplyError(call, kErrorBadStubData, e.getMessage());
  } catch (...) {
    // An exception escaping the object's method, as COM's stubs report it.
    ReplyError(call, kErrorServerFault, "the method raised an exception");
  }
}

void Runtime::AddHoldLocked(Entry& entry, const std::string& holder, std::uint32_t count) {
  entry.holds[holder] += count;
}

void Runtime::WatchHolder(const std::string& holder) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_watched.insert(holder).second) return;
  }
  // The holder may have left before its first hold was recorded; then no signal will come.
  // Without an answer the holder counts as present; its signal will still come.
  std::uint32_t hasOwner = 1;
  if (SUCCEEDED(CallBusDaemon("NameHasOwner", holder, &hasOwner)) && hasOwner == 0) OnNameOwnerChanged(holder, "");
}

void Runtime::DropHolds(const std::string& holder, std::uint64_t id, std::uint32_t count, bool all) {
  std::vector<std::shared_ptr<Entry>> dead;  // released after the lock
  {
    std::lock_guard lock(m_mutex);
    auto drop = [&](const std::shared_ptr<Entry>& entry) {
      auto it = entry->holds.find(holder);
      if (it == entry->holds.end()) return;
      if (all || it->second <= count) {
        entry->holds.erase(it);
      } else {
        it->second -= count;
      }
      if (entry->holds.empty()) dead.push_back(entry);
    };
    if (all) {
      for (auto& [entryId, entry] : m_byId) drop(entry);
      m_watched.erase(holder);
    } else if (auto it = m_byId.find(id); it != m_byId.end()) {
      drop(it->second);
    }
    std::lock_guard releasing(m_releases->mutex);
    for (auto& entry : dead) {
      m_byId.erase(entry->id);
      m_byIdentity.erase(entry->identity.Get());
      m_releases->pending.emplace(entry->identity.Get(), std::this_thread::get_id());
    }
  }
  if (dead.empty()) return;
  std::vector<IUnknown*> identities;
  for (auto& entry : dead) identities.push_back(entry->identity.Get());
  // The last release may end the runtime: from here on only `releases` is touched.
  const std::shared_ptr<Releases> releases = m_releases;
  dead.clear();
  std::lock_guard lock(releases->mutex);
  for (IUnknown* identity : identities) {
    auto [first, last] = releases->pending.equal_range(identity);
    auto mine = std::find_if(first, last, [](const auto& r) { return r.second == std::this_thread::get_id(); });
    if (mine != last) releases->pending.erase(mine);
  }
  releases->done.notify_all();
}

void Runtime::OnNameOwnerChanged(const std::string& name, const std::string& newOwner) {
  if (newOwner.empty()) DropHolds(name, 0, 0, true);
}

HRESULT Runtime::Disconnect(IUnknown* p) {
  if (p == nullptr) return E_INVALIDARG;
  ComPtr<IUnknown> identity;
  if (FAILED(p->QueryInterface(IUnknown::kIid, identity.PutVoid()))) return E_INVALIDARG;
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_byIdentity.find(identity.Get()); it != m_byIdentity.end()) {
      entry = it->second;
      entry->connected = false;
      m_byIdentity.erase(it);
      m_byId.erase(entry->id);
    }
  }
  // A hold dropped on another thread a moment ago may still be letting go of the object. The
  // releases of this very thread are not waited for: the object's destructor may be their end.
  std::unique_lock lock(m_releases->mutex);
  m_releases->done.wait(lock, [&] {
    auto [first, last] = m_releases->pending.equal_range(identity.Get());
    return std::none_of(first, last, [](const auto& r) { return r.second != std::this_thread::get_id(); });
  });
  return S_OK;
}

std::size_t Runtime::HoldCount(IUnknown* p) {
  ComPtr<IUnknown> identity;
  if (p == nullptr || FAILED(p->QueryInterface(IUnknown::kIid, identity.PutVoid()))) return 0;
  std::lock_guard lock(m_mutex);
  auto it = m_byIdentity.find(identity.Get());
  if (it == m_byIdentity.end()) return 0;
  std::size_t n = 0;
  for (auto& [holder, count] : it->second->holds) n += count;
  return n;
}

ObjectRef Runtime::Marshal(IUnknown* p, REFIID iid, const std::string& recipient) {
  if (p == nullptr) return {};
  ComPtr<ProxyManager> manager;
  if (SUCCEEDED(p->QueryInterface(kProxyManagerIid, manager.PutVoid())) && manager) {
    // A proxy travels as the reference of the object it stands for, naming the owner; the
    // owner counts the new holder before the reference leaves.
    auto path = iid == IUnknown::kIid ? std::optional<std::string>("/lx/o" + std::to_string(manager->Id()) + "/IUnknown")
                                      : manager->PathOf(iid);
    HRESULT hr = S_OK;
    if (!path) {
      ComPtr<IUnknown> itf;
      hr = manager->QueryInterface(iid, itf.PutVoid());
      if (FAILED(hr)) throw CallFailure{hr};
      path = manager->PathOf(iid);
      if (!path) throw CallFailure{E_NOINTERFACE};
    }
    sdbus::MethodReply reply;
    hr = CallManager(manager->Owner(), "Hold", [&](sdbus::MethodCall& call) { call << manager->Id() << recipient; },
                     reply);
    if (SUCCEEDED(hr)) reply >> hr;
    if (FAILED(hr)) throw CallFailure{hr};
    return {manager->Owner(), *path, GuidToString(iid)};
  }
  ComPtr<IUnknown> identity;
  HRESULT hr = p->QueryInterface(IUnknown::kIid, identity.PutVoid());
  if (FAILED(hr)) throw CallFailure{hr};
  std::optional<std::string> path;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) throw CallFailure{RPC_E_DISCONNECTED};
    auto entry = FindOrCreateEntry(identity.Get());
    path = ExportInterfaceLocked(entry, iid);
    if (!path) {
      if (entry->holds.empty() && entry->interfaces.empty()) {
        m_byId.erase(entry->id);
        m_byIdentity.erase(identity.Get());
      }
      throw CallFailure{E_NOINTERFACE};
    }
    // Every reference that leaves counts one hold for its recipient, this process included:
    // unmarshalling a reference to one's own object gives that hold back.
    AddHoldLocked(*entry, recipient, 1);
  }
  if (recipient != m_uniqueName) WatchHolder(recipient);
  return {m_uniqueName, *path, GuidToString(iid)};
}

HRESULT Runtime::Unmarshal(const ObjectRef& ref, REFIID iid, void** ppv) {
  *ppv = nullptr;
  if (ref.busName.empty()) return S_OK;
  auto id = IdFromPath(ref.path);
  if (!id) throw BadData("malformed object path '" + ref.path + "'");
  IID refIid = IidFromText(ref.iid);
  if (ref.busName == m_uniqueName) {
    ComPtr<IUnknown> identity;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_byId.find(*id);
      if (it == m_byId.end()) return RPC_E_DISCONNECTED;
      identity = it->second->identity;
    }
    DropHolds(m_uniqueName, *id, 1, false);
    return identity->QueryInterface(iid, ppv);
  }
  ComPtr<ProxyManager> manager = ProxyFor(ref.busName, *id);
  manager->AddRemoteReference();
  if (refIid == iid && iid != IUnknown::kIid) return manager->GetInterface(iid, ref.path, ppv);
  return manager->QueryInterface(iid, ppv);
}

ComPtr<ProxyManager> Runtime::ProxyFor(const std::string& owner, std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  auto key = std::make_pair(owner, id);
  ComPtr<ProxyManager> result;
  if (auto it = m_proxies.find(key); it != m_proxies.end() && it->second->TryAddRef()) {
    result.Attach(it->second);
    return result;
  }
  auto* manager = new ProxyManager(shared_from_this(), owner, id);
  m_proxies[key] = manager;
  result.Attach(manager);
  return result;
}

void Runtime::ForgetProxy(ProxyManager* manager) {
  std::lock_guard lock(m_mutex);
  auto it = m_proxies.find({manager->Owner(), manager->Id()});
  if (it != m_proxies.end() && it->second == manager) m_proxies.erase(it);
}

// ---- management interface --------------------------------------------------------------------

void Runtime::OnManagerCall(sdbus::MethodCall call) {
  const std::string member = call.getMemberName();
  const std::string sender = call.getSender();
  try {
    if (member == "Release") {
      std::uint64_t id = 0;
      std::uint32_t count = 0;
      call >> id >> count;
      DropHolds(sender, id, count, false);
      return;
    }
    if (member == "Hold") {
      std::uint64_t id = 0;
      std::string holder;
      call >> id >> holder;
      HRESULT hr = RPC_E_DISCONNECTED;
      {
        std::lock_guard lock(m_mutex);
        if (auto it = m_byId.find(id); it != m_byId.end()) {
          AddHoldLocked(*it->second, holder, 1);
          hr = S_OK;
        }
      }
      if (SUCCEEDED(hr) && holder != m_uniqueName) WatchHolder(holder);
      auto reply = call.createReply();
      reply << hr;
      reply.send();
      return;
    }
    if (member == "QueryInterface") {
      std::uint64_t id = 0;
      std::string iidText;
      call >> id >> iidText;
      IID iid = IidFromText(iidText);
      HRESULT hr = RPC_E_DISCONNECTED;
      std::string path = "/";
      {
        std::lock_guard lock(m_mutex);
        if (auto it = m_byId.find(id); it != m_byId.end()) {
          auto exported = ExportInterfaceLocked(it->second, iid);
          hr = exported ? S_OK : E_NOINTERFACE;
          if (exported) path = *exported;
        }
      }
      auto reply = call.createReply();
      reply << hr << sdbus::ObjectPath(path);
      reply.send();
      return;
    }
    if (member == "CreateInstance") {
      std::string clsidText, iidText;
      call >> clsidText >> iidText;
      auto clsid = ParseGuid(clsidText);
      IID iid = IidFromText(iidText);
      Factory factory;
      {
        std::lock_guard lock(m_mutex);
        if (clsid) {
          if (auto it = m_classes.find(*clsid); it != m_classes.end()) factory = it->second;
        }
      }
      HRESULT hr = CLASS_E_CLASSNOTAVAILABLE;
      ObjectRef ref;
      if (factory) {
        ComPtr<IUnknown> object;
        hr = factory(iid, object.PutVoid());
        if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr)) {
          try {
            ref = Marshal(object.Get(), iid, sender);
          } catch (const CallFailure& f) {
            hr = f.hr;
          }
        }
      }
      auto reply = call.createReply();
      reply << hr;
      WriteRef(reply, ref);
      reply.send();
      return;
    }
  } catch (const BadData& e) {
    ReplyError(call, kErrorBadStubData, e.what());
  } catch (const sdbus::Error& e) {
    ReplyError(call, kErrorBadStubData, e.getMessage());
  }
}

void Runtime::AddClass(const CLSID& clsid, Factory factory) {
  std::lock_guard lock(m_mutex);
  m_classes[clsid] = std::move(factory);
}

void Runtime::RemoveClass(const CLSID& clsid) {
  std::lock_guard lock(m_mutex);
  m_classes.erase(clsid);
}

std::optional<bool> Runtime::NameHasOwner(const std::string& name) {
  std::uint32_t hasOwner = 0;
  if (FAILED(CallBusDaemon("NameHasOwner", name, &hasOwner))) return std::nullopt;
  return hasOwner != 0;
}

HRESULT Runtime::CallBusDaemon(const char* method, const std::string& name, std::uint32_t* answer) {
  // Through the event loop like every other call: a blocking call made beside the loop would
  // read messages meant for it and leave them unseen.
  try {
    auto proxy = sdbus::createProxy(*m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    auto call = proxy->createMethodCall("org.freedesktop.DBus", method);
    call << name;
    if (std::string(method) == "RequestName") call << std::uint32_t{4};  // DBUS_NAME_FLAG_DO_NOT_QUEUE
    sdbus::MethodReply reply;
    HRESULT hr = CallAndWait(*proxy, call, reply);
    if (SUCCEEDED(hr) && answer) {
      if (std::string(method) == "NameHasOwner") {
        bool has = false;
        reply >> has;
        *answer = has ? 1 : 0;
      } else {
        reply >> *answer;
      }
    }
    return hr;
  } catch (const sdbus::Error& e) {
    return HResultFromBusError(e.getName(), e.getMessage());
  }
}

HRESULT Runtime::RequestName(const std::string& name) {
  std::uint32_t answer = 0;
  HRESULT hr = CallBusDaemon("RequestName", name, &answer);
  if (FAILED(hr)) return hr;
  return answer == 1 ? S_OK : CO_E_SERVER_EXEC_FAILURE;  // 1: now the primary owner
}

void Runtime::ReleaseName(const std::string& name) { CallBusDaemon("ReleaseName", name, nullptr); }

// ---- proxies ---------------------------------------------------------------------------------

ProxyManager::ProxyManager(std::shared_ptr<Runtime> runtime, std::string owner, std::uint64_t id)
    : m_runtime(std::move(runtime)), m_owner(std::move(owner)), m_id(id) {}

ProxyManager::~ProxyManager() = default;

HRESULT ProxyManager::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IUnknown::kIid || riid == kProxyManagerIid) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return GetInterface(riid, "", ppv);
}

ULONG ProxyManager::AddRef() { return ++m_refs; }

ULONG ProxyManager::Release() {
  ULONG left = --m_refs;
  if (left == 0) {
    m_runtime->ForgetProxy(this);
    if (std::uint32_t refs = m_remoteRefs.exchange(0); refs > 0) {
      m_runtime->CallManagerNoReply(m_owner, "Release", [&](sdbus::MethodCall& call) { call << m_id << refs; });
    }
    delete this;
  }
  return left;
}

bool ProxyManager::TryAddRef() {
  ULONG n = m_refs.load();
  while (n != 0) {
    if (m_refs.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

std::optional<std::string> ProxyManager::PathOf(REFIID iid) {
  std::lock_guard lock(m_mutex);
  auto it = m_proxies.find(iid);
  if (it == m_proxies.end()) return std::nullopt;
  return it->second->Path();
}

HRESULT ProxyManager::GetInterface(REFIID iid, const std::string& knownPath, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_proxies.find(iid); it != m_proxies.end()) {
      AddRef();
      *ppv = it->second->InterfacePointer();
      return S_OK;
    }
  }
  const InterfaceEntry* itf = FindInterface(iid);
  if (itf == nullptr) return E_NOINTERFACE;  // no proxy for it in this process
  std::string path = knownPath;
  if (path.empty()) {
    sdbus::MethodReply reply;
    HRESULT hr = m_runtime->CallManager(m_owner, "QueryInterface", [&](sdbus::MethodCall& call) {
      call << m_id << GuidToString(iid);
    }, reply);
    if (FAILED(hr)) return hr;
    sdbus::ObjectPath remotePath;
    try {
      reply >> hr >> remotePath;
    } catch (const sdbus::Error&) {
      return kBadStubData;
    }
    if (FAILED(hr)) return hr;
    path = remotePath;
  }
  std::unique_ptr<InterfaceProxy> proxy;
  try {
    proxy.reset(itf->createProxy(*this, path));
  } catch (const sdbus::Error& e) {
    return HResultFromBusError(e.getName(), e.getMessage());
  }
  std::lock_guard lock(m_mutex);
  auto [it, added] = m_proxies.emplace(iid, std::move(proxy));
  AddRef();
  *ppv = it->second->InterfacePointer();
  return S_OK;
}

InterfaceProxy::InterfaceProxy(ProxyManager& manager, std::string path, const char* dbusInterface)
    : m_manager(manager),
      m_path(std::move(path)),
      m_dbusInterface(dbusInterface),
      m_proxy(sdbus::createProxy(manager.GetRuntime().Connection(), manager.Owner(), m_path)) {}

InterfaceProxy::~InterfaceProxy() = default;

// ---- calls -----------------------------------------------------------------------------------

OutgoingCall::OutgoingCall(InterfaceProxy& proxy, const char* dbusInterface, const char* method)
    : CallBase(proxy.m_manager.GetRuntime(), proxy.m_manager.Owner()),
      m_proxy(proxy),
      m_call(proxy.m_proxy->createMethodCall(DbusInterfaceName(dbusInterface), method)) {}

void OutgoingCall::NullMask(std::initializer_list<bool> nulls) {
  std::uint64_t mask = 0;
  int bit = 0;
  for (bool isNull : nulls) {
    if (isNull) mask |= std::uint64_t{1} << bit;
    ++bit;
  }
  m_call << mask;
}

HRESULT OutgoingCall::Send() {
  HRESULT hr = m_runtime.CallAndWait(*m_proxy.m_proxy, m_call, m_reply);
  if (FAILED(hr)) return hr;
  m_delivered = true;
  m_reply >> hr;
  return hr;
}

void CallBase::WriteInterface(Message& m, IUnknown* p, REFIID iid) { WriteRef(m, m_runtime.Marshal(p, iid, m_peer)); }

void CallBase::ReadInterface(Message& m, REFIID iid, void** ppv) {
  ObjectRef ref;
  if (!TryReadRef(m, ref)) throw BadData("missing object reference");
  HRESULT hr = m_runtime.Unmarshal(ref, iid, ppv);
  if (FAILED(hr)) throw CallFailure{hr};
}

void CallBase::ReadInterfaceArray(Message& m, REFIID iid, const std::function<void(void*)>& add) {
  if (!m.enterContainer("(sos)")) throw BadData("missing array of object references");
  ObjectRef ref;
  while (TryReadRef(m, ref)) {
    void* p = nullptr;
    HRESULT hr = m_runtime.Unmarshal(ref, iid, &p);
    if (FAILED(hr)) throw CallFailure{hr};
    add(p);
  }
  m.clearFlags();
  m.exitContainer();
}

IncomingCall::IncomingCall(Runtime& runtime, sdbus::MethodCall call)
    : CallBase(runtime, call.getSender()), m_call(std::move(call)) {}

std::vector<bool> IncomingCall::NullMask(std::size_t count) {
  std::uint64_t mask = 0;
  m_call >> mask;
  std::vector<bool> nulls(count);
  for (std::size_t i = 0; i < count; ++i) nulls[i] = ((mask >> i) & 1) != 0;
  return nulls;
}

void IncomingCall::BeginReply(HRESULT hr) {
  m_reply = m_call.createReply();
  m_reply << hr;
}

void IncomingCall::SendReply() { m_reply.send(); }

}  // namespace lx::bus
