// LxTestUnitStates BUS-ADDRESS UNIT=PID-FILE...: systemd's unit states on a system bus where
// systemd does not run (the clean root of the package test), as far as the services ask for them:
// GetUnit of the manager and the unit's ActiveState, "active" while the process whose number
// PID-FILE holds runs, "inactive" before the file holds one and once that process has ended; any
// other unit is not loaded. The services then see their units as a host running systemd shows
// them. It owns systemd's name before the services start (they are given their numbers
// afterwards): a service asking for systemd before that would have the bus start the root's
// stand-in for a missing systemd instead. Runs until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";

struct Unit {
  std::string name;
  std::string pidFile;
};

// "active" while the process whose number the file holds runs, else "inactive".
std::string ActiveState(const std::string& pidFile) {
  std::ifstream in(pidFile);
  std::string pid;
  std::getline(in, pid);
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return "inactive";
  std::error_code ec;
  return std::filesystem::exists("/proc/" + pid, ec) ? "active" : "inactive";
}

bool ParseUnits(int argc, char** argv, std::vector<Unit>* units) {
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string::npos || equals + 1 == word.size()) return false;
    units->push_back({word.substr(0, equals), word.substr(equals + 1)});
  }
  return !units->empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Unit> units;
  if (argc < 3 || !ParseUnits(argc, argv, &units)) {
    std::fprintf(stderr, "usage: LxTestUnitStates BUS-ADDRESS UNIT=PID-FILE...\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    // A connection to a bus that is the system bus of the root: it speaks as one.
    auto connection = sdbus::createSessionBusConnectionWithAddress(argv[1]);
    std::map<std::string, sdbus::ObjectPath> paths;
    std::vector<std::unique_ptr<sdbus::IObject>> objects;
    for (std::size_t n = 0; n < units.size(); ++n) {
      const sdbus::ObjectPath path(std::string(kManagerPath) + "/unit/u" + std::to_string(n));
      paths.emplace(units[n].name, path);
      auto object = sdbus::createObject(*connection, path);
      object->registerProperty("ActiveState").onInterface(kUnitInterface).withGetter([pidFile = units[n].pidFile] { return ActiveState(pidFile); });
      object->finishRegistration();
      objects.push_back(std::move(object));
    }
    auto manager = sdbus::createObject(*connection, kManagerPath);
    manager->registerMethod("GetUnit").onInterface(kManagerInterface).implementedAs([&paths](const std::string& unit) {
      const auto found = paths.find(unit);
      if (found == paths.end()) throw sdbus::Error("org.freedesktop.systemd1.NoSuchUnit", "Unit " + unit + " not loaded.");
      return found->second;
    });
    manager->finishRegistration();
    connection->requestName(kSystemd);
    connection->enterEventLoopAsync();
    int signal = 0;
    sigwait(&stop, &signal);
    connection->leaveEventLoop();
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "LxTestUnitStates: %s: %s\n", e.getName().c_str(), e.getMessage().c_str());
    return 1;
  }
  return 0;
}
