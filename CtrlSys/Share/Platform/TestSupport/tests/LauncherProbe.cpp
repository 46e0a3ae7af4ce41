// The test program that the launcher's tests run under the launcher: each mode leaves behind
// one kind of fault (or none) in a process the "test" started.
//   LxLauncherProbe <mode>   (modes: see kModes)

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Bus/PrivateBus.h"
#include "SanitizerFault.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProbeBusName = "com.quorvex.LxLauncherProbe";
constexpr int kFailingExitCode = 3;

// Runs `atEnd` in a child that outlives this process: the child waits until its parent is gone.
void LeaveOrphan(const std::function<void()>& atEnd) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(EXIT_FAILURE);
  if (::fork() == 0) {
    ::close(fds[1]);
    char byte;
    while (::read(fds[0], &byte, 1) > 0) {
    }
    atEnd();
    ::_exit(0);
  }
  ::close(fds[0]);  // the write end stays open until this process ends
}

// Commits `fault` in a child that this process waits for, ignoring its end; the child first
// becomes `user` when one is given (as the services drop to their account).
void FaultInReapedChild(void (*fault)(), std::optional<uid_t> user = std::nullopt) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) std::exit(EXIT_FAILURE);
    fault();
    std::exit(0);
  }
  ::waitpid(child, nullptr, 0);
}

constexpr uid_t kNobody = 65534;

sd_bus* Connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    std::cerr << "probe: cannot connect to " << address << std::endl;
    std::exit(EXIT_FAILURE);
  }
  return bus;
}

// Activated by its bus: takes its name, and once the bus has gone commits the sanitizer fault
// and exits with kFailingExitCode.
int Serve() {
  const char* address = std::getenv("DBUS_STARTER_ADDRESS");
  sd_bus* bus = Connect(address ? address : "");
  if (sd_bus_request_name(bus, kProbeBusName, 0) < 0) return EXIT_FAILURE;
  while (sd_bus_process(bus, nullptr) >= 0 && sd_bus_wait(bus, UINT64_MAX) >= 0) {
  }
  sd_bus_unref(bus);
  lx::testing::CommitSanitizerFault();
  return kFailingExitCode;
}

// Runs `body` (given the folder of the bus's files and its address) beside a private bus of its
// own, then ends the bus and removes its folder; `body`'s result.
int WithPrivateBus(const std::function<int(const fs::path&, const std::string&)>& body) {
  std::string pattern = (fs::temp_directory_path() / "lxprobe.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return EXIT_FAILURE;
  const fs::path root = pattern;
  std::string error;
  auto daemon = lx::bus::PrivateBus::Start(root / "run", root / "services", &error);
  if (!daemon) {
    std::cerr << "probe: " << error << std::endl;
    return EXIT_FAILURE;
  }
  const int result = body(root, daemon->Address());
  daemon.reset();
  fs::remove_all(root);
  return result;
}

// Starts a private bus, has it activate this program in "serve" mode, then ends the bus.
int ActivateFailingServer() {
  return WithPrivateBus([](const fs::path& root, const std::string& address) {
    std::ofstream(root / "services" / (std::string(kProbeBusName) + ".service"))
        << "[D-BUS Service]\nName=" << kProbeBusName << "\nExec=" << fs::read_symlink("/proc/self/exe").string()
        << " serve\n";
    sd_bus* bus = Connect(address);
    sd_bus_error callError = SD_BUS_ERROR_NULL;
    const int started = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "StartServiceByName", &callError, nullptr, "su",
                                           kProbeBusName, 0u);
    if (started < 0) std::cerr << "probe: activation failed: " << callError.message << std::endl;
    sd_bus_error_free(&callError);
    sd_bus_unref(bus);
    return started < 0 ? EXIT_FAILURE : 0;
  });
}

// Opens a connection to a bus address where no bus listens; the bus library refuses it (and
// leaves behind the bus object it had made).
int OpenBusWhereNoneListens() {
  try {
    auto connection = sdbus::createSessionBusConnectionWithAddress("unix:path=/nonexistent/lxprobe/bus");
  } catch (const sdbus::Error&) {
    return 0;
  }
  std::cerr << "probe: a bus answered where none listens" << std::endl;
  return EXIT_FAILURE;
}

// Opens a connection to a private bus and loses it, as a leak of the program's own would.
int LoseBusConnection() {
  return WithPrivateBus([](const fs::path&, const std::string& address) {
    [[maybe_unused]] sdbus::IConnection* lost = sdbus::createSessionBusConnectionWithAddress(address).release();
    return 0;
  });
}

const std::pair<std::string_view, std::function<int()>> kModes[] = {
    {"orphan-ends-cleanly", [] { LeaveOrphan([] {}); return 0; }},
    {"orphan-exits-non-zero", [] { LeaveOrphan([] { ::_exit(kFailingExitCode); }); return 0; }},
    {"orphan-dies-of-signal", [] { LeaveOrphan([] { ::raise(SIGUSR1); }); return 0; }},
    {"orphan-never-ends", [] { LeaveOrphan([] { ::pause(); }); return 0; }},
    {"test-fails", [] { return kFailingExitCode; }},
    {"sanitizer-fault-in-reaped-child", [] { FaultInReapedChild(lx::testing::CommitSanitizerFault); return 0; }},
    {"sanitizer-fault-in-child-of-another-user",
     [] { FaultInReapedChild(lx::testing::CommitSanitizerFault, kNobody); return 0; }},
    {"undefined-behaviour-in-reaped-child",
     [] { FaultInReapedChild(lx::testing::CommitUndefinedBehaviour); return 0; }},
    {"activated-server-fails", ActivateFailingServer},
    {"bus-open-where-none-listens", OpenBusWhereNoneListens},
    {"bus-connection-lost", LoseBusConnection},
    {"serve", Serve},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  for (const auto& [name, run] : kModes) {
    if (name == mode) return run();
  }
  std::cerr << "probe: unknown mode '" << mode << "'" << std::endl;
  return EXIT_FAILURE;
}
