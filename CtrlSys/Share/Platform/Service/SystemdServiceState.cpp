#include "Platform/Service/SystemdServiceState.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Platform/Service/SystemdBus.h"

namespace lx {
namespace {

constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// The decision loop asks every cycle; a busy or hung manager must not hold it for the bus's
// default of 25 s.
constexpr std::uint64_t kCallTimeoutUsec = 1'000'000;

using systemd::CallError;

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
  if (sd_bus_call_method(bus, systemd::kService, systemd::kManagerPath, systemd::kManagerInterface, "GetUnit",
                         getUnitError.Get(), &rawReply, "s", unit.c_str()) < 0) {
    return sd_bus_error_has_name(getUnitError.Get(), kNoSuchUnit) ? Answer::kNotRunning : Answer::kFailed;
  }
  const Message reply(rawReply);
  const char* unitPath = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &unitPath) < 0) return Answer::kFailed;

  CallError stateError;
  char* rawState = nullptr;
  if (sd_bus_get_property_string(bus, systemd::kService, unitPath, kUnitInterface, "ActiveState", stateError.Get(),
                                 &rawState) < 0) {
    return Answer::kFailed;
  }
  const std::unique_ptr<char, StringFree> state(rawState);
  const std::string_view value = state.get();
  // "reloading" is an active unit re-reading its configuration: still running.
  return value == "active" || value == "reloading" ? Answer::kRunning : Answer::kNotRunning;
}

}  // namespace

SystemdServiceStateQuery::SystemdServiceStateQuery(std::string busAddress) : m_busAddress(std::move(busAddress)) {}

SystemdServiceStateQuery::~SystemdServiceStateQuery() = default;

bool SystemdServiceStateQuery::IsServiceRunning(const std::string& serviceName) {
  if (!IsValidServiceName(serviceName)) return false;
  std::lock_guard lock(m_lock);
  if (!m_connection) {
    m_connection = systemd::OpenBus(m_busAddress, kCallTimeoutUsec);
    if (!m_connection) return false;
  }
  const Answer answer = AskUnitState(m_connection.get(), serviceName + ".service");
  if (answer == Answer::kFailed) m_connection.reset();
  return answer == Answer::kRunning;
}

}  // namespace lx
