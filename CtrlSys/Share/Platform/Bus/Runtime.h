// What the generated proxies and stubs are built on: the table of interfaces that have a proxy
// and a stub in this process, the remote-object identity (ProxyManager) with its interface
// proxies, and the outgoing and incoming call objects that marshal parameters, interface
// pointers included.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bus/BusPrefix.h"
#include "Platform/Bus/Marshal.h"
#include "Platform/Com/Unknown.h"

namespace lx::bus {

// What a call gives when the data on the wire does not match the interface.
inline constexpr HRESULT kBadStubData = MakeHResult(0x800706F7);  // RPC_X_BAD_STUB_DATA

// Thrown inside the call objects when an interface pointer cannot be marshalled or
// unmarshalled; the call then answers `hr`.
struct CallFailure {
  HRESULT hr;
};

// The IID under which a proxy answers with its ProxyManager (never crosses the bus).
inline constexpr IID kProxyManagerIid = lx::Guid("{5D1B5F0C-3E52-4C8B-9A51-2F7C1B0E6A11}");

class Runtime;
class EventLoop;
struct Link;
class ProxyManager;
class InterfaceProxy;
class IncomingCall;

// An interface pointer on the wire: the owning process's unique bus name, the object path of
// the exported interface and its IID. All empty for a null pointer.
struct ObjectRef {
  std::string busName;
  std::string path;
  std::string iid;
};

// One interface with a generated proxy and stub.
struct InterfaceEntry {
  struct Method {
    std::string dbusInterface;  // the interface that declares it (a base's methods keep theirs)
    const char* name;
    std::string inSignature;
    std::string outSignature;
    std::vector<std::string> inNames;
    std::vector<std::string> outNames;
    void (*invoke)(IncomingCall& call, void* target);
    // A sink's method: the calls of such methods to one object run one at a time, in the order
    // they arrived, so that calls sent without waiting (PostCall) are not reordered by the
    // worker threads.
    bool ordered;
  };
  IID iid;
  const char* name;
  std::vector<Method> methods;
  InterfaceProxy* (*createProxy)(ProxyManager& manager, std::string path);
};

// Called by the generated code at start-up; later lookups find the interface by IID.
void RegisterInterface(InterfaceEntry entry);
const InterfaceEntry* FindInterface(REFIID iid);

// The D-Bus interface name of a COM interface (LX_BUS_PREFIX ".ILxData").
std::string DbusInterfaceName(const char* name);

// The remote object as this process sees it: the identity that QueryInterface(IUnknown) gives,
// holding one interface proxy per interface asked for. One per remote object per process.
class ProxyManager final : public IUnknown {
 public:
  ProxyManager(std::shared_ptr<Runtime> runtime, std::string owner, std::uint64_t id);
  ~ProxyManager() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Increments the count unless it already reached 0 (the manager is on its way out).
  bool TryAddRef();
  // One more reference that the owner counts for this process (a marshalled reference arrived).
  void AddRemoteReference() { ++m_remoteRefs; }
  // The interface proxy for `iid`, made from `path` when known (else the owner is asked).
  HRESULT GetInterface(REFIID iid, const std::string& path, void** ppv);

  const std::string& Owner() const { return m_owner; }
  std::uint64_t Id() const { return m_id; }
  Runtime& GetRuntime() const { return *m_runtime; }
  // The path of an interface proxy already made for `iid`, if any.
  std::optional<std::string> PathOf(REFIID iid);

 private:
  std::shared_ptr<Runtime> m_runtime;
  std::string m_owner;
  std::uint64_t m_id;
  std::atomic<ULONG> m_refs{1};
  std::atomic<std::uint32_t> m_remoteRefs{0};
  std::mutex m_mutex;
  std::map<IID, std::unique_ptr<InterfaceProxy>> m_proxies;
};

class OutgoingCall;

// Base of every generated interface proxy: its IUnknown goes to the manager, its methods call
// the remote interface at `path`.
class InterfaceProxy {
 public:
  InterfaceProxy(ProxyManager& manager, std::string path, const char* dbusInterface);
  virtual ~InterfaceProxy();

  // The generated class's interface pointer.
  virtual void* InterfacePointer() = 0;
  const std::string& Path() const { return m_path; }

 protected:
  HRESULT ManagerQueryInterface(REFIID riid, void** ppv) { return m_manager.QueryInterface(riid, ppv); }
  ULONG ManagerAddRef() { return m_manager.AddRef(); }
  ULONG ManagerRelease() { return m_manager.Release(); }

  // Runs one remote call: `write` marshals the in-parameters, `read` unmarshals the
  // out-parameters of the reply. Transport failures give the RPC HRESULTs. A reply that takes
  // longer than `timeoutMs` (the method's time-out; 0: the process's) is given up.
  template <class Write, class Read>
  HRESULT Call(const char* dbusInterface, const char* method, std::uint32_t timeoutMs, Write&& write, Read&& read);
  // The same for a method of a sink: sent without waiting for its reply when the thread makes the
  // call inside lx::bus::PostCall for this object (SinkCalls.h), answering S_OK once sent.
  template <class Write, class Read>
  HRESULT CallOrPost(const char* dbusInterface, const char* method, std::uint32_t timeoutMs, Write&& write,
                     Read&& read);

 private:
  friend class OutgoingCall;
  // Where the next call goes: over the direct link to the owner when there is one, else through
  // the bus (`link` null). Kept by the call that uses it, its proxy ending before its link.
  struct Route {
    std::shared_ptr<Link> link;
    std::shared_ptr<sdbus::IProxy> proxy;
  };
  Route CurrentRoute();

  ProxyManager& m_manager;
  std::string m_path;
  std::string m_dbusInterface;
  std::shared_ptr<sdbus::IProxy> m_proxy;
  std::mutex m_routeMutex;
  std::uint64_t m_routeGeneration = 0;  // the runtime's link generation the route was chosen in
  std::shared_ptr<Link> m_link;
  std::shared_ptr<sdbus::IProxy> m_linkProxy;  // on m_link's connection
};

// What both ends of a call share: interface pointers marshalled for `peer` (the process on the
// other end) and unmarshalled through this process's runtime.
class CallBase {
 protected:
  CallBase(Runtime& runtime, std::string peer) : m_runtime(runtime), m_peer(std::move(peer)) {}

  void WriteInterface(Message& m, IUnknown* p, REFIID iid);
  template <class I>
  void WriteInterfaces(Message& m, const std::vector<ComPtr<I>>& v) {
    m.openContainer("(sos)");
    for (const ComPtr<I>& p : v) WriteInterface(m, p.Get(), I::kIid);
    m.closeContainer();
  }
  void ReadInterface(Message& m, REFIID iid, void** ppv);
  template <class I>
  void ReadInterfaces(Message& m, std::vector<ComPtr<I>>& v) {
    ReadInterfaceArray(m, I::kIid, [&v](void* q) {
      ComPtr<I> c;
      c.Attach(static_cast<I*>(q));
      v.push_back(std::move(c));
    });
  }

  // Counts the most bytes a value adds to the message; throws CallFailure with
  // RPC_E_MESSAGE_TOO_LARGE once the message would exceed what the layer sends.
  void Account(std::size_t wireBound);

  Runtime& m_runtime;
  std::string m_peer;

 private:
  std::size_t m_wireBound = 0;
  void ReadInterfaceArray(Message& m, REFIID iid, const std::function<void(void*)>& add);
};

// One call from a proxy. Parameters are written in definition order: first the mask of
// null out-pointers, then the in and in-out values; the reply holds the HRESULT, then the out
// and in-out values.
class OutgoingCall : private CallBase {
 public:
  OutgoingCall(InterfaceProxy& proxy, const char* dbusInterface, const char* method, std::uint32_t timeoutMs = 0);

  void NullMask(std::initializer_list<bool> nulls);
  template <class T>
  void In(const T& v) {
    Account(WireBound(v));
    Write(m_call, v);
  }
  // An in-out value; a null pointer sends a default value (the callee sees the null).
  template <class T>
  void InOut(const T* p) { In(p ? *p : T{}); }
  void InInterface(IUnknown* p, REFIID iid) { WriteInterface(m_call, p, iid); }
  template <class I>
  void InInterfaces(const std::vector<ComPtr<I>>& v) { WriteInterfaces(m_call, v); }

  // Sends and waits. Answers the callee's HRESULT, or the RPC HRESULT when the call failed.
  HRESULT Send();
  // Sends without waiting: the completion of the PostCall this thread runs gets the outcome.
  // S_OK once sent; a failure when the call could not be sent (the completion then still waits).
  HRESULT Post();
  bool Delivered() const { return m_delivered; }

  template <class T>
  void Out(T* p) {
    T v{};
    Read(m_reply, v);
    if (p) *p = std::move(v);
  }
  template <class I>
  void OutInterface(I** pp) {
    ComPtr<I> p;
    ReadInterface(m_reply, I::kIid, p.PutVoid());
    if (pp) *pp = p.Detach();
  }
  template <class I>
  void OutInterfaces(std::vector<ComPtr<I>>* p) {
    std::vector<ComPtr<I>> v;
    ReadInterfaces(m_reply, v);
    if (p) *p = std::move(v);
  }

 private:
  InterfaceProxy& m_proxy;
  InterfaceProxy::Route m_route;
  std::uint64_t m_timeoutUs;  // 0: the process's
  sdbus::MethodCall m_call;
  sdbus::MethodReply m_reply;
  bool m_delivered = false;
};

// One call arriving at an exported interface, run on a worker thread.
class IncomingCall : private CallBase {
 public:
  // Reads and answers `call`, which outlives it, from `peer` (the caller's unique bus name) on the
  // connection that `loop` reads.
  IncomingCall(Runtime& runtime, sdbus::MethodCall& call, std::string peer, EventLoop& loop);

  // The null flags of the out-pointers, in order.
  std::vector<bool> NullMask(std::size_t count);
  template <class T>
  void In(T& v) { Read(m_call, v); }
  template <class I>
  void InInterface(ComPtr<I>& p) { ReadInterface(m_call, I::kIid, p.PutVoid()); }
  template <class I>
  void InInterfaces(std::vector<ComPtr<I>>& v) { ReadInterfaces(m_call, v); }

  void BeginReply(HRESULT hr);
  template <class T>
  void Out(const T& v) {
    Account(WireBound(v));
    Write(m_reply, v);
  }
  void OutInterface(IUnknown* p, REFIID iid) { WriteInterface(m_reply, p, iid); }
  template <class I>
  void OutInterfaces(const std::vector<ComPtr<I>>& v) { WriteInterfaces(m_reply, v); }
  void SendReply();

 private:
  // A reference, not a copy: every copy of a message takes and gives back a reference under the
  // connection's lock, which the reading thread holds while it reads.
  sdbus::MethodCall& m_call;
  EventLoop& m_loop;
  sdbus::MethodReply m_reply;
};

namespace generated {
// Called by every generated interface library: installs the activator of CoCreateInstance.
bool InstallActivatorOnce();
}  // namespace generated

// Turns the failure of a call (a D-Bus error) into the HRESULT that COM gives.
HRESULT HResultFromBusError(const std::string& name, const std::string& message);

namespace detail {
// Whether the thread runs a PostCall for the interface pointer `target` whose call is still to
// be sent (SinkCalls.h).
bool PostWanted(const void* target);
// Runs `call` (which makes an OutgoingCall) turning what the call objects throw into HRESULTs.
template <class MakeCall>
HRESULT Guarded(MakeCall&& call) {
  try {
    return call();
  } catch (const CallFailure& f) {
    return f.hr;
  } catch (const BadData&) {
    return kBadStubData;
  } catch (const sdbus::Error&) {
    return E_INVALIDARG;  // a value D-Bus refuses to carry, such as text that is not UTF-8
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
}  // namespace detail

template <class Write, class Read>
HRESULT InterfaceProxy::Call(const char* dbusInterface, const char* method, std::uint32_t timeoutMs, Write&& write,
                             Read&& read) {
  return detail::Guarded([&] {
    OutgoingCall call(*this, dbusInterface, method, timeoutMs);
    write(call);
    HRESULT hr = call.Send();
    if (!call.Delivered()) return hr;
    try {
      read(call);
    } catch (const sdbus::Error&) {
      return kBadStubData;
    }
    return hr;
  });
}

template <class Write, class Read>
HRESULT InterfaceProxy::CallOrPost(const char* dbusInterface, const char* method, std::uint32_t timeoutMs,
                                   Write&& write, Read&& read) {
  if (!detail::PostWanted(InterfacePointer())) return Call(dbusInterface, method, timeoutMs, write, read);
  return detail::Guarded([&] {
    OutgoingCall call(*this, dbusInterface, method, timeoutMs);
    write(call);
    return call.Post();
  });
}

}  // namespace lx::bus
