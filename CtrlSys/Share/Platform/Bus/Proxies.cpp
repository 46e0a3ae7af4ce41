// The importing side: one ProxyManager per remote object, holding its interface proxies, and the
// references it gives back to their owners.
#include <algorithm>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/ObjectRefs.h"
#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

namespace {
// Past this many references a call still running sends what it let go of, so that a long call
// letting go of many proxies neither grows the list without bound nor keeps their holds.
constexpr std::size_t kMaxDeferredReleases = 256;
}  // namespace

// The innermost scope open on this thread, null when there is none.
thread_local Runtime::DeferredReleases* Runtime::DeferredReleases::s_current = nullptr;

// Scopes nest as a stack linked through m_outer, so each must end on the thread that opened it, in
// reverse order.
Runtime::DeferredReleases::DeferredReleases(Runtime& runtime) : m_runtime(runtime), m_outer(s_current) {
  s_current = this;
}

Runtime::DeferredReleases::~DeferredReleases() {
  // Unhooked before sending, so that a release made meanwhile goes to the outer scope or straight
  // out, not into the list being emptied.
  s_current = m_outer;
  Send();
}

// Looks at the innermost scope only; one that belongs to another runtime counts as none.
Runtime::DeferredReleases* Runtime::DeferredReleases::Current(const Runtime& runtime) {
  DeferredReleases* current = s_current;
  return current != nullptr && &current->m_runtime == &runtime ? current : nullptr;
}

// References are grouped by owner, so that Send makes one call for each owner. The limit counts
// entries over all owners: the 256th sends everything.
void Runtime::DeferredReleases::Add(const std::string& owner, std::uint64_t id, std::uint32_t count) {
  auto it = std::find_if(m_byOwner.begin(), m_byOwner.end(), [&](const auto& o) { return o.first == owner; });
  if (it == m_byOwner.end()) it = m_byOwner.insert(m_byOwner.end(), {owner, {}});
  it->second.push_back({id, count});
  if (++m_count >= kMaxDeferredReleases) Send();
}

void Runtime::DeferredReleases::Send() {
  for (const auto& [owner, released] : m_byOwner) m_runtime.SendReleases(owner, released);
  m_byOwner.clear();
  m_count = 0;
}

void Runtime::ReleaseRemote(const std::string& owner, std::uint64_t id, std::uint32_t count) {
  if (DeferredReleases* deferred = DeferredReleases::Current(*this)) {
    deferred->Add(owner, id, count);
  } else {
    SendReleases(owner, {{id, count}});
  }
}

// One call carries an array of (id, count) pairs and waits for no answer.
void Runtime::SendReleases(const std::string& owner, const std::vector<HeldReferences>& released) {
  CallManagerNoReply(owner, "Release", [&](sdbus::MethodCall& call) {
    call.openContainer("(tu)");
    for (const HeldReferences& r : released) {
      call.openStruct("tu");
      call << r.id << r.count;
      call.closeStruct();
    }
    call.closeContainer();
  });
}

ProxyManager::ProxyManager(std::shared_ptr<Runtime> runtime, std::string owner, std::uint64_t id)
    : m_runtime(std::move(runtime)), m_owner(std::move(owner)), m_id(id) {}

ProxyManager::~ProxyManager() = default;

// IUnknown is answered with the manager itself, whichever interface was asked, which keeps COM's
// identity rule: equal IUnknown pointers mean the same object.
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
    // The runtime forgets the proxy before it is deleted. The exchange takes all remote references
    // at once, so they are given back in one release.
    m_runtime->ForgetProxy(this);
    if (std::uint32_t refs = m_remoteRefs.exchange(0); refs > 0) m_runtime->ReleaseRemote(m_owner, m_id, refs);
    delete this;
  }
  return left;
}

// Takes a reference only while one still exists. A plain increment could revive an object whose
// last Release is already deleting it. A failed exchange reloads n, so the zero test is repeated.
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

// Tries the proxies already made, then whether this process can make one, and asks the owner for a
// path only if the caller knows none. The lock is not held during that call.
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
    // hr now holds the owner's own answer; the earlier test covered only the call itself.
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
  // Another thread may have added the same interface since the first lookup. emplace then keeps
  // the existing proxy, and both callers get that one.
  auto [it, added] = m_proxies.emplace(iid, std::move(proxy));
  AddRef();
  *ppv = it->second->InterfacePointer();
  return S_OK;
}

// m_proxy is created from m_path, as path has been moved from, so m_path must stay declared before
// it. This proxy on the runtime's connection serves calls when there is no link.
InterfaceProxy::InterfaceProxy(ProxyManager& manager, std::string path, const char* dbusInterface)
    : m_manager(manager),
      m_path(std::move(path)),
      m_dbusInterface(dbusInterface),
      m_proxy(sdbus::createProxy(manager.GetRuntime().Connection(), manager.Owner(), m_path)) {}

InterfaceProxy::~InterfaceProxy() = default;

InterfaceProxy::Route InterfaceProxy::CurrentRoute() {
  Runtime& runtime = m_manager.GetRuntime();
  // Read before linking: if the generation moves on meanwhile, the older number is stored and the
  // next call looks again.
  const std::uint64_t generation = runtime.LinkGeneration();
  {
    std::lock_guard lock(m_routeMutex);
    // Having no link is also a remembered result, so the owner is not asked again until the
    // generation changes. A lost link is replaced even within the same generation.
    if (generation == m_routeGeneration && !(m_link && m_link->lost)) {
      return m_link ? Route{m_link, m_linkProxy} : Route{nullptr, m_proxy};
    }
  }
  // Outside the lock: linking waits for the owner.
  std::shared_ptr<Link> link = runtime.LinkTo(m_manager.Owner());
  std::shared_ptr<sdbus::IProxy> linkProxy;
  if (link) linkProxy = sdbus::createProxy(*link->connection, m_manager.Owner(), m_path);
  std::lock_guard lock(m_routeMutex);
  m_routeGeneration = generation;
  // The old link's proxy goes before the link (unless a call still uses both).
  m_linkProxy = std::move(linkProxy);
  m_link = std::move(link);
  return m_link ? Route{m_link, m_linkProxy} : Route{nullptr, m_proxy};
}

}  // namespace lx::bus
