#include "Platform/Service/SystemdServiceState.h"

#include <chrono>
#include <exception>

#include <sdbus-c++/sdbus-c++.h>

namespace lx {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// The decision loop asks every cycle; a busy or hung manager must not hold it for the bus's
// default of 25 s.
constexpr auto kCallTimeout = std::chrono::seconds(1);

}  // namespace

SystemdServiceStateQuery::SystemdServiceStateQuery(std::string busAddress) : m_busAddress(std::move(busAddress)) {}

SystemdServiceStateQuery::~SystemdServiceStateQuery() = default;

bool SystemdServiceStateQuery::IsServiceRunning(const std::string& serviceName) {
  if (!IsValidServiceName(serviceName)) return false;
  std::lock_guard lock(m_lock);
  try {
    if (!m_connection) {
      m_connection = m_busAddress.empty() ? sdbus::createSystemBusConnection()
                                          : sdbus::createSessionBusConnectionWithAddress(m_busAddress);
      m_connection->setMethodCallTimeout(kCallTimeout);
    }
    // GetUnit knows only loaded units, and a running unit is always loaded, so "no such unit"
    // is simply "not running" (and asks systemd to load nothing).
    sdbus::ObjectPath unitPath;
    sdbus::createProxy(*m_connection, kSystemd, kManagerPath)
        ->callMethod("GetUnit")
        .onInterface(kManagerInterface)
        .withArguments(serviceName + ".service")
        .storeResultsTo(unitPath);
    const std::string state =
        sdbus::createProxy(*m_connection, kSystemd, unitPath)->getProperty("ActiveState").onInterface(kUnitInterface).get<std::string>();
    // "reloading" is an active unit re-reading its configuration: still running.
    return state == "active" || state == "reloading";
  } catch (const sdbus::Error& error) {
    if (error.getName() != kNoSuchUnit) m_connection.reset();
    return false;
  } catch (const std::exception&) {
    m_connection.reset();
    return false;
  }
}

}  // namespace lx
