// The exporting side: exported objects and their stubs, the holds of remote processes, the
// marshalling of interface pointers, and the management interface every process serves.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <thread>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/ObjectRefs.h"
#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

namespace {

std::string HResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(hr));
  return text;
}

using ThreadsOfObjects = std::multimap<IUnknown*, std::thread::id>;

// Takes out one entry of `identity` that this thread made.
void EraseOneOfThisThread(ThreadsOfObjects& list, IUnknown* identity) {
  auto [first, last] = list.equal_range(identity);
  auto mine = std::find_if(first, last, [](const auto& r) { return r.second == std::this_thread::get_id(); });
  if (mine != last) list.erase(mine);
}

bool HasOtherThreads(const ThreadsOfObjects& list, IUnknown* identity) {
  auto [first, last] = list.equal_range(identity);
  return std::any_of(first, last, [](const auto& r) { return r.second != std::this_thread::get_id(); });
}

}  // namespace

std::optional<std::string> Runtime::ExportInterfaceLocked(const std::shared_ptr<Entry>& entry, REFIID iid) {
  if (auto it = entry->interfaces.find(iid); it != entry->interfaces.end()) return it->second.path;
  if (iid == IUnknown::kIid) {
    // The identity alone: nothing to call on it but QueryInterface, which the manager serves.
    Exported identityOnly;
    identityOnly.itf = entry->identity;
    identityOnly.path = ExportPath(entry->id, "IUnknown");
    return entry->interfaces.emplace(iid, std::move(identityOnly)).first->second.path;
  }
  const InterfaceEntry* itf = FindInterface(iid);
  if (itf == nullptr) return std::nullopt;
  void* target = nullptr;
  if (FAILED(entry->identity->QueryInterface(iid, &target)) || target == nullptr) return std::nullopt;
  Exported exported;
  exported.itf.Attach(static_cast<IUnknown*>(target));
  exported.path = ExportPath(entry->id, itf->name);
  exported.object = MakeStubs(*m_connection, exported.path, *itf, entry->calls, target, nullptr);
  {
    std::lock_guard links(m_linksMutex);
    for (const auto& [peer, link] : m_links) {
      exported.onLinks.emplace_back(link, MakeStubs(*link->connection, exported.path, *itf, entry->calls, target,
                                                    link.get()));
    }
  }
  std::string path = exported.path;
  entry->interfaces.emplace(iid, std::move(exported));
  return path;
}

std::unique_ptr<sdbus::IObject> Runtime::MakeStubs(sdbus::IConnection& connection, const std::string& path,
                                                   const InterfaceEntry& itf, const std::shared_ptr<ObjectCalls>& calls,
                                                   void* target, Link* link) {
  auto object = sdbus::createObject(connection, path);
  for (const InterfaceEntry::Method& method : itf.methods) {
    object->registerMethod(
        method.dbusInterface, method.name, method.inSignature, method.inNames, method.outSignature, method.outNames,
        [this, calls, target, m = &method, link](sdbus::MethodCall call) {
          // The copy is made here, where the reading thread holds the connection's lock anyway. A
          // link's stubs go before the link does; the call keeps it for its reply.
          std::shared_ptr<Link> keep = link ? link->shared_from_this() : nullptr;
          std::function<void()> task = [this, calls, target, m, call, keep]() mutable {
            Dispatch(*calls, target, m, std::move(call), keep.get());
          };
          if (m->ordered) {
            RunOrdered(calls, call, std::move(task), link);
          } else {
            RunIncomingCall(call, std::move(task), link);
          }
        });
  }
  object->finishRegistration();
  return object;
}

void Runtime::RunOrdered(const std::shared_ptr<ObjectCalls>& calls, const sdbus::MethodCall& call,
                         std::function<void()> task, Link* link) {
  switch (calls->QueueOrdered(task)) {
    case ObjectCalls::Order::kWaits:
      return;  // the thread running the object's ordered calls runs it next
    case ObjectCalls::Order::kFull:
      RefuseTooBusy(call, link, "of one object wait in order", ObjectCalls::kMaxOrdered, ++m_refusedOrdered);
      return;
    case ObjectCalls::Order::kRunNow:
      break;
  }
  // Never refused for a full queue: the waiting calls are bounded by the object's own queue.
  const bool started = (link ? *link->loop : *m_loop).RunIncoming([calls, first = std::move(task)]() mutable {
    for (std::function<void()> next = std::move(first); next; next = calls->NextOrdered()) next();
  });
  if (started) return;
  // Shutting down: the calls of the object that wait from now on go unanswered, as the reading ends.
  while (calls->NextOrdered()) {
  }
  ReplyError(call, kErrorDisconnected, "shutting down", link);
}

void Runtime::Dispatch(ObjectCalls& calls, void* target, const InterfaceEntry::Method* method,
                       sdbus::MethodCall call, Link* link) {
  // Seen by whoever lets go of the object from here on, until the call has left it again.
  ComPtr<IUnknown> keepAlive = calls.Enter();
  if (!keepAlive) {
    ReplyError(call, kErrorDisconnected, "the object has been disconnected", link);
    return;
  }
  {
    DeferredReleases deferred(*this);
    Invoke(target, method, call, link);
  }
  keepAlive.Reset();
  calls.Leave();  // the object may be destroyed from here on
}

void Runtime::Invoke(void* target, const InterfaceEntry::Method* method, sdbus::MethodCall& call, Link* link) {
  try {
    // A message on a link names no sender: the link names the peer.
    IncomingCall incoming(*this, call, link ? link->peer : call.getSender(), link ? *link->loop : *m_loop);
    method->invoke(incoming, target);
  } catch (const CallFailure& f) {
    ReplyError(call, kErrorHResult, HResultText(f.hr), link);
  } catch (const BadData& e) {
    ReplyError(call, kErrorBadStubData, e.what(), link);
  } catch (const sdbus::Error& e) {
    ReplyError(call, kErrorBadStubData, e.getMessage(), link);
  } catch (...) {
    // An exception escaping the object's method, as COM's stubs report it.
    ReplyError(call, kErrorServerFault, "the method raised an exception", link);
  }
}

bool Runtime::WatchHolderLocked(const std::string& holder) {
  return holder != m_uniqueName && m_watched.insert(holder).second;
}

void Runtime::CheckHolderPresent(const std::string& holder) {
  // The holder may have left before its first hold was recorded; then no signal will come.
  // Without an answer the holder counts as present; its signal will still come.
  std::uint32_t hasOwner = 1;
  if (SUCCEEDED(CallBusDaemon("NameHasOwner", holder, &hasOwner)) && hasOwner == 0) OnNameOwnerChanged(holder, "");
}

void Runtime::DropHolds(const std::string& holder, const std::vector<HeldReferences>& released) {
  std::vector<ReferenceTable::EntryPtr> dead;
  {
    std::lock_guard lock(m_mutex);
    for (const HeldReferences& r : released) {
      for (auto& entry : m_exports.DropHolds(holder, r.id, r.count, false)) dead.push_back(std::move(entry));
    }
    MarkLettingGoLocked(dead);
  }
  LetGo(std::move(dead));
}

void Runtime::DropAllHolds(const std::string& holder) {
  std::vector<ReferenceTable::EntryPtr> dead;
  {
    std::lock_guard lock(m_mutex);
    dead = m_exports.DropHolds(holder, 0, 0, true);
    m_watched.erase(holder);
    MarkLettingGoLocked(dead);
  }
  LetGo(std::move(dead));
}

void Runtime::MarkLettingGoLocked(const std::vector<ReferenceTable::EntryPtr>& dead) {
  std::lock_guard releasing(m_releases->mutex);
  for (auto& entry : dead) m_releases->pending.emplace(entry->identity.Get(), std::this_thread::get_id());
}

void Runtime::LetGo(std::vector<ReferenceTable::EntryPtr> dead) {
  if (dead.empty()) return;
  std::vector<IUnknown*> identities;
  for (auto& entry : dead) {
    identities.push_back(entry->identity.Get());
    // A holder killed during a call into the object it held: the call still runs on a worker,
    // and its reply is sealed against the export, so the export goes only after the call.
    entry->calls->WaitForOtherThreads();
  }
  // The last release may end the runtime: from here on only `releases` is touched.
  const std::shared_ptr<Releases> releases = m_releases;
  dead.clear();
  std::lock_guard lock(releases->mutex);
  for (IUnknown* identity : identities) EraseOneOfThisThread(releases->pending, identity);
  releases->done.notify_all();
}

void Runtime::OnNameOwnerChanged(const std::string& name, const std::string& newOwner) {
  if (!newOwner.empty()) return;
  DropAllHolds(name);
  {
    std::lock_guard lock(m_linksMutex);
    m_noLinkUntil.erase(name);
    m_lostPeers.erase(name);
    m_linksWanted.erase(name);
  }
  m_peerLeft.notify_all();
}

HRESULT Runtime::Disconnect(IUnknown* p) {
  if (p == nullptr) return E_INVALIDARG;
  ComPtr<IUnknown> identity;
  if (FAILED(p->QueryInterface(IUnknown::kIid, identity.PutVoid()))) return E_INVALIDARG;
  ReferenceTable::EntryPtr entry;
  {
    std::lock_guard lock(m_mutex);
    entry = m_exports.Disconnect(identity.Get());
  }
  // A hold dropped on another thread a moment ago may still be letting go of the object, and a
  // call may still run in it. What this very thread does is not waited for: the object's
  // destructor may be the end of a release, or a call to the object may disconnect it. Only the
  // Disconnect that took the object out waits for the calls, so that two calls to the object
  // that both disconnect it do not wait for each other.
  if (entry) {
    entry->calls->WaitForOtherThreads();
    // Called from the object's own call: its stubs answer that call, so they go after it.
    const std::shared_ptr<ObjectCalls> calls = entry->calls;
    calls->KeepWhileThisThreadCalls(std::move(entry));
  }
  std::unique_lock lock(m_releases->mutex);
  m_releases->done.wait(lock, [&] { return !HasOtherThreads(m_releases->pending, identity.Get()); });
  return S_OK;
}

std::size_t Runtime::HoldCount(IUnknown* p) {
  ComPtr<IUnknown> identity;
  if (p == nullptr || FAILED(p->QueryInterface(IUnknown::kIid, identity.PutVoid()))) return 0;
  std::lock_guard lock(m_mutex);
  return m_exports.HoldCount(identity.Get());
}

ObjectRef Runtime::Marshal(IUnknown* p, REFIID iid, const std::string& recipient) {
  if (p == nullptr) return {};
  ComPtr<ProxyManager> manager;
  if (SUCCEEDED(p->QueryInterface(kProxyManagerIid, manager.PutVoid())) && manager) {
    // A proxy travels as the reference of the object it stands for, naming the owner; the
    // owner counts the new holder before the reference leaves.
    auto path = iid == IUnknown::kIid ? std::optional<std::string>(ExportPath(manager->Id(), "IUnknown"))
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
  bool newHolder = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) throw CallFailure{RPC_E_DISCONNECTED};
    auto entry = m_exports.FindOrCreate(identity.Get());
    path = ExportInterfaceLocked(entry, iid);
    if (!path) {
      m_exports.DropIfUnused(entry);
      throw CallFailure{E_NOINTERFACE};
    }
    // Every reference that leaves counts one hold for its recipient, this process included:
    // unmarshalling a reference to one's own object gives that hold back.
    ReferenceTable::AddHold(*entry, recipient, 1);
    newHolder = WatchHolderLocked(recipient);
  }
  if (newHolder) CheckHolderPresent(recipient);
  return {m_uniqueName, *path, GuidToString(iid)};
}

HRESULT Runtime::Unmarshal(const ObjectRef& ref, REFIID iid, void** ppv) {
  *ppv = nullptr;
  if (ref.busName.empty()) return S_OK;
  // Object numbers are per process: only the unique name of the owner says whose object it is
  // (a well-known name could stand for another process and alias one of its objects).
  if (ref.busName[0] != ':') throw BadData("object reference names no unique bus name");
  auto id = IdFromPath(ref.path);
  if (!id) throw BadData("malformed object path '" + ref.path + "'");
  IID refIid = IidFromText(ref.iid);
  if (ref.busName == m_uniqueName) {
    ComPtr<IUnknown> identity;
    {
      std::lock_guard lock(m_mutex);
      auto entry = m_exports.Find(*id);
      if (!entry) return RPC_E_DISCONNECTED;
      identity = entry->identity;
    }
    DropHolds(m_uniqueName, {{*id, 1}});
    return identity->QueryInterface(iid, ppv);
  }
  ComPtr<ProxyManager> manager = ProxyFor(ref.busName, *id);
  manager->AddRemoteReference();
  if (refIid == iid && iid != IUnknown::kIid) return manager->GetInterface(iid, ref.path, ppv);
  return manager->QueryInterface(iid, ppv);
}

ComPtr<ProxyManager> Runtime::ProxyFor(const std::string& owner, std::uint64_t id) {
  std::lock_guard lock(m_proxiesMutex);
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
  std::lock_guard lock(m_proxiesMutex);
  auto it = m_proxies.find({manager->Owner(), manager->Id()});
  if (it != m_proxies.end() && it->second == manager) m_proxies.erase(it);
}

void Runtime::OnManagerCall(sdbus::MethodCall call) {
  const std::string member = call.getMemberName();
  const std::string sender = call.getSender();
  try {
    if (member == "Release") {
      // Only the sender's own holds: the bus names who sent it.
      std::vector<sdbus::Struct<std::uint64_t, std::uint32_t>> released;
      call >> released;
      std::vector<HeldReferences> holds;
      holds.reserve(released.size());
      for (const auto& r : released) holds.push_back({std::get<0>(r), std::get<1>(r)});
      DropHolds(sender, holds);
      return;
    }
    if (member == "Hold") {
      std::uint64_t id = 0;
      std::string holder;
      call >> id >> holder;
      HRESULT hr = RPC_E_DISCONNECTED;
      bool newHolder = false;
      {
        std::lock_guard lock(m_mutex);
        if (auto entry = m_exports.Find(id)) {
          ReferenceTable::AddHold(*entry, holder, 1);
          newHolder = WatchHolderLocked(holder);
          hr = S_OK;
        }
      }
      if (newHolder) CheckHolderPresent(holder);
      auto reply = call.createReply();
      reply << hr;
      reply.send();
      Sent();
      return;
    }
    if (member == "DirectLink") {
      std::string path;
      {
        std::lock_guard lock(m_linksMutex);
        path = m_linkPath;
      }
      auto reply = call.createReply();
      reply << path;
      reply.send();
      Sent();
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
        if (auto entry = m_exports.Find(id)) {
          auto exported = ExportInterfaceLocked(entry, iid);
          hr = exported ? S_OK : E_NOINTERFACE;
          if (exported) path = *exported;
        }
      }
      auto reply = call.createReply();
      reply << hr << sdbus::ObjectPath(path);
      reply.send();
      Sent();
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
      Sent();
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

Runtime::Factory Runtime::OwnClass(const CLSID& clsid) {
  std::lock_guard lock(m_mutex);
  auto it = m_classes.find(clsid);
  return it != m_classes.end() ? it->second : Factory();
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
  constexpr std::uint32_t kPrimaryOwner = 1, kOwnedByAnother = 3;
  if (answer == kPrimaryOwner) return S_OK;
  return answer == kOwnedByAnother ? HRESULT_SERVICE_ALREADY_RUNNING : CO_E_SERVER_EXEC_FAILURE;
}

void Runtime::ReleaseName(const std::string& name) { CallBusDaemon("ReleaseName", name, nullptr); }

}  // namespace lx::bus
