// The process's table of interfaces with a proxy and a stub, and what a failed call answers.
#include <cstdlib>
#include <map>
#include <mutex>

#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

namespace {

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::map<IID, InterfaceEntry>& Table() {
  static std::map<IID, InterfaceEntry> table;
  return table;
}

}  // namespace

void RegisterInterface(InterfaceEntry entry) {
  std::lock_guard lock(TableMutex());
  IID iid = entry.iid;
  Table().insert_or_assign(iid, std::move(entry));
}

const InterfaceEntry* FindInterface(REFIID iid) {
  std::lock_guard lock(TableMutex());
  auto it = Table().find(iid);
  return it == Table().end() ? nullptr : &it->second;  // entries are never removed
}

std::string DbusInterfaceName(const char* name) { return std::string(LX_BUS_PREFIX ".") + name; }

HRESULT HResultFromBusError(const std::string& name, const std::string& message) {
  if (name == kErrorHResult) {
    char* end = nullptr;
    unsigned long value = std::strtoul(message.c_str(), &end, 16);
    if (end != message.c_str()) return MakeHResult(static_cast<std::uint32_t>(value));
    return RPC_S_CALL_FAILED;
  }
  static const std::map<std::string, HRESULT> known = {
      // The server is not there (never was, died before or during the call, or hangs).
      {"org.freedesktop.DBus.Error.ServiceUnknown", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NoReply", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NoServer", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.Disconnected", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.Timeout", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.TimedOut", RPC_S_SERVER_UNAVAILABLE},
      // The connection itself failed under the call.
      {"System.Error.ENOTCONN", RPC_S_SERVER_UNAVAILABLE},
      {"System.Error.ECONNRESET", RPC_S_SERVER_UNAVAILABLE},
      {"System.Error.EPIPE", RPC_S_SERVER_UNAVAILABLE},
      // The server runs but no longer exports the object.
      {"org.freedesktop.DBus.Error.UnknownObject", RPC_E_DISCONNECTED},
      {"org.freedesktop.DBus.Error.UnknownInterface", RPC_E_DISCONNECTED},
      {"org.freedesktop.DBus.Error.UnknownMethod", RPC_E_DISCONNECTED},
      {kErrorDisconnected, RPC_E_DISCONNECTED},
      {kErrorServerFault, RPC_E_SERVERFAULT},
      {kErrorBadStubData, kBadStubData},
      {"org.freedesktop.DBus.Error.AccessDenied", E_ACCESSDENIED},
      // The daemon refuses more calls in flight or more queued data for the connection.
      {"org.freedesktop.DBus.Error.LimitsExceeded", RPC_S_SERVER_TOO_BUSY},
  };
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) return CO_E_SERVER_EXEC_FAILURE;
  return RPC_S_CALL_FAILED;
}

}  // namespace lx::bus
