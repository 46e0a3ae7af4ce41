#include "Platform/Service/SystemdServiceState.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#if defined(LX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include "BusTestEnvironment.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Service/ServiceStateQuery.h"

namespace lx {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";

// systemd's manager as far as the query uses it, on a private bus: GetUnit for the units it was
// given ("no such unit" for others), each unit object with the given ActiveState.
class FakeSystemd {
 public:
  // Everything is registered before the event loop starts, so m_paths no longer changes once
  // GetUnit can be called.
  FakeSystemd(const std::string& address, const std::map<std::string, std::string>& activeStates)
      : m_connection(sdbus::createSessionBusConnectionWithAddress(address)) {
    m_connection->requestName(kSystemd);
    m_manager = sdbus::createObject(*m_connection, "/org/freedesktop/systemd1");
    m_manager->registerMethod("GetUnit")
        .onInterface("org.freedesktop.systemd1.Manager")
        .implementedAs([this](const std::string& unit) -> sdbus::ObjectPath {
          // Counted before anything can throw, so a refused unit counts as a call too.
          ++calls;
          std::lock_guard lock(m_lock);
          lastUnit = unit;
          // No object is registered at this path: GetUnit succeeds and the property read after it
          // fails, as when a unit is unloaded between the two calls.
          if (unit == "Lost.service") return sdbus::ObjectPath("/org/freedesktop/systemd1/unit/nothing");
          if (unit == "Odd.service") return sdbus::ObjectPath("/org/freedesktop/systemd1/unit/odd");
          if (!m_paths.contains(unit)) throw sdbus::Error("org.freedesktop.systemd1.NoSuchUnit", "Unit " + unit + " not loaded.");
          return m_paths.at(unit);
        });
    m_manager->finishRegistration();
    int n = 0;
    for (const auto& [unit, state] : activeStates) {
      // Paths follow the map's sorted order, not the order written in the test:
      // LxActivating.service gets u0 and LxActive.service u1.
      const sdbus::ObjectPath path("/org/freedesktop/systemd1/unit/u" + std::to_string(n++));
      m_paths.emplace(unit, path);
      auto object = sdbus::createObject(*m_connection, path);
      // The getter keeps its own copy of the state, as the caller's map is a temporary that is
      // gone once the constructor returns.
      object->registerProperty("ActiveState").onInterface(kUnitInterface).withGetter([state = state] { return state; });
      object->finishRegistration();
      m_units.push_back(std::move(object));
    }
    // A unit whose ActiveState is not a string.
    auto odd = sdbus::createObject(*m_connection, "/org/freedesktop/systemd1/unit/odd");
    // Answers with an unsigned integer, so the query meets a successful reply that it cannot read
    // as a string.
    odd->registerProperty("ActiveState").onInterface(kUnitInterface).withGetter([] { return 1U; });
    odd->finishRegistration();
    m_units.push_back(std::move(odd));
    m_connection->enterEventLoopAsync();
  }
  // Stops the handlers before the objects and the lock they use are destroyed.
  ~FakeSystemd() { m_connection->leaveEventLoop(); }

  std::string LastUnit() {
    std::lock_guard lock(m_lock);
    return lastUnit;
  }
  std::atomic<int> calls{0};

 private:
  std::unique_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IObject> m_manager;
  std::vector<std::unique_ptr<sdbus::IObject>> m_units;
  std::map<std::string, sdbus::ObjectPath> m_paths;
  std::mutex m_lock;
  std::string lastUnit;
};

class SystemdBackEndTest : public ::testing::Test {
 protected:
  void SetUp() override { m_bus.SetUp(); }
  void TearDown() override { m_bus.TearDown(); }
  // The bus's address without the daemon's guid, so that it also reaches a daemon restarted on
  // the same socket.
  std::string Address() const { return "unix:path=" + m_bus.Root() + "/run/bus"; }

  bus::testing::BusTestEnvironment m_bus;
};

TEST_F(SystemdBackEndTest, RunningIsAnActiveOrReloadingServiceUnit) {
  // LxSocket is active only as a .socket unit. The query asks for LxSocket.service, which is not
  // in the map, so the answer is no such unit.
  FakeSystemd systemd(m_bus.Address(), {{"LxActive.service", "active"},
                                        {"LxReloading.service", "reloading"},
                                        {"LxInactive.service", "inactive"},
                                        {"LxActivating.service", "activating"},
                                        {"LxDeactivating.service", "deactivating"},
                                        {"LxFailed.service", "failed"},
                                        {"LxSocket.socket", "active"}});
  SystemdServiceStateQuery query(Address());
  const struct {
    const char* service;
    bool running;
  } cases[] = {
      {"LxActive", true},       {"LxReloading", true},  {"LxInactive", false},
      {"LxActivating", false},  {"LxDeactivating", false}, {"LxFailed", false},
      {"LxSocket", false},      {"LxNotLoaded", false},  {"Lost", false} /* unit object gone */,
      {"Odd", false} /* ActiveState of another type */,   {"LxActive", true} /* after those failures */,
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query.IsServiceRunning(c.service), c.running) << c.service;
    // LastUnit also proves that each answer was asked for anew: before the final LxActive it holds
    // "Odd.service", so an answer remembered from the first row would fail here.
    EXPECT_EQ(systemd.LastUnit(), std::string(c.service) + ".service");
  }
}

TEST_F(SystemdBackEndTest, BadNameIsNotAsked) {
  FakeSystemd systemd(m_bus.Address(), {{"LxActive.service", "active"}});
  SystemdServiceStateQuery query(Address());
  for (const char* name : {"", "LxActive.service/..", "LxActive\n", "../LxActive"}) EXPECT_FALSE(query.IsServiceRunning(name)) << name;
  // The names are turned down before any GetUnit; a false answer alone could also come from a unit
  // that is not loaded.
  EXPECT_EQ(systemd.calls, 0);
}

TEST_F(SystemdBackEndTest, NoManagerOrNoBusCountsAsNotRunning) {
  // Here the bus accepts the connection but nobody owns systemd's name; in the next check there is
  // no bus to connect to.
  EXPECT_FALSE(SystemdServiceStateQuery(Address()).IsServiceRunning("LxActive")) << "no manager on the bus";
  EXPECT_FALSE(SystemdServiceStateQuery("unix:path=" + m_bus.Root() + "/run/none").IsServiceRunning("LxActive"))
      << "no bus";
}

// The decision loop asks every cycle whether or not the bus is there, so each failed connection
// must free what it made.
TEST_F(SystemdBackEndTest, UnreachableBusLeaksNothingOverManyQueries) {
#if !defined(LX_ADDRESS_SANITIZER)
  GTEST_SKIP() << "needs the leak checker of the address-sanitizer build (-DLX_SANITIZE=address)";
#else
  // A regular file where a socket is expected, so the path exists but connecting to it fails.
  const std::string notASocket = m_bus.Root() + "/plain";
  std::ofstream(notASocket) << "x";
  // The three addresses fail at different points: no file, a file that is no socket, and a
  // transport that D-Bus does not know.
  for (const std::string& address :
       {"unix:path=" + m_bus.Root() + "/run/none", "unix:path=" + notASocket, std::string("no-such-transport:x=1")}) {
    SystemdServiceStateQuery query(address);
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(query.IsServiceRunning("LxActive")) << address;
  }
  // Checks for leaks now instead of at exit, and returns non-zero if there are any without ending
  // the program. The queries are destroyed by then, so what they still held is not hidden from the
  // check.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer's report above names what was lost";
#endif
}

TEST_F(SystemdBackEndTest, RestartedBusIsReachedAgain) {
  SystemdServiceStateQuery query(Address());
  {
    FakeSystemd systemd(m_bus.Address(), {{"LxActive.service", "active"}});
    ASSERT_TRUE(query.IsServiceRunning("LxActive"));
  }
  // The fixture calls TearDown once more after the test, so the environment has to bear a second
  // call.
  m_bus.TearDown();
  EXPECT_FALSE(query.IsServiceRunning("LxActive"));

  std::string error;
  const std::string runDir = m_bus.Root() + "/run";
  std::filesystem::create_directories(runDir);
  auto restarted = bus::PrivateBus::Start(runDir, m_bus.Root() + "/services", &error);
  ASSERT_NE(restarted, nullptr) << error;
  FakeSystemd systemd(restarted->Address(), {{"LxActive.service", "active"}});
  EXPECT_TRUE(query.IsServiceRunning("LxActive"));
}

TEST(SystemdHostTest, HostsBusDaemonRunsAndNoLxTestServiceDoes) {
  if (!SystemdRuns()) GTEST_SKIP() << "systemd does not run on this host (no /run/systemd/system)";
  SystemdServiceStateQuery query;
  EXPECT_TRUE(query.IsServiceRunning("dbus")) << "the system bus this query talks over";
  // The process id makes it unlikely that a real unit has this name.
  EXPECT_FALSE(query.IsServiceRunning("LxNoSuchService" + std::to_string(::getpid())));
}

}  // namespace
}  // namespace lx
