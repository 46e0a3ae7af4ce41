// Raw sd-bus on both sides: a server process serving one method on a daemon connection and on a
// direct one, and this process calling it through each.
#include "common/BusFloors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace lx::bench {

namespace {

using Clock = std::chrono::steady_clock;
// FloorsText prints this pause as the literal 500 us, so the two have to change together.
constexpr auto kPause = std::chrono::microseconds(500);
constexpr const char* kName = "org.lxbench.Floor";
constexpr const char* kPath = "/floor";
constexpr const char* kInterface = "org.lxbench.Floor";

// sd-bus calls return a negative errno on failure, so the sign is flipped for strerror; zero and
// positive results pass.
void Require(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(-result));
}

// Returning 0 for another member leaves the message unhandled, so sd-bus goes on to answer it
// itself. A message without a member compares as an empty string, because strcmp must not get
// null.
int AnswerPing(sd_bus_message* call, void*, sd_bus_error*) {
  if (std::strcmp(sd_bus_message_get_member(call) ? sd_bus_message_get_member(call) : "", "Ping") != 0) return 0;
  std::int32_t value = 0;
  if (sd_bus_message_read(call, "i", &value) < 0) return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "bad ping");
  return sd_bus_reply_method_return(call, "i", value);
}

// Runs until the direct connection's peer (the measuring process) goes.
[[noreturn]] void Serve(const std::string& address, int directSocket) {
  sd_bus* daemon = nullptr;
  sd_bus* direct = nullptr;
  // The chain stops at the first failure. The name is requested last, so a client that can reach
  // the name finds the object already registered.
  bool ok = sd_bus_new(&daemon) >= 0 && sd_bus_set_address(daemon, address.c_str()) >= 0 &&
            sd_bus_set_bus_client(daemon, 1) >= 0 && sd_bus_start(daemon) >= 0 &&
            sd_bus_add_object(daemon, nullptr, kPath, AnswerPing, nullptr) >= 0 &&
            sd_bus_request_name(daemon, kName, 0) >= 0;
  sd_id128_t id{};
  // The direct connection has no bus daemon, so this end takes the server's part in the handshake
  // and needs an id of its own to present.
  ok = ok && sd_id128_randomize(&id) >= 0 && sd_bus_new(&direct) >= 0 &&
       sd_bus_set_fd(direct, directSocket, directSocket) >= 0 && sd_bus_set_server(direct, 1, id) >= 0 &&
       sd_bus_start(direct) >= 0 && sd_bus_add_object(direct, nullptr, kPath, AnswerPing, nullptr) >= 0;
  // _exit ends the forked child without running exit handlers or flushing stdio buffers copied
  // from the parent.
  if (!ok) ::_exit(2);
  for (;;) {
    for (sd_bus* bus : {daemon, direct}) {
      int r;
      // Drains the connection before polling: sd-bus may hold messages it has already read from
      // the socket, and poll would not report those.
      while ((r = sd_bus_process(bus, nullptr)) > 0) {}
      // An error on the direct connection counts as the peer having gone and is the normal end,
      // status 0; losing the daemon gives 3.
      if (r < 0) ::_exit(bus == direct ? 0 : 3);
    }
    // The event masks are asked for anew in each round, since sd-bus wants POLLOUT just while
    // output is waiting.
    pollfd fds[2] = {{sd_bus_get_fd(daemon), static_cast<short>(sd_bus_get_events(daemon)), 0},
                     {sd_bus_get_fd(direct), static_cast<short>(sd_bus_get_events(direct)), 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) ::_exit(4);
  }
}

// Fills in address before the fork, so the daemon's listen argument and the later connections use
// the same socket path.
pid_t StartDaemon(const std::filesystem::path& folder, std::string& address) {
  const std::string socket = (folder / "bus").string();
  address = "unix:path=" + socket;
  const std::string listen = "--address=" + address;
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);  // it complains of a file limit it may not raise
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), nullptr);
    ::_exit(127);
  }
  // The socket file's appearance is the sign of readiness; 500 looks 10 ms apart give the daemon
  // about 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(socket)) throw std::runtime_error("dbus-daemon did not start");
  return pid;
}

// Owns a forked process and must not be copied, or two destructors would signal and reap the same
// pid. The guard matters because kill with 0 or -1 addresses a whole group or every process it may
// signal.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

sd_bus* Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  Require(sd_bus_new(&bus), "sd_bus_new");
  Require(sd_bus_set_address(bus, address.c_str()), "sd_bus_set_address");
  Require(sd_bus_set_bus_client(bus, 1), "sd_bus_set_bus_client");
  Require(sd_bus_start(bus), "sd_bus_start");
  return bus;
}

// Unlike Connect, it does not set the bus-client flag: that would send a Hello, which a plain peer
// does not answer as a daemon does.
sd_bus* ConnectDirect(int socket) {
  sd_bus* bus = nullptr;
  Require(sd_bus_new(&bus), "sd_bus_new");
  Require(sd_bus_set_fd(bus, socket, socket), "sd_bus_set_fd");
  Require(sd_bus_start(bus), "sd_bus_start");
  return bus;
}

// Returns the sd-bus result, negative on failure; the echoed 7 is not read back. A null
// destination suits the direct connection, where there are no bus names. Both cleanup calls accept
// the empty values left by either outcome.
int Ping(sd_bus* bus, const char* destination) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, destination, kPath, kInterface, "Ping", &error, &reply, "i", 7);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return r;
}

Percentiles Measure(sd_bus* bus, const char* destination, int samples) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    // The pause lies outside the timed span.
    std::this_thread::sleep_for(kPause);
    const auto begin = Clock::now();
    Require(Ping(bus, destination), "floor call");
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  std::sort(times.begin(), times.end());
  // The index is cut down to a whole number: with 1000 samples, 0.50 * 999 gives 499 and 0.99 *
  // 999 gives 989. It needs at least one sample.
  auto at = [&](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
  return {at(0.50), at(0.99)};
}

}  // namespace

BusFloors MeasureBusFloors(int samples) {
  std::string pattern = (std::filesystem::temp_directory_path() / "lxbusfloors.XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  struct Remove {
    std::string folder;
    ~Remove() { std::filesystem::remove_all(folder); }
  } remove{pattern};
  std::string address;
  Child daemon{StartDaemon(pattern, address)};
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) throw std::runtime_error("socketpair failed");
  Child server{::fork()};
  if (server.pid < 0) throw std::runtime_error("fork failed");
  // The child closes its copy of the client's end, or it would hold its own peer open and never
  // see the connection end. Serve does not return, so the child does not run the destructors that
  // would stop the daemon and remove the folder.
  if (server.pid == 0) {
    ::close(pair[0]);
    Serve(address, pair[1]);
  }
  ::close(pair[1]);
  sd_bus* viaDaemon = Connect(address);
  sd_bus* direct = ConnectDirect(pair[0]);
  BusFloors floors;
  try {
    // The server owns its name once it has connected: until then the call fails.
    int r = -1;
    // Tries for about 5 s; r keeps the last error, which Require then reports.
    for (int i = 0; i < 500 && (r = Ping(viaDaemon, kName)) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Require(r, "first call through the daemon");
    floors.daemonCall = Measure(viaDaemon, kName, samples);
    floors.directCall = Measure(direct, nullptr, samples);
  } catch (...) {
    // The bus pointers have no owner that frees them, so they are released by hand before the
    // exception goes on to the Child destructors.
    sd_bus_flush_close_unref(viaDaemon);
    sd_bus_flush_close_unref(direct);
    throw;
  }
  sd_bus_flush_close_unref(viaDaemon);
  sd_bus_flush_close_unref(direct);  // the server ends when its direct peer goes
  int status = 0;
  ::waitpid(server.pid, &status, 0);
  // The process is already reaped, so the destructor must not signal a pid the system may have
  // given to another one.
  server.pid = -1;
  return floors;
}

// Medians are multiplied by calls, the p99 figures are not: 3 calls with a p50 of 40 us print 120
// us.
std::string FloorsText(const BusFloors& floors, int calls) {
  char text[200];
  std::snprintf(text, sizeof text,
                "floor of %d bus call%s (each after a 500 us pause): through the daemon p50 %.1f us, direct p50 %.1f us (one call's p99 %.1f / %.1f us)",
                calls, calls == 1 ? "" : "s", calls * floors.daemonCall.p50, calls * floors.directCall.p50,
                floors.daemonCall.p99, floors.directCall.p99);
  return text;
}

}  // namespace lx::bench
