#include "Platform/Service/SystemdServiceState.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace lx {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// The decision loop asks every cycle; a busy or hung manager must not hold it for the bus's
// default of 25 s.
constexpr std::uint64_t kCallTimeoutUsec = 1'000'000;

// The error a failed call fills in, freed with its owner.
struct CallError {
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() { sd_bus_error_free(&error); }
  sd_bus_error error = SD_BUS_ERROR_NULL;
};

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct StringFree {
  void operator()(char* text) const { std::free(text); }
};

// How one query went: a failure other than "no such unit" leaves the connection in doubt.
enum class Answer { kRunning, kNotRunning, kFailed };

Answer AskUnitState(sd_bus* bus, const std::string& unit) {
  // GetUnit knows only loaded units, and a running unit is always loaded, so "no such unit"
  // is simply "not running" (and asks systemd to load nothing).
  CallError getUnitError;
  sd_bus_message* rawReply = nullptr;
  if (sd_bus_call_method(bus, kSystemd, kManagerPath, kManagerInterface, "GetUnit", &getUnitError.error, &rawReply,
                         "s", unit.c_str()) < 0) {
    return sd_bus_error_has_name(&getUnitError.error, kNoSuchUnit) ? Answer::kNotRunning : Answer::kFailed;
  }
  const Message reply(rawReply);
  const char* unitPath = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &unitPath) < 0) return Answer::kFailed;

  CallError stateError;
  char* rawState = nullptr;
  if (sd_bus_get_property_string(bus, kSystemd, unitPath, kUnitInterface, "ActiveState", &stateError.error, &rawState) <
      0) {
    return Answer::kFailed;
  }
  const std::unique_ptr<char, StringFree> state(rawState);
  const std::string_view value = state.get();
  // "reloading" is an active unit re-reading its configuration: still running.
  return value == "active" || value == "reloading" ? Answer::kRunning : Answer::kNotRunning;
}

}  // namespace

// Sends what is still queued, closes and frees the bus object however far its start got.
void SystemdServiceStateQuery::BusCloser::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }

// The system bus for an empty address, else the bus there; null when it cannot be reached. Every
// call on it times out after kCallTimeoutUsec.
std::unique_ptr<sd_bus, SystemdServiceStateQuery::BusCloser> SystemdServiceStateQuery::OpenBus(
    const std::string& address) {
  sd_bus* rawBus = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&rawBus) < 0) return nullptr;  // frees what it made on failure
    std::unique_ptr<sd_bus, BusCloser> bus(rawBus);
    if (sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUsec) < 0) return nullptr;
    return bus;
  }
  if (sd_bus_new(&rawBus) < 0) return nullptr;
  std::unique_ptr<sd_bus, BusCloser> bus(rawBus);
  // A bus daemon answers nothing before the client's Hello, which sd_bus_start sends for a bus
  // client; set before the start, the time-out covers that call too.
  if (sd_bus_set_address(bus.get(), address.c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
      sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUsec) < 0 || sd_bus_start(bus.get()) < 0) {
    return nullptr;
  }
  return bus;
}

SystemdServiceStateQuery::SystemdServiceStateQuery(std::string busAddress) : m_busAddress(std::move(busAddress)) {}

SystemdServiceStateQuery::~SystemdServiceStateQuery() = default;

bool SystemdServiceStateQuery::IsServiceRunning(const std::string& serviceName) {
  if (!IsValidServiceName(serviceName)) return false;
  std::lock_guard lock(m_lock);
  if (!m_connection) {
    m_connection = OpenBus(m_busAddress);
    if (!m_connection) return false;
  }
  const Answer answer = AskUnitState(m_connection.get(), serviceName + ".service");
  if (answer == Answer::kFailed) m_connection.reset();
  return answer == Answer::kRunning;
}

}  // namespace lx
