// What the machine itself costs on a take's path, measured the way the take path meets it: a
// hand-off from one thread to another after a pause (a single take arrives after a pause, so
// each hand-off of its path wakes a sleeping thread); a loopback TCP round trip, also after a
// pause; a small sd-bus call through a bus daemon and over a direct connection between two
// processes; and the save of a small file that a virtual router makes before it answers a take
// (write, fsync, rename, fsync of the folder). Each figure is printed as p50 and p99 in
// microseconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/BusFloors.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSamples = 2000;
constexpr auto kPause = std::chrono::microseconds(500);  // between takes: long enough to go idle

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Print(const char* what, std::vector<double> samples) {
  if (samples.empty()) throw std::runtime_error(std::string("no samples: ") + what);
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
  std::printf("  %-62s p50 %8.1f us   p99 %8.1f us\n", what, at(0.50), at(0.99));
}

void PrintPercentiles(const char* what, const lx::bench::Percentiles& p) {
  std::printf("  %-62s p50 %8.1f us   p99 %8.1f us\n", what, p.p50, p.p99);
}

// Where the woken thread runs. Unpinned, the scheduler usually puts it where the waker is about
// to sleep; a take's path mostly wakes a thread on another processor while the waker goes on,
// which on a virtual machine means waking an idle virtual processor.
enum class Placement { kUnpinned, kSameProcessor, kOtherProcessor };

void Pin(std::thread::native_handle_type thread, unsigned processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  if (::pthread_setaffinity_np(thread, sizeof set, &set) != 0) throw std::runtime_error("cannot pin a thread");
}

struct HandOffTimes {
  std::vector<double> woken;   // from the wake-up call until the woken thread runs
  std::vector<double> waking;  // the waker's own time in the wake-up call
};

// One thread wakes another through a condition variable, as the take path's queues do; the woken
// thread reads the clock. The waker sleeps a while first, as between single takes.
HandOffTimes HandOffs(Placement placement) {
  std::mutex mutex;
  std::condition_variable wake;
  Clock::time_point sent;
  bool pending = false;
  bool stop = false;
  HandOffTimes times;
  std::vector<double>& samples = times.woken;
  samples.reserve(kSamples);
  std::thread sleeper([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return pending || stop; });
      if (stop) return;
      samples.push_back(Micros(Clock::now() - sent));
      pending = false;
      wake.notify_all();
    }
  });
  const unsigned last = std::thread::hardware_concurrency() - 1;
  if (placement != Placement::kUnpinned) {
    Pin(::pthread_self(), last);
    Pin(sleeper.native_handle(), placement == Placement::kSameProcessor ? last : last - 1);
  }
  for (int i = 0; i < kSamples; ++i) {
    std::this_thread::sleep_for(kPause);
    {
      std::unique_lock lock(mutex);
      sent = Clock::now();
      pending = true;
    }
    const auto waking = Clock::now();
    wake.notify_all();
    times.waking.push_back(Micros(Clock::now() - waking));
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return !pending; });
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
  sleeper.join();
  if (placement != Placement::kUnpinned) {
    cpu_set_t all;
    CPU_ZERO(&all);
    for (unsigned c = 0; c <= last; ++c) CPU_SET(c, &all);
    ::pthread_setaffinity_np(::pthread_self(), sizeof all, &all);
  }
  return times;
}

int Check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string(what) + " failed");
  return result;
}

// A 64-byte request and its echo over loopback TCP, each after a pause.
std::vector<double> LoopbackRoundTrips() {
  const int listener = Check(::socket(AF_INET, SOCK_STREAM, 0), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  Check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
  Check(::listen(listener, 1), "listen");
  Check(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
  std::thread echo([listener] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[64];
    for (ssize_t n; peer >= 0 && (n = ::read(peer, buffer, sizeof buffer)) > 0;) {
      if (::write(peer, buffer, static_cast<std::size_t>(n)) != n) break;
    }
    if (peer >= 0) ::close(peer);
  });
  const int client = Check(::socket(AF_INET, SOCK_STREAM, 0), "socket");
  Check(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), "connect");
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<double> samples;
  char message[64] = {};
  for (int i = 0; i < kSamples; ++i) {
    std::this_thread::sleep_for(kPause);
    const auto begin = Clock::now();
    if (::write(client, message, sizeof message) != static_cast<ssize_t>(sizeof message)) break;
    std::size_t got = 0;
    while (got < sizeof message) {
      const ssize_t n = ::read(client, message + got, sizeof message - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != sizeof message) break;
    samples.push_back(Micros(Clock::now() - begin));
  }
  ::close(client);
  echo.join();
  ::close(listener);
  return samples;
}

// A 2 KB state file replaced durably: written to a new file, fsync, renamed over the old one, the
// folder fsynced (what makes the rename itself survive a crash).
std::vector<double> DurableSaves(const std::filesystem::path& folder) {
  const std::string data(2048, 's');
  const std::string file = (folder / "state.dat").string();
  const std::string next = file + ".new";
  const int dir = Check(::open(folder.c_str(), O_RDONLY | O_DIRECTORY), "open folder");
  std::vector<double> samples;
  for (int i = 0; i < kSamples / 4; ++i) {
    const auto begin = Clock::now();
    const int fd = Check(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), "open");
    const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    Check(::fsync(fd), "fsync");
    ::close(fd);
    if (!written) throw std::runtime_error("write failed");
    Check(::rename(next.c_str(), file.c_str()), "rename");
    Check(::fsync(dir), "fsync folder");
    samples.push_back(Micros(Clock::now() - begin));
  }
  ::close(dir);
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  // The saves go where the controller keeps its state unless a folder is given.
  const std::filesystem::path base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  std::string pattern = (base / "lxfloors.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  try {
    std::printf("platform floors (%u processors)\n", std::thread::hardware_concurrency());
    Print("thread hand-off through a condition variable after a 500 us pause", HandOffs(Placement::kUnpinned).woken);
    if (std::thread::hardware_concurrency() > 1) {
      Print("  the same, both threads on one processor", HandOffs(Placement::kSameProcessor).woken);
      HandOffTimes other = HandOffs(Placement::kOtherProcessor);
      Print("  the same, the woken thread on another, idle processor", std::move(other.woken));
      Print("    of which the waker's own time in the wake-up call", std::move(other.waking));
    }
    Print("loopback TCP round trip of 64 bytes after a 500 us pause", LoopbackRoundTrips());
    const lx::bench::BusFloors bus = lx::bench::MeasureBusFloors(kSamples);
    PrintPercentiles("raw sd-bus call through a bus daemon after a 500 us pause", bus.daemonCall);
    PrintPercentiles("raw sd-bus call over a direct connection after a 500 us pause", bus.directCall);
    Print(("2 KB save: write, fsync, rename, folder fsync (in " + base.string() + ")").c_str(), DurableSaves(pattern));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::filesystem::remove_all(pattern);
    return 1;
  }
  std::filesystem::remove_all(pattern);
  return 0;
}
