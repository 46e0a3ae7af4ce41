// The loop's stop against other threads: what they run on it returns, runs once and never beside
// other work of the loop, and what waits for an outcome of the loop ends with the stop. Run under
// ThreadSanitizer, which reports work of two threads at once on the unlocked state the work touches.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpClient.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kReturnLimit = 20s;  // generous: a fault hangs for ever, a loaded host is slow

// Threads of one round; Join waits for them within a limit, so that a hang fails the test.
class Callers {
 public:
  void Start(std::function<void()> work) {
    m_threads.emplace_back([this, work = std::move(work)] {
      work();
      std::lock_guard lock(m_lock);
      ++m_returned;
      m_changed.notify_all();
    });
  }
  // False, leaving the threads and what they use behind, when one has not returned in time.
  bool Join() {
    std::unique_lock lock(m_lock);
    const bool returned =
        m_changed.wait_for(lock, kReturnLimit, [&] { return m_returned == static_cast<int>(m_threads.size()); });
    lock.unlock();
    for (auto& thread : m_threads) {
      if (returned) {
        thread.join();
      } else {
        thread.detach();
      }
    }
    m_threads.clear();
    return returned;
  }

 private:
  std::vector<std::thread> m_threads;
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_returned = 0;
};

// New threads call RunOnLoop while the loop stops: some find it running, some meet the stop
// half-way, some find it stopped. Each call returns, its work having run once, and no two works
// ran at once: the counter they share has no lock.
TEST(LoopStop, EveryRunOnLoopAroundTheStopReturnsAndItsWorkRunsOnceAndAlone) {
  constexpr int kRounds = 3000, kThreads = 3, kCallsEach = 2;
  for (int round = 0; round < kRounds; ++round) {
    auto context = std::make_unique<lx::net::IoContext>();
    ASSERT_TRUE(context->Start());
    auto counted = std::make_shared<int>(0);
    auto callers = std::make_unique<Callers>();
    for (int i = 0; i < kThreads; ++i) {
      callers->Start([&context = *context, counted] {
        for (int call = 0; call < kCallsEach; ++call) context.RunOnLoop([&] { ++*counted; });
      });
    }
    context->Stop();
    if (!callers->Join()) {
      static_cast<void>(context.release());  // the callers still wait in them
      static_cast<void>(callers.release());
      FAIL() << "a RunOnLoop met by the stop of round " << round << " never returned";
    }
    ASSERT_EQ(*counted, kThreads * kCallsEach) << "round " << round;
  }
}

// After the stop, the callers run their work on their own threads, one at a time.
TEST(LoopStop, RunOnLoopsOfManyThreadsAfterTheStopRunOneAtATime) {
  lx::net::IoContext context;
  ASSERT_TRUE(context.Start());
  context.Stop();
  constexpr int kThreads = 8, kCallsEach = 2000;
  int counted = 0;
  bool ranAsTheLoop = true;
  Callers callers;
  for (int i = 0; i < kThreads; ++i) {
    callers.Start([&] {
      for (int call = 0; call < kCallsEach; ++call) {
        context.RunOnLoop([&] {
          ++counted;
          ranAsTheLoop = ranAsTheLoop && context.IsLoopThread();
        });
      }
    });
  }
  ASSERT_TRUE(callers.Join());
  EXPECT_EQ(counted, kThreads * kCallsEach);
  EXPECT_TRUE(ranAsTheLoop) << "work of the stopped loop ran without being its handler";
}

// A listener whose queue of connections waiting to be accepted is full: the system drops every
// further SYN, so a connect to it stays under way for as long as its deadline lets it.
class FullListener {
 public:
  FullListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // the one place the queue has
    if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) m_port = 0;
    m_fillers.push_back(filler);
  }
  ~FullListener() {
    for (const int filler : m_fillers) ::close(filler);
    ::close(m_listener);
  }
  std::uint16_t Port() const { return m_port; }

  // Whether a connect to it is under way (SYN sent, unanswered), as the system lists its sockets.
  bool HasAConnectUnderWay() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const auto colon = remote.find(':');
      if (state == "02" && colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == m_port) {
        return true;
      }
    }
    return false;
  }

 private:
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::vector<int> m_fillers;
};

std::error_code ConnectAndWaitFor(lx::net::TcpClient& client, std::uint16_t port) {
  return client.ConnectAndWait({lx::net::kLoopbackAddress, port}, 10min).first;
}

// A connect to `listener` waited for on another thread while its loop stops (once it is under way
// if `underWay`): what it ended with, or nothing when it never ended (what it used is left behind).
std::optional<std::error_code> ConnectMetByTheStop(const FullListener& listener, bool underWay) {
  auto context = std::make_unique<lx::net::IoContext>();
  context->Start();
  auto client = std::make_unique<lx::net::TcpClient>(*context);
  auto outcome = std::make_shared<std::error_code>();
  auto callers = std::make_unique<Callers>();
  callers->Start([&client = *client, outcome, port = listener.Port()] { *outcome = ConnectAndWaitFor(client, port); });
  const auto limit = std::chrono::steady_clock::now() + kReturnLimit;
  while (underWay && !listener.HasAConnectUnderWay() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  context->Stop();
  if (!callers->Join()) {
    static_cast<void>(context.release());
    static_cast<void>(client.release());
    static_cast<void>(callers.release());
    return std::nullopt;
  }
  return *outcome;
}

// A connect waited for ends with the stop of the loop that would have given its outcome, whether
// it was under way, met the stop half-way, or was asked of a loop that did not run.
TEST(LoopStop, AConnectWaitedForEndsWithTheStop) {
  const FullListener listener;
  ASSERT_NE(listener.Port(), 0) << "no listener with a full queue";
  const auto underWay = ConnectMetByTheStop(listener, true);
  ASSERT_TRUE(underWay) << "the connect under way at the stop never ended";
  EXPECT_EQ(*underWay, std::errc::operation_canceled) << underWay->message();

  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    const auto outcome = ConnectMetByTheStop(listener, false);
    ASSERT_TRUE(outcome) << "the connect met by the stop of round " << round << " never ended";
    ASSERT_EQ(*outcome, std::errc::operation_canceled) << "round " << round << ": " << outcome->message();
  }

  lx::net::IoContext stopped;
  lx::net::TcpClient client(stopped);
  EXPECT_EQ(ConnectAndWaitFor(client, listener.Port()), std::errc::operation_canceled) << "the loop did not run";
}

}  // namespace
