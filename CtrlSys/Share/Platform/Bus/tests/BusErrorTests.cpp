// What a failed call answers: the D-Bus errors of the daemon and of the peer as HRESULTs.
#include <gtest/gtest.h>

#include "Platform/Bus/Runtime.h"
#include "Platform/Bus/RuntimeState.h"

namespace {

TEST(BusErrors, MapToTheHResultsOfCom) {
  // The message is filled only for kErrorHResult, where it carries the HRESULT as text:
  // "0x800710F0" gives RPC_E_MESSAGE_TOO_LARGE, and text that is no number gives
  // RPC_S_CALL_FAILED, as an unknown name does.
  const struct {
    const char* name;
    const char* message;
    HRESULT hr;
  } cases[] = {
      {"org.freedesktop.DBus.Error.LimitsExceeded", "", RPC_S_SERVER_TOO_BUSY},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "", RPC_S_SERVER_UNAVAILABLE},
      {"System.Error.ECONNRESET", "", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.UnknownObject", "", RPC_E_DISCONNECTED},
      {"org.freedesktop.DBus.Error.Spawn.ChildExited", "", CO_E_SERVER_EXEC_FAILURE},
      {lx::bus::kErrorHResult, "0x800710F0", RPC_E_MESSAGE_TOO_LARGE},
      {lx::bus::kErrorHResult, "not a number", RPC_S_CALL_FAILED},
      {"org.example.Whatever", "", RPC_S_CALL_FAILED},
  };
  // A mismatch does not stop the later rows; both kErrorHResult rows print the same name, so tell
  // them apart by the HRESULT.
  for (const auto& c : cases) EXPECT_EQ(lx::bus::HResultFromBusError(c.name, c.message), c.hr) << c.name;
}

}  // namespace
