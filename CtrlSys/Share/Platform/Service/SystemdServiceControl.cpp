/*
 * Starts, stops and restarts units by queueing a job with systemd's manager, then working the bus
 * connection until the signal for that job arrives. The three public calls differ only in the
 * manager method they hand to RunJob, which holds the lock from opening the connection to the
 * job's end. Signals reach OnJobRemoved through sd_bus_process on the calling thread, so the
 * result map needs no lock of its own. State questions go to m_state, which has its own lock and
 * connection and so does not wait behind a running job.
 */
#include "Platform/Service/SystemdServiceControl.h"

#include <systemd/sd-bus.h>

#include <map>
#include <optional>

namespace lx {

namespace {

// A call may wait for a unit file to load; the job itself is waited for separately.
constexpr std::uint64_t kCallTimeoutUsec = 25'000'000;

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// The results of the jobs that systemd reported finished ("done", "failed", "canceled", ...).
using JobResults = std::map<std::string, std::string>;

// The signal also reports jobs queued by other clients, so results are kept by job path and
// AwaitJob picks its own. The strings read belong to the message; the map keeps copies.
int OnJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*) {
  std::uint32_t id = 0;
  const char* job = nullptr;
  const char* unit = nullptr;
  const char* result = nullptr;
  if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) >= 0) {
    (*static_cast<JobResults*>(userdata))[job] = result;
  }
  return 0;
}

// Handles what has arrived and waits for more until the job is reported or the deadline passes.
std::optional<std::string> AwaitJob(sd_bus* bus, const JobResults& results, const std::string& job,
                                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Drained before any wait: a quick job's signal may have arrived along with the method's reply
    // and be queued in the connection already.
    for (int handled = sd_bus_process(bus, nullptr); handled > 0; handled = sd_bus_process(bus, nullptr)) {
    }
    // Looked up before the clock, so a result that is already here counts even when the time is
    // up.
    if (const auto found = results.find(job); found != results.end()) return found->second;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // The check for zero or less must precede the cast: -1 would become the largest uint64, which
    // sd-bus takes as no time limit. A wait that times out is no error; the next round finds no
    // time left.
    if (left.count() <= 0 || sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0) return std::nullopt;
  }
}

}  // namespace

SystemdServiceControl::SystemdServiceControl(std::string busAddress, std::chrono::milliseconds jobTimeout)
    : m_busAddress(busAddress), m_jobTimeout(jobTimeout), m_state(std::move(busAddress)) {}

bool SystemdServiceControl::IsServiceRunning(const std::string& serviceName) {
  return m_state.IsServiceRunning(serviceName);
}

ServiceControlResult SystemdServiceControl::StartService(const std::string& serviceName) {
  return RunJob("StartUnit", serviceName);
}

ServiceControlResult SystemdServiceControl::StopService(const std::string& serviceName) {
  return RunJob("StopUnit", serviceName);
}

ServiceControlResult SystemdServiceControl::RestartService(const std::string& serviceName) {
  return RunJob("RestartUnit", serviceName);
}

ServiceControlResult SystemdServiceControl::RunJob(const char* method, const std::string& serviceName) {
  if (!IsValidServiceName(serviceName)) return ServiceControlResult::Failed("not a service name");
  // Taken before the lock, so waiting for another caller's job uses up this one's time: 110 s
  // spent there leaves 10 s of the default two minutes.
  const auto deadline = std::chrono::steady_clock::now() + m_jobTimeout;
  std::lock_guard lock(m_lock);
  if (!m_connection) m_connection = systemd::OpenBus(m_busAddress, kCallTimeoutUsec);
  if (!m_connection) return ServiceControlResult::Failed("systemd cannot be reached");
  sd_bus* bus = m_connection.get();

  // systemd sends its job signals only to subscribed clients; the match is in place before the
  // job is queued, so that its end cannot pass unseen.
  JobResults results;
  sd_bus_slot* rawSlot = nullptr;
  if (sd_bus_match_signal(bus, &rawSlot, systemd::kService, systemd::kManagerPath, systemd::kManagerInterface,
                          "JobRemoved", OnJobRemoved, &results) < 0) {
    m_connection.reset();
    return ServiceControlResult::Failed("cannot watch systemd's jobs");
  }
  // Declared after results and so released first: the handler is gone before the map it writes to.
  const std::unique_ptr<sd_bus_slot, SlotUnref> slot(rawSlot);
  systemd::CallError subscribeError;
  // The outcome is not checked: on a kept connection a later job subscribes again, which systemd
  // answers with an error although the subscription stands.
  sd_bus_call_method(bus, systemd::kService, systemd::kManagerPath, systemd::kManagerInterface, "Subscribe",
                     subscribeError.Get(), nullptr, "");

  systemd::CallError error;
  sd_bus_message* rawReply = nullptr;
  const std::string unit = serviceName + ".service";
  if (sd_bus_call_method(bus, systemd::kService, systemd::kManagerPath, systemd::kManagerInterface, method,
                         error.Get(), &rawReply, "ss", unit.c_str(), "replace") < 0) {
    // A refusal, such as for an unknown unit, leaves the bus open and the connection in use.
    if (sd_bus_is_open(bus) <= 0) m_connection.reset();  // reached again on the next call
    return ServiceControlResult::Failed(error.Text(std::string(method) + " failed"));
  }
  const std::unique_ptr<sd_bus_message, MessageUnref> reply(rawReply);
  // Points into reply, which therefore has to live until the wait is over.
  const char* job = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &job) < 0) return ServiceControlResult::Failed("unreadable job");
  const std::optional<std::string> result = AwaitJob(bus, results, job, deadline);
  // Giving up ends only the wait; the job is not cancelled and may still change the service
  // afterwards.
  if (!result) {
    m_connection.reset();
    return ServiceControlResult::Failed("systemd did not finish the job in time");
  }
  return *result == "done" ? ServiceControlResult::Done() : ServiceControlResult::Failed("job " + *result);
}

}  // namespace lx
