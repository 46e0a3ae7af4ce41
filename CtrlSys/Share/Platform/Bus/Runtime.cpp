#include "Platform/Bus/Runtime.h"

// The process's runtime: its connection and event loop, its life (start, loss, shut-down) and
// the outgoing calls that wait for their replies.
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/RuntimeState.h"
#include "Platform/Bus/SinkCalls.h"
#include "Platform/Bus/WhichBus.h"

namespace lx::bus {

namespace {

// The process's runtime, and what the process asked of direct links for every runtime it
// connects. Never destroyed: a thread that outlives main (a keep-alive registration left inside
// a call to a hung host agent, which lets its process object go when that call fails) may reach
// the runtime while the program's statics go, and must find it stopped, not freed.
struct ProcessRuntime {
  std::mutex mutex;
  std::shared_ptr<Runtime> runtime;
  std::vector<std::shared_ptr<Runtime>> ending;  // taken out of `runtime`, their shut-down under way
  bool offerLinks = false;
  bool useLinks = false;
};

ProcessRuntime& Process() {
  static ProcessRuntime* process = new ProcessRuntime;
  return *process;
}

// Static destruction stops the runtime on the exiting thread, so that its workers and event loop
// do not run on into the exit; the runtime itself stays, which also keeps the last reference
// from falling to a proxy released on one of its own workers.
struct StopAtExit {
  ~StopAtExit() {
    if (const std::shared_ptr<Runtime> runtime = Runtime::Existing()) runtime->Shutdown();
  }
};
StopAtExit gStopAtExit;

// Shuts down a runtime that was listed as ending when it was taken out of the process's slot,
// and takes it off that list once its exports are gone (the shut-down's last step).
void EndRuntime(const std::shared_ptr<Runtime>& runtime) {
  runtime->Shutdown();
  ProcessRuntime& process = Process();
  std::lock_guard lock(process.mutex);
  std::erase(process.ending, runtime);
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
  ProcessRuntime& process = Process();
  std::shared_ptr<Runtime> lost;
  std::shared_ptr<Runtime> current;
  {
    std::lock_guard lock(process.mutex);
    // A connection the daemon dropped while the bus is still there is opened again; what was
    // exported or held through the old one is gone with its unique name.
    if (process.runtime && process.runtime->ConnectionLost()) {
      lost = std::move(process.runtime);
      process.ending.push_back(lost);
    }
    if (!process.runtime) {
      process.runtime = std::make_shared<Runtime>(OpenConnection());
      if (process.useLinks) process.runtime->UseDirectLinks();
      if (process.offerLinks) process.runtime->OfferDirectLinks();
    }
    current = process.runtime;
  }
  if (lost) EndRuntime(lost);
  return current;
}

std::shared_ptr<Runtime> Runtime::Existing() {
  ProcessRuntime& process = Process();
  std::lock_guard lock(process.mutex);
  return process.runtime;
}

void Runtime::Forget() {
  ProcessRuntime& process = Process();
  std::shared_ptr<Runtime> ending;
  {
    std::lock_guard lock(process.mutex);
    ending = std::move(process.runtime);
    if (ending) process.ending.push_back(ending);
  }
  if (ending) EndRuntime(ending);
}

std::vector<std::shared_ptr<Runtime>> Runtime::WithExports() {
  ProcessRuntime& process = Process();
  std::lock_guard lock(process.mutex);
  std::vector<std::shared_ptr<Runtime>> runtimes = process.ending;
  if (process.runtime) runtimes.push_back(process.runtime);
  return runtimes;
}

void EndBusConnectionForTest() { Runtime::Forget(); }

HRESULT OfferDirectLinks() {
  ProcessRuntime& process = Process();
  try {
    std::shared_ptr<Runtime> runtime = Runtime::Get();
    {
      std::lock_guard lock(process.mutex);
      process.offerLinks = true;
    }
    return runtime->OfferDirectLinks();
  } catch (const sdbus::Error& e) {
    return HResultFromBusError(e.getName(), e.getMessage());
  }
}

void UseDirectLinks() {
  ProcessRuntime& process = Process();
  {
    std::lock_guard lock(process.mutex);
    process.useLinks = true;
  }
  if (auto runtime = Runtime::Existing()) runtime->UseDirectLinks();
}

std::size_t DirectLinkCount() {
  auto runtime = Runtime::Existing();
  return runtime ? runtime->LinkCount() : 0;
}

std::uint64_t DirectLinkCallCount() {
  auto runtime = Runtime::Existing();
  return runtime ? runtime->LinkedCalls() : 0;
}

Runtime::Runtime(std::unique_ptr<sdbus::IConnection> connection)
    : m_connection(std::move(connection)),
      m_uniqueName(m_connection->getUniqueName()),
      m_callTimeoutUs(CallTimeoutFromEnvironment()),
      m_pool(MinWorkers(), kMaxWorkers) {
  m_manager = sdbus::createObject(*m_connection, kManagerPath);
  auto post = [this](sdbus::MethodCall call) {
    RunIncomingCall(call, [this, call] { OnManagerCall(call); });
  };
  m_manager->registerMethod(kManagerInterface, "Hold", "ts", {"id", "holder"}, "i", {"hresult"}, post);
  sdbus::Flags noReply;
  noReply.set(sdbus::Flags::METHOD_NO_REPLY);
  m_manager->registerMethod(kManagerInterface, "Release", "a(tu)", {"released"}, "", {}, post, noReply);
  m_manager->registerMethod(kManagerInterface, "QueryInterface", "ts", {"id", "iid"}, "io", {"hresult", "path"}, post);
  m_manager->registerMethod(kManagerInterface, "DirectLink", "", {}, "s", {"path"}, post);
  m_manager->registerMethod(kManagerInterface, "CreateInstance", "ss", {"clsid", "iid"}, "i(sos)",
                            {"hresult", "object"}, post);
  m_manager->finishRegistration();
  m_connection->addMatch(
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
      [this](sdbus::Message& m) {
        std::string name, oldOwner, newOwner;
        m >> name >> oldOwner >> newOwner;
        if (name.empty() || name[0] != ':' || !newOwner.empty()) return;
        RunIncoming([this, name] { OnNameOwnerChanged(name, ""); });
      },
      sdbus::floating_slot);
  m_loop = std::make_unique<EventLoop>(*m_connection, m_pool, [this] {
    // The bus went away or dropped the connection. Calls in progress fail; a local server has
    // nobody left to serve (it is started again on the next creation request).
    m_disconnected = true;
    AbortWaiters();
    PostQuit();
  });
  m_loop->Start();
}

Runtime::~Runtime() { Shutdown(); }

void Runtime::Shutdown() {
  if (m_stopping.exchange(true)) return;
  AbortWaiters();
  std::unique_ptr<DirectListener> listener;
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lock(m_linksMutex);
    listener = std::move(m_listener);
    for (auto& [peer, link] : m_links) links.push_back(link);
    links.insert(links.end(), m_lostLinks.begin(), m_lostLinks.end());
    m_links.clear();
    m_lostLinks.clear();
  }
  listener.reset();  // no link is made from here on
  // The reading first: once it has ended nothing posts to the pool while the pool stops. A call
  // read last runs on a worker, which the pool joins.
  for (const auto& link : links) {
    link->loop->Stop();
    // The peer hears the end at once, even while a proxy here still holds the link's connection.
    try {
      ::shutdown(link->connection->getEventLoopPollData().fd, SHUT_RDWR);
    } catch (const sdbus::Error&) {
      // The connection has failed already: the peer has heard.
    }
  }
  m_loop->Stop();
  m_pool.Stop();
  std::vector<ReferenceTable::EntryPtr> entries;
  {
    std::lock_guard lock(m_mutex);
    entries = m_exports.TakeAll();
    m_classes.clear();
    // An object that another thread ends meanwhile (one that counts no references of its own,
    // which its owner disconnects before its end) waits in its disconnection until it is let go.
    MarkLettingGoLocked(entries);
  }
  LetGo(std::move(entries));  // outside the lock: letting go of an object may call back into the runtime
  m_manager.reset();
}

void Runtime::RunIncomingCall(const sdbus::MethodCall& call, std::function<void()> task, Link* link) {
  switch ((link ? *link->loop : *m_loop).RunIncomingCall(std::move(task))) {
    case Posted::kQueued:
      return;
    case Posted::kStopped:
      ReplyError(call, kErrorDisconnected, "shutting down", link);
      return;
    case Posted::kFull:
      RefuseTooBusy(call, link, "wait for a worker", kMaxQueuedCalls, m_pool.RefusedCalls());
      return;
  }
}

void Runtime::RefuseTooBusy(const sdbus::MethodCall& call, Link* link, const char* where, std::size_t waiting,
                            std::uint64_t refused) {
  // The first refusal, then one line in a thousand: a flood must not flood the log as well.
  if (refused % 1000 == 1) {
    std::fprintf(stderr, "lxbus: %zu calls %s; %s refused (%llu refused so far)\n", waiting, where,
                 call.getMemberName().c_str(), static_cast<unsigned long long>(refused));
  }
  ReplyError(call, kErrorTooBusy, "too many calls waiting", link);
}

void Runtime::ReplyError(const sdbus::MethodCall& call, const char* name, const std::string& text, Link* link) {
  if (call.doesntExpectReply()) return;
  try {
    call.createErrorReply(sdbus::Error(name, text)).send();
    (link ? *link->loop : *m_loop).Sent(0);
  } catch (const sdbus::Error&) {
    // The caller is gone; nobody is left to tell.
  }
}

// One caller waiting for its reply: woken by the reply, or by the end of the runtime or of its
// connection (AbortWaiters), whichever comes first. A call sent without waiting has a completion
// instead, called once by whichever comes first.
struct Runtime::CallWaiter {
  const Link* link = nullptr;  // the link the call went over, null for the bus
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool aborted = false;
  sdbus::MethodReply reply;
  std::string errorName;
  std::string errorMessage;
  // A call sent without waiting: its completion, and what it went through, kept until it ends.
  CallDone posted;
  ComPtr<IUnknown> object;
  std::shared_ptr<sdbus::IProxy> proxy;
  std::shared_ptr<Link> keptLink;
};

void Runtime::AbortWaiters(const Link* link) {
  std::vector<std::shared_ptr<CallWaiter>> posted;  // completed outside the locks
  {
    std::lock_guard lock(m_waitersMutex);
    for (const auto& waiter : m_waiters) {
      if (link != nullptr && waiter->link != link) continue;
      std::lock_guard waiting(waiter->mutex);
      if (waiter->posted) {
        if (!std::exchange(waiter->finished, true)) posted.push_back(waiter);
        continue;
      }
      waiter->aborted = true;
      waiter->done.notify_all();
    }
  }
  const HRESULT hr = m_stopping ? RPC_E_DISCONNECTED : RPC_S_SERVER_UNAVAILABLE;
  for (const auto& waiter : posted) FinishPosted(waiter, hr);
}

void Runtime::FinishPosted(const std::shared_ptr<CallWaiter>& waiter, HRESULT hr) {
  {
    std::lock_guard lock(m_waitersMutex);
    m_waiters.erase(waiter);
  }
  // Never inside the proxy's own reply handler: FinishPosted runs after the read or elsewhere.
  waiter->proxy.reset();
  waiter->keptLink.reset();
  CallDone done = std::move(waiter->posted);
  done(hr);
  waiter->object = nullptr;  // its last reference may give the owner's holds back
}

HRESULT Runtime::Post(IUnknown* object, const std::shared_ptr<sdbus::IProxy>& proxy, const sdbus::MethodCall& call,
                      std::uint64_t timeoutUs, const std::shared_ptr<Link>& link) {
  detail::PostScope* scope = detail::PostScope::Current();
  auto waiter = std::make_shared<CallWaiter>();
  waiter->link = link.get();
  waiter->object = object;
  waiter->proxy = proxy;
  waiter->keptLink = link;
  waiter->posted = scope->Take();
  {
    std::lock_guard lock(m_waitersMutex);
    m_waiters.insert(waiter);
  }
  // Not sent: the completion goes back to the PostCall, unless an abort has called it already.
  auto notSent = [&](HRESULT hr) {
    {
      std::lock_guard lock(m_waitersMutex);
      m_waiters.erase(waiter);
    }
    std::lock_guard lock(waiter->mutex);
    if (std::exchange(waiter->finished, true)) return S_OK;
    scope->GiveBack(std::move(waiter->posted));
    return hr;
  };
  // Checked once registered, as for a call that waits.
  if (m_stopping) return notSent(RPC_E_DISCONNECTED);
  if (m_disconnected || (link && link->lost)) return notSent(RPC_S_SERVER_UNAVAILABLE);
  // The callee answers the calls ahead of this one first (PostCall).
  const std::uint64_t timeout = (timeoutUs != 0 ? timeoutUs : m_callTimeoutUs) * (scope->CallsAhead() + 1);
  try {
    proxy->callMethod(
        call,
        [this, waiter](sdbus::MethodReply& r, const sdbus::Error* error) {
          HRESULT hr = S_OK;
          if (error) {
            hr = HResultFromBusError(error->getName(), error->getMessage());
          } else {
            try {
              r >> hr;
            } catch (const sdbus::Error&) {
              hr = kBadStubData;
            }
          }
          {
            std::lock_guard lock(waiter->mutex);
            if (std::exchange(waiter->finished, true)) return;
          }
          EventLoop::AfterRead([this, waiter, hr] { FinishPosted(waiter, hr); });
        },
        timeout);
    (link ? *link->loop : *m_loop).Sent(timeout);
    if (link) m_linkedCalls.fetch_add(1, std::memory_order_relaxed);
  } catch (const sdbus::Error& e) {
    return notSent(HResultFromBusError(e.getName(), e.getMessage()));
  }
  return S_OK;
}

HRESULT Runtime::CallAndWait(sdbus::IProxy& proxy, const sdbus::MethodCall& call, sdbus::MethodReply& reply,
                             std::uint64_t timeoutUs, Link* link) {
  auto waiter = std::make_shared<CallWaiter>();
  waiter->link = link;
  {
    std::lock_guard lock(m_waitersMutex);
    m_waiters.insert(waiter);
  }
  struct Unregister {
    Runtime& runtime;
    const std::shared_ptr<CallWaiter>& waiter;
    ~Unregister() {
      std::lock_guard lock(runtime.m_waitersMutex);
      runtime.m_waiters.erase(waiter);
    }
  } unregister{*this, waiter};
  // Checked once registered: a shutdown from now on finds the waiter and aborts it.
  if (m_stopping) return RPC_E_DISCONNECTED;
  // Set before the waiters are aborted: a call registered after that sees it here.
  if (m_disconnected || (link && link->lost)) return RPC_S_SERVER_UNAVAILABLE;
  const std::uint64_t timeout = timeoutUs != 0 ? timeoutUs : m_callTimeoutUs;
  try {
    proxy.callMethod(
        call,
        [waiter](sdbus::MethodReply& r, const sdbus::Error* error) {
          {
            std::lock_guard lock(waiter->mutex);
            if (error) {
              waiter->errorName = error->getName();
              waiter->errorMessage = error->getMessage();
            } else {
              waiter->reply = r;
            }
            waiter->finished = true;
          }
          // Outside the lock, so that the caller does not wake only to wait for it.
          waiter->done.notify_all();
        },
        timeout);
    (link ? *link->loop : *m_loop).Sent(timeout);
    if (link) m_linkedCalls.fetch_add(1, std::memory_order_relaxed);
  } catch (const sdbus::Error& e) {
    // sdbus-c++ also throws after the call went out: it reads the connection's poll data once
    // more, which fails when the connection has closed meanwhile. A reply handled by then is the
    // call's answer (a bus name the daemon granted before it went away, say).
    const HRESULT notSent = HResultFromBusError(e.getName(), e.getMessage());
    std::lock_guard lock(waiter->mutex);
    return waiter->finished ? ResultOf(*waiter, reply) : notSent;
  }
  std::unique_lock lock(waiter->mutex);
  waiter->done.wait(lock, [&] { return waiter->finished || waiter->aborted; });
  if (!waiter->finished) return m_stopping ? RPC_E_DISCONNECTED : RPC_S_SERVER_UNAVAILABLE;
  return ResultOf(*waiter, reply);
}

HRESULT Runtime::ResultOf(CallWaiter& waiter, sdbus::MethodReply& reply) {
  if (!waiter.errorName.empty()) return HResultFromBusError(waiter.errorName, waiter.errorMessage);
  reply = std::move(waiter.reply);
  return S_OK;
}

HRESULT Runtime::CallManager(const std::string& busName, const char* method,
                             const std::function<void(sdbus::MethodCall&)>& write, sdbus::MethodReply& reply,
                             std::uint64_t timeoutUs) {
  try {
    auto proxy = sdbus::createProxy(*m_connection, busName, kManagerPath);
    auto call = proxy->createMethodCall(kManagerInterface, method);
    write(call);
    return CallAndWait(*proxy, call, reply, timeoutUs);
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
    Sent();
  } catch (const sdbus::Error&) {
    // The owner is gone, and with it the hold this message would have dropped.
  }
}

}  // namespace lx::bus
