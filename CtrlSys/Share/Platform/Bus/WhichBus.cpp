/*
 * Chooses the D-Bus bus from environment variables and connects to it; BusInUse and OpenConnection
 * test the same variables in the same order, so change both together or the reported kind no
 * longer matches the connection.
 */
#include "Platform/Bus/WhichBus.h"

#include <cstdlib>
#include <string_view>

namespace lx::bus {

namespace {

// A variable set to an empty string counts as unset, so the next choice is tried.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

BusKind BusInUse() {
  if (Setting("LX_BUS_ADDRESS")) return BusKind::Private;
  if (Setting("DBUS_STARTER_ADDRESS")) {
    const char* type = Setting("DBUS_STARTER_BUS_TYPE");
    // Only the exact text "system" gives System; a missing type gives Session.
    return type != nullptr && std::string_view(type) == "system" ? BusKind::System : BusKind::Session;
  }
  if (Setting("DBUS_SESSION_BUS_ADDRESS")) return BusKind::Session;
  return BusKind::System;
}

std::unique_ptr<sdbus::IConnection> OpenConnection() {
  if (const char* address = Setting("LX_BUS_ADDRESS")) return sdbus::createSessionBusConnectionWithAddress(address);
  // A program that the bus started through activation talks to that bus.
  if (const char* starter = Setting("DBUS_STARTER_ADDRESS")) return sdbus::createSessionBusConnectionWithAddress(starter);
  if (Setting("DBUS_SESSION_BUS_ADDRESS")) return sdbus::createSessionBusConnection();
  return sdbus::createSystemBusConnection();
}

}  // namespace lx::bus
