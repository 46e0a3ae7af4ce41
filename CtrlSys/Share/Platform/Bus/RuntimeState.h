// The bus state of one process: its connection, the worker pool, the objects it exports with
// the remote holds on them, its table of proxies, and its class objects when it is a local
// server. Internal to the bus layer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Bus/DirectLink.h"
#include "Platform/Bus/EventLoop.h"
#include "Platform/Bus/ReferenceTable.h"
#include "Platform/Bus/Runtime.h"
#include "Platform/Bus/WorkerPool.h"

namespace lx::bus {

// Where the management interface of every process lives.
inline constexpr const char* kManagerPath = "/lx";
inline constexpr const char* kManagerInterface = LX_BUS_PREFIX ".Lx.Exporter";
inline constexpr const char* kErrorDisconnected = LX_BUS_PREFIX ".Lx.Error.Disconnected";
inline constexpr const char* kErrorServerFault = LX_BUS_PREFIX ".Lx.Error.ServerFault";
inline constexpr const char* kErrorBadStubData = LX_BUS_PREFIX ".Lx.Error.BadStubData";
// The daemon's own name for a peer that takes no more: a caller hears RPC_S_SERVER_TOO_BUSY.
inline constexpr const char* kErrorTooBusy = "org.freedesktop.DBus.Error.LimitsExceeded";
// A failure with an HRESULT of its own; the message is the HRESULT in hexadecimal.
inline constexpr const char* kErrorHResult = LX_BUS_PREFIX ".Lx.Error.HResult";

// A direct connection to one peer process (DirectLink.h), read by the same workers as the bus.
// Both ends call and answer over it what they call of each other's exported objects; everything
// else (holds, releases, interface queries, creation) goes through the bus.
struct Link : std::enable_shared_from_this<Link> {
  std::string peer;  // the peer's unique bus name
  std::unique_ptr<sdbus::IConnection> connection;
  int fd = -1;                      // the connection's socket, closed with it
  std::unique_ptr<EventLoop> loop;  // ends before the connection
  std::atomic<bool> lost{false};
};

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  // The process's runtime, connected on first use. Throws sdbus::Error when no bus answers.
  static std::shared_ptr<Runtime> Get();
  // The runtime if it was ever started, else null (never connects).
  static std::shared_ptr<Runtime> Existing();
  // Shuts the process's runtime down and forgets it: the next Get connects again.
  static void Forget();
  // The process's runtime and those being shut down right now (forgotten, or replaced after a
  // lost connection), whose exports stay until their workers have stopped: an object that ends
  // meanwhile, on one of those workers say, is disconnected from each of them.
  static std::vector<std::shared_ptr<Runtime>> WithExports();

  explicit Runtime(std::unique_ptr<sdbus::IConnection> connection);
  ~Runtime();

  sdbus::IConnection& Connection() { return *m_connection; }
  const std::string& UniqueName() const { return m_uniqueName; }
  std::uint64_t CallTimeoutUs() const { return m_callTimeoutUs; }
  // Runs the task of an incoming call: on the thread that read it, else on a worker (see
  // EventLoop). False once the runtime is shutting down.
  bool RunIncoming(std::function<void()> task) { return m_loop->RunIncoming(std::move(task)); }
  // The same for an incoming call, which is answered an error instead when it cannot be run
  // (shutting down, or too many calls waiting: counted and logged).
  void RunIncomingCall(const sdbus::MethodCall& call, std::function<void()> task, Link* link = nullptr);
  // Called after a message was sent on the connection (`replyTimeoutUs`: the time-out of the
  // reply it waits for, 0 for none): the event loop then also waits for room to write what the
  // socket did not take at once, and for a time-out shorter than its longest sleep.
  void Sent(std::uint64_t replyTimeoutUs = 0) { m_loop->Sent(replyTimeoutUs); }
  // True once the connection failed under the runtime (the bus or the daemon dropped it).
  bool ConnectionLost() const { return m_disconnected; }

  // Sends `call` through `proxy` and waits for the reply, at most `timeoutUs` (0: the process's
  // call time-out). Answers S_OK with the reply, or the RPC HRESULT of the failure.
  // `link`: the direct link the proxy's connection is, null for the bus.
  HRESULT CallAndWait(sdbus::IProxy& proxy, const sdbus::MethodCall& call, sdbus::MethodReply& reply,
                      std::uint64_t timeoutUs = 0, Link* link = nullptr);
  // Sends `call` through `proxy` (over `link`, or through the bus when null) without waiting:
  // the completion of the PostCall the thread runs gets the reply's HRESULT, or the failure, once
  // known; the remote object (`object`, so that its owner keeps it exported as during a call that
  // waits), the proxy and the link are kept until then. S_OK once sent; else the failure, the
  // completion left with the PostCall.
  HRESULT Post(IUnknown* object, const std::shared_ptr<sdbus::IProxy>& proxy, const sdbus::MethodCall& call,
               std::uint64_t timeoutUs, const std::shared_ptr<Link>& link);

  // Direct links. A process that offers them answers the management interface's DirectLink
  // with the path of its direct socket; one that uses them links to every peer it calls that
  // offers them, on its first call, and again on the first call after a link was lost.
  HRESULT OfferDirectLinks();
  void UseDirectLinks();
  // Links to `owner` as a process that uses links would (a sink's process): PreferDirectLink.
  void WantLinkTo(const std::string& owner);
  // The live link to `owner`, made now when this process uses links and `owner` offers them;
  // else null (the call goes through the bus).
  std::shared_ptr<Link> LinkTo(const std::string& owner);
  // Changes whenever a link is made or lost: a proxy asks LinkTo again only then.
  std::uint64_t LinkGeneration() const { return m_linkGeneration; }
  // The number of live links, and of the calls sent over links so far (tests and benchmarks).
  std::size_t LinkCount();
  std::uint64_t LinkedCalls() const { return m_linkedCalls.load(std::memory_order_relaxed); }
  // When the link to `owner` was lost, waits (at most `timeout`) until the bus tells that
  // `owner` left it: a link closes as its peer ends, a moment before the bus notices.
  void AwaitLostPeerLeaving(const std::string& owner, std::chrono::milliseconds timeout);
  // Whether `name` has an owner on the bus; nothing when the bus cannot answer.
  std::optional<bool> NameHasOwner(const std::string& name);
  // Sends a call to the management interface of `busName`; `timeoutUs` as for CallAndWait.
  HRESULT CallManager(const std::string& busName, const char* method,
                      const std::function<void(sdbus::MethodCall&)>& write, sdbus::MethodReply& reply,
                      std::uint64_t timeoutUs = 0);
  void CallManagerNoReply(const std::string& busName, const char* method,
                          const std::function<void(sdbus::MethodCall&)>& write);

  // Gives `count` references to object `id` of `owner` back. Let go of during an incoming call
  // on this thread, they wait for the end of the call and go to each owner in one message.
  void ReleaseRemote(const std::string& owner, std::uint64_t id, std::uint32_t count);

  // Marshalling of interface pointers: `recipient` is the bus name that receives the reference.
  ObjectRef Marshal(IUnknown* p, REFIID iid, const std::string& recipient);
  // Unmarshalling: a reference to one of this process's objects gives the object itself.
  HRESULT Unmarshal(const ObjectRef& ref, REFIID iid, void** ppv);

  // Proxy managers: one per remote object.
  void ForgetProxy(ProxyManager* manager);

  // Exported objects.
  HRESULT Disconnect(IUnknown* p);
  std::size_t HoldCount(IUnknown* p);

  // Class objects of a local server.
  using Factory = std::function<HRESULT(REFIID, void**)>;
  void AddClass(const CLSID& clsid, Factory factory);
  void RemoveClass(const CLSID& clsid);
  // The factory of a class this process serves itself, or an empty one.
  Factory OwnClass(const CLSID& clsid);
  // Takes the well-known bus name, after which creation requests arrive.
  HRESULT RequestName(const std::string& name);
  void ReleaseName(const std::string& name);

  // The end of the process's bus life, in order: calls arriving from now on are refused and
  // calls in progress outward answer RPC_E_DISCONNECTED, the reading ends (nothing is read any
  // more), the queued incoming calls are dropped, the running ones finish and the workers are
  // joined, and the exports and class objects are dropped. The connection itself closes with the last proxy, which keeps the runtime.
  // Later calls through the runtime answer RPC_E_DISCONNECTED at once. Idempotent.
  void Shutdown();

 private:
  using Entry = ReferenceTable::Entry;
  using Exported = ReferenceTable::Exported;
  struct CallWaiter;
  class DeferredReleases;

  // Wakes every caller waiting for a reply, and completes every call sent without waiting: the
  // runtime ends or its connection is lost; with `link`, only those waiting on that link.
  void AbortWaiters(const Link* link = nullptr);
  // The answer of a call that waited, once its reply or error has arrived: S_OK with the reply,
  // or the failure. Called under the waiter's lock.
  static HRESULT ResultOf(CallWaiter& waiter, sdbus::MethodReply& reply);
  // The end of a call sent without waiting: taken out of the waiters, its completion called.
  void FinishPosted(const std::shared_ptr<CallWaiter>& waiter, HRESULT hr);
  // Runs an incoming call of a sink's method in the object's order (ObjectCalls::QueueOrdered).
  void RunOrdered(const std::shared_ptr<ObjectCalls>& calls, const sdbus::MethodCall& call, std::function<void()> task,
                  Link* link);
  // Answers a call refused because `waiting` calls wait already (`where`): logged with `refused`,
  // the count of such refusals so far.
  void RefuseTooBusy(const sdbus::MethodCall& call, Link* link, const char* where, std::size_t waiting,
                     std::uint64_t refused);

  // A verified peer's socket becomes a link, its exported objects served over it too.
  std::shared_ptr<Link> AddLink(PeerSocket peer);
  // Whether the bus names the process at the other end of the socket as the name it claims.
  bool PeerIsWhoItClaims(const PeerSocket& peer);
  std::shared_ptr<Link> MakeLink(const std::string& owner);
  void OnLinkLost(Link& link);
  // Moves the lost links that may be let go of now to `finished`. Called under m_linksMutex.
  void TakeFinishedLinksLocked(std::vector<std::shared_ptr<Link>>& finished);
  // The stubs of one exported interface on `connection` (the bus's or a link's).
  std::unique_ptr<sdbus::IObject> MakeStubs(sdbus::IConnection& connection, const std::string& path,
                                            const InterfaceEntry& itf, const std::shared_ptr<ObjectCalls>& calls,
                                            void* target, Link* link);

  // The object path of `iid` on `entry`, exporting the interface on first use. Called locked.
  std::optional<std::string> ExportInterfaceLocked(const std::shared_ptr<Entry>& entry, REFIID iid);
  void Dispatch(ObjectCalls& calls, void* target, const InterfaceEntry::Method* method, sdbus::MethodCall call,
                Link* link);
  // Runs the object's method for the call, answering the failures of the call itself.
  void Invoke(void* target, const InterfaceEntry::Method* method, sdbus::MethodCall& call, Link* link);
  void OnManagerCall(sdbus::MethodCall call);
  void OnNameOwnerChanged(const std::string& name, const std::string& newOwner);
  void DropHolds(const std::string& holder, const std::vector<HeldReferences>& released);
  void DropAllHolds(const std::string& holder);
  // Puts entries that lost their last hold on the list Disconnect waits for. Called locked.
  void MarkLettingGoLocked(const std::vector<ReferenceTable::EntryPtr>& dead);
  // Lets go of such entries, once the calls other threads run in them have ended. Called unlocked.
  void LetGo(std::vector<ReferenceTable::EntryPtr> dead);
  void SendReleases(const std::string& owner, const std::vector<HeldReferences>& released);
  ComPtr<ProxyManager> ProxyFor(const std::string& owner, std::uint64_t id);
  void ReplyError(const sdbus::MethodCall& call, const char* name, const std::string& text, Link* link = nullptr);
  // Whether `holder` is another process holding references here for the first time; it is
  // watched from now on. Called locked; the caller then checks it is still there, unlocked.
  bool WatchHolderLocked(const std::string& holder);
  void CheckHolderPresent(const std::string& holder);
  // A call to the bus daemon with one name argument; `answer` receives its result (a bool as 0/1).
  HRESULT CallBusDaemon(const char* method, const std::string& name, std::uint32_t* answer);

  std::mutex m_waitersMutex;
  std::set<std::shared_ptr<CallWaiter>> m_waiters;

  std::unique_ptr<sdbus::IConnection> m_connection;
  std::string m_uniqueName;
  std::uint64_t m_callTimeoutUs;
  WorkerPool m_pool;
  std::unique_ptr<sdbus::IObject> m_manager;
  std::atomic<bool> m_stopping{false};
  std::atomic<std::uint64_t> m_refusedOrdered{0};  // calls of sinks refused: too many waited in order
  std::atomic<bool> m_disconnected{false};
  std::unique_ptr<EventLoop> m_loop;

  std::mutex m_mutex;  // never taken while reading
  ReferenceTable m_exports;
  std::set<std::string> m_watched;  // holders whose disappearance has been checked for
  std::map<CLSID, Factory> m_classes;
  // The proxy managers, behind their own lock: unmarshalling and releasing a reference to another
  // process's object never waits for the exports.
  std::mutex m_proxiesMutex;
  std::map<std::pair<std::string, std::uint64_t>, ProxyManager*> m_proxies;
  // Objects whose last hold a thread has dropped and whose references it is still letting go of,
  // outside the lock. Disconnect waits for them (and for the calls running in the object it took
  // out, which each object counts itself): an object that counts no references of its own may be
  // destroyed as soon as Disconnect returns. Kept apart from the runtime, which the last of those
  // releases may end.
  struct Releases {
    std::mutex mutex;
    std::condition_variable done;
    std::multimap<IUnknown*, std::thread::id> pending;
  };
  const std::shared_ptr<Releases> m_releases = std::make_shared<Releases>();

  // Direct links, behind their own lock, taken after m_mutex when both are.
  std::mutex m_linksMutex;
  std::atomic<std::uint64_t> m_linkGeneration{1};
  std::atomic<std::uint64_t> m_linkedCalls{0};
  bool m_useLinks = false;
  std::set<std::string> m_linksWanted;  // owners linked to although this process uses no links
  std::unique_ptr<DirectListener> m_listener;
  std::string m_linkPath;  // empty: no links offered
  std::map<std::string, std::shared_ptr<Link>> m_links;
  std::set<std::string> m_linking;  // owners a thread is linking to right now
  // Owners not to ask again before the time given: they offer no links (until they leave the
  // bus), or linking failed a moment ago.
  std::map<std::string, std::chrono::steady_clock::time_point> m_noLinkUntil;
  // Lost links (and links replaced by a newer one to the same peer), let go of once nothing uses
  // them any more and their reading has ended. Every link started is here or in m_links.
  std::vector<std::shared_ptr<Link>> m_lostLinks;
  // The peers of lost links that are still on the bus, as far as this process has heard.
  std::set<std::string> m_lostPeers;
  std::condition_variable m_peerLeft;
};

// The references that the incoming call running on this thread lets go of (its arguments, say):
// sent when the call is done, one message to each owner, instead of one message per reference.
class Runtime::DeferredReleases {
 public:
  explicit DeferredReleases(Runtime& runtime);
  ~DeferredReleases();  // sends what is left
  DeferredReleases(const DeferredReleases&) = delete;
  DeferredReleases& operator=(const DeferredReleases&) = delete;

  // What this thread collects for `runtime`, or null outside an incoming call of it.
  static DeferredReleases* Current(const Runtime& runtime);
  void Add(const std::string& owner, std::uint64_t id, std::uint32_t count);

 private:
  void Send();

  static thread_local DeferredReleases* s_current;
  Runtime& m_runtime;
  DeferredReleases* const m_outer;
  std::vector<std::pair<std::string, std::vector<HeldReferences>>> m_byOwner;
  std::size_t m_count = 0;
};

}  // namespace lx::bus
