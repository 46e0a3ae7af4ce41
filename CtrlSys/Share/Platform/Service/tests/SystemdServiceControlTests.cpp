#include "Platform/Service/SystemdServiceControl.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "BusTestEnvironment.h"

namespace lx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

// systemd's manager as far as the control uses it, on a private bus: StartUnit, StopUnit and
// RestartUnit queue a job and report its end with JobRemoved to subscribed clients, with the
// result given for the unit ("done", "failed", ...); "none" reports no end, and a unit that is
// not given is "no such unit".
class FakeSystemdJobs {
 public:
  // The event loop starts last, so no call is handled before the three methods and the signal are
  // registered on the finished object.
  FakeSystemdJobs(const std::string& address, std::map<std::string, std::string> results)
      : m_connection(sdbus::createSessionBusConnectionWithAddress(address)), m_results(std::move(results)) {
    m_connection->requestName("org.freedesktop.systemd1");
    m_manager = sdbus::createObject(*m_connection, "/org/freedesktop/systemd1");
    m_manager->registerMethod("Subscribe").onInterface(kManagerInterface).implementedAs([this] { ++subscribes; });
    // The lambda copies `method`, as the loop variable is gone by the time a call arrives.
    for (const char* method : {"StartUnit", "StopUnit", "RestartUnit"}) {
      m_manager->registerMethod(method).onInterface(kManagerInterface).implementedAs(
          [this, method](const std::string& unit, const std::string& mode) { return Queue(method, unit, mode); });
    }
    m_manager->registerSignal("JobRemoved").onInterface(kManagerInterface).withParameters<std::uint32_t, sdbus::ObjectPath, std::string, std::string>();
    m_manager->finishRegistration();
    m_connection->enterEventLoopAsync();
  }
  // The loop is stopped before the members go, as its handlers use the lock, the call list and the
  // manager object.
  ~FakeSystemdJobs() { m_connection->leaveEventLoop(); }

  std::vector<std::string> Calls() {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  std::atomic<int> subscribes{0};

 private:
  // Runs on the event loop thread. The call is recorded before the unit is looked up, so a refused
  // unit such as LxMissing.service still appears in Calls().
  sdbus::ObjectPath Queue(const std::string& method, const std::string& unit, const std::string& mode) {
    {
      std::lock_guard lock(m_lock);
      m_calls.push_back(method + " " + unit + " " + mode);
    }
    const auto result = m_results.find(unit);
    // Thrown out of the handler, this reaches the caller as a D-Bus error reply; the test expects
    // its name and message joined by ": ".
    if (result == m_results.end()) throw sdbus::Error("org.freedesktop.systemd1.NoSuchUnit", "Unit " + unit + " not found.");
    // The first accepted call gets id 1 and the path ending in job/1, while the foreign signal
    // sent before its own carries id 1001 and the result "failed".
    const std::uint32_t id = ++m_jobs;
    const sdbus::ObjectPath job("/org/freedesktop/systemd1/job/" + std::to_string(id));
    // Another job's end first: only the caller's own job may answer it.
    m_manager->emitSignal("JobRemoved").onInterface(kManagerInterface).withArguments(
        id + 1000, sdbus::ObjectPath("/org/freedesktop/systemd1/job/other"), std::string("Other.service"), std::string("failed"));
    // A fast job ends before its caller has read the reply that names it.
    if (result->second != "none") {
      // Sent from inside the handler, the signal goes out ahead of the method's reply. A client
      // that starts to listen for the job only after reading the reply would miss it and time out.
      m_manager->emitSignal("JobRemoved").onInterface(kManagerInterface).withArguments(id, job, unit, result->second);
    }
    return job;
  }

  // Declared before the manager object, so it is destroyed after the object registered on it.
  std::unique_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IObject> m_manager;
  const std::map<std::string, std::string> m_results;
  std::atomic<std::uint32_t> m_jobs{0};
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class SystemdControlTest : public ::testing::Test {
 protected:
  void SetUp() override { m_bus.SetUp(); }
  void TearDown() override { m_bus.TearDown(); }
  bus::testing::BusTestEnvironment m_bus;
};

TEST_F(SystemdControlTest, EachActionAnswersTheResultOfItsOwnJob) {
  FakeSystemdJobs systemd(m_bus.Address(), {{"LxDone.service", "done"},
                                            {"LxFailed.service", "failed"},
                                            {"LxCanceled.service", "canceled"},
                                            {"LxHung.service", "none"}});
  // The time limit is what ends the LxHung case, whose job gets no signal of its own.
  SystemdServiceControl control(m_bus.Address(), 500ms);
  const struct {
    ServiceControlResult (SystemdServiceControl::*action)(const std::string&);
    const char* service;
    const char* call;
    bool ok;
    const char* error;
  } cases[] = {
      {&SystemdServiceControl::StartService, "LxDone", "StartUnit LxDone.service replace", true, ""},
      {&SystemdServiceControl::StopService, "LxDone", "StopUnit LxDone.service replace", true, ""},
      {&SystemdServiceControl::RestartService, "LxDone", "RestartUnit LxDone.service replace", true, ""},
      {&SystemdServiceControl::StartService, "LxFailed", "StartUnit LxFailed.service replace", false, "job failed"},
      {&SystemdServiceControl::StopService, "LxCanceled", "StopUnit LxCanceled.service replace", false, "job canceled"},
      {&SystemdServiceControl::StartService, "LxMissing", "StartUnit LxMissing.service replace", false,
       "org.freedesktop.systemd1.NoSuchUnit: Unit LxMissing.service not found."},
      {&SystemdServiceControl::StartService, "LxHung", "StartUnit LxHung.service replace", false,
       "systemd did not finish the job in time"},
      {&SystemdServiceControl::StartService, "LxDone", "StartUnit LxDone.service replace", true, "" /* again after that */},
  };
  // One control serves all the cases in turn, so the last row also shows that a timed-out job does
  // not spoil the next one.
  for (const auto& c : cases) {
    const ServiceControlResult result = (control.*c.action)(c.service);
    EXPECT_EQ(result.ok, c.ok) << c.call;
    EXPECT_EQ(result.error, c.error) << c.call;
    EXPECT_EQ(systemd.Calls().back(), c.call);
  }
  // A lower bound only: the control may subscribe once or again for later calls, but without
  // subscribing it could not count on JobRemoved from systemd.
  EXPECT_GE(systemd.subscribes, 1);
}

TEST_F(SystemdControlTest, BadNameOrNoManagerFailsWithoutAJob) {
  FakeSystemdJobs systemd(m_bus.Address(), {{"LxDone.service", "done"}});
  SystemdServiceControl control(m_bus.Address(), 500ms);
  for (const char* name : {"", "../LxDone", "LxDone.service/x", "Lx Done"}) {
    EXPECT_FALSE(control.StartService(name).ok) << name;
  }
  EXPECT_TRUE(systemd.Calls().empty());
  // No socket exists at this path, so connecting itself fails and the error is the control's own
  // text, not one from D-Bus.
  const ServiceControlResult unreachable =
      SystemdServiceControl("unix:path=" + m_bus.Root() + "/run/none", 500ms).StopService("LxDone");
  EXPECT_FALSE(unreachable.ok);
  EXPECT_EQ(unreachable.error, "systemd cannot be reached");
}

}  // namespace
}  // namespace lx
