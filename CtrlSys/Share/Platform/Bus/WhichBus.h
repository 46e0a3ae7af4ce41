// Which bus a process uses, and where that bus reads the service files it starts programs from.
// Internal to the bus layer.
#pragma once

#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

namespace lx::bus {

enum class BusKind {
  Private,  // LX_BUS_ADDRESS: the run command's or a test's own dbus-daemon
  Session,  // the bus that started the program (DBUS_STARTER_ADDRESS), or the session bus
  System,
};

// From the environment, in this order: LX_BUS_ADDRESS, DBUS_STARTER_ADDRESS (its
// DBUS_STARTER_BUS_TYPE "system" meaning the system bus), DBUS_SESSION_BUS_ADDRESS, else the
// system bus.
BusKind BusInUse();

// Connects to the bus in use. Throws sdbus::Error when it does not answer.
std::unique_ptr<sdbus::IConnection> OpenConnection();

}  // namespace lx::bus
