// The test program behind the tests of the ThreadSanitizer suppression for sdbus-c++'s
// asynchronous call data: one asynchronous call on a private bus, its reply and its call data
// ended in the order the mode names.
//   LxAsyncCallProbe <mode>   (modes: see kModes)
//
// The orders are forced without any synchronisation the sanitizer sees (relaxed atomics, spun
// on): the library orders them through reference counts it does not see either, which is the
// false positive the suppression is for.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Bus/PrivateBus.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerName = "com.quorvex.LxAsyncCallProbe";
constexpr const char* kObjectPath = "/probe";
constexpr const char* kInterface = "com.quorvex.LxAsyncCallProbe";
constexpr const char* kMethod = "Ping";

void SpinUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

// A server answering kMethod and a client with its own event loop, on a private bus.
class Peers {
 public:
  Peers() {
    std::string pattern = (fs::temp_directory_path() / "lxasync.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::exit(EXIT_FAILURE);
    m_root = pattern;
    std::string error;
    m_daemon = lx::bus::PrivateBus::Start(m_root / "run", m_root / "services", &error);
    if (!m_daemon) {
      std::cerr << "probe: " << error << std::endl;
      std::exit(EXIT_FAILURE);
    }
    m_server = sdbus::createSessionBusConnectionWithAddress(m_daemon->Address());
    m_server->requestName(kServerName);
    m_object = sdbus::createObject(*m_server, kObjectPath);
    // The answer waits until the caller is out of callMethod: a reply handler that spins runs
    // under the client connection's lock, which callMethod may still need.
    m_object->registerMethod(kInterface, kMethod, "", "", [this](sdbus::MethodCall call) {
      SpinUntil([&] { return m_callReturned.load(std::memory_order_relaxed); });
      call.createReply().send();
    });
    m_object->finishRegistration();
    m_server->enterEventLoopAsync();
    m_client = sdbus::createSessionBusConnectionWithAddress(m_daemon->Address());
    m_client->enterEventLoopAsync();
    m_proxy = sdbus::createProxy(*m_client, kServerName, kObjectPath);
  }
  // The event loops end first: a reply handler may still be finishing its call when the probe
  // is done, and the proxy must outlive it.
  ~Peers() {
    m_client->leaveEventLoop();
    m_server->leaveEventLoop();
    m_proxy.reset();
    m_object.reset();
    m_client.reset();
    m_server.reset();
    m_daemon.reset();
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  sdbus::PendingAsyncCall Call(sdbus::async_reply_handler onReply) {
    m_callReturned.store(false, std::memory_order_relaxed);
    auto pending = m_proxy->callMethod(m_proxy->createMethodCall(kInterface, kMethod), std::move(onReply));
    m_callReturned.store(true, std::memory_order_relaxed);
    return pending;
  }

 private:
  std::atomic<bool> m_callReturned{false};
  fs::path m_root;
  std::unique_ptr<lx::bus::PrivateBus> m_daemon;
  std::unique_ptr<sdbus::IConnection> m_server;
  std::unique_ptr<sdbus::IObject> m_object;
  std::unique_ptr<sdbus::IConnection> m_client;
  std::unique_ptr<sdbus::IProxy> m_proxy;
};

// What a reply handler holds, as the project's own handlers do: shared state.
struct ReplyState {
  std::atomic<bool> replied{false};
};

// The caller drops its handle first; the library frees the call data after the reply handler.
void FreedByTheReplyHandler(Peers& peers) {
  auto state = std::make_shared<ReplyState>();
  std::atomic<bool> handleDropped{false};
  {
    auto pending = peers.Call([state, &handleDropped](sdbus::MethodReply&, const sdbus::Error*) {
      SpinUntil([&] { return handleDropped.load(std::memory_order_relaxed); });
      state->replied.store(true, std::memory_order_relaxed);
    });
  }
  handleDropped.store(true, std::memory_order_relaxed);
  SpinUntil([&] { return state->replied.load(std::memory_order_relaxed); });
}

// The library lets go of the call data first; the caller's handle frees it.
void FreedByTheCaller(Peers& peers) {
  auto state = std::make_shared<ReplyState>();
  auto pending = peers.Call([state](sdbus::MethodReply&, const sdbus::Error*) {
    state->replied.store(true, std::memory_order_relaxed);
  });
  SpinUntil([&] { return !pending.isPending(); });
}

// The project's own fault under the library's frames: the reply handler's state, destroyed with
// the call data on the event-loop thread, writes what the caller reads unsynchronised.
struct RacyReplyState {
  explicit RacyReplyState(int* endedFlag) : ended(endedFlag) {}
  ~RacyReplyState() { *ended = 1; }
  int* ended;
};

void RaceInTheReplyHandlersState(Peers& peers) {
  int ended = 0;
  std::atomic<bool> stateDropped{false};
  {
    auto state = std::make_shared<RacyReplyState>(&ended);
    auto pending = peers.Call([state, &stateDropped](sdbus::MethodReply&, const sdbus::Error*) {
      SpinUntil([&] { return stateDropped.load(std::memory_order_relaxed); });
    });
  }
  stateDropped.store(true, std::memory_order_relaxed);
  SpinUntil([&] { return __atomic_load_n(&ended, __ATOMIC_RELAXED) != 0; });
}

const std::pair<std::string_view, std::function<void(Peers&)>> kModes[] = {
    {"call-data-freed-by-the-reply-handler", FreedByTheReplyHandler},
    {"call-data-freed-by-the-caller", FreedByTheCaller},
    {"race-in-the-reply-handlers-state", RaceInTheReplyHandlersState},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  for (const auto& [name, run] : kModes) {
    if (name != mode) continue;
    Peers peers;
    run(peers);
    return 0;
  }
  std::cerr << "probe: unknown mode '" << mode << "'" << std::endl;
  return EXIT_FAILURE;
}
