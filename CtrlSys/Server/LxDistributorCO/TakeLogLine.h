// Who a take is made for, and the transactions log lines of device and physical takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxRouting.h"

// A user ID whose top byte is not 0 is the IPv4 address of a client protocol client, held as
// sockets store it (first octet in the lowest byte); the user is then given otherwise.
struct TakeRequester {
  std::int32_t userId = 0;
  std::optional<std::uint32_t> clientAddress;
};

// The requester of a device take: with a client address, the user is the first take's
// cReserved2 byte read as signed.
TakeRequester DeviceTakeRequester(std::int32_t lUserID, const std::vector<LxDevTakeData2>& takes);
// The requester of a physical take: with a client address, the user is 1.
TakeRequester PhysicalTakeRequester(std::int32_t lUserID);

// "Logical Take: SRC(...) and LEVEL(...) to DST(...) and LEVEL(...) by <requester>", with the
// names the local database object knows.
std::string LogicalTakeLine(ILxLocalDB6Itf* localDb, std::int32_t dstDevId, const LxDevTakeData2& take,
                            const TakeRequester& requester);
// "Physical Take: SRC(<input>) to DST(<output>) on LEVEL(<level>} by <requester>".
std::string PhysicalTakeLine(ILxLocalDB6Itf* localDb, const LxRtrTakeData2& take, const TakeRequester& requester);

// A take as the transactions log keeps it until its writer makes the line, so that the name
// lookups and the text cost the take's caller nothing.
struct LogicalTake {
  std::int32_t dstDevId = 0;
  LxDevTakeData2 take{};
  TakeRequester requester;
};
struct PhysicalTake {
  LxRtrTakeData2 take{};
  TakeRequester requester;
};
using TransactionTake = std::variant<LogicalTake, PhysicalTake>;

// The take's line, LogicalTakeLine or PhysicalTakeLine.
std::string TransactionLine(ILxLocalDB6Itf* localDb, const TransactionTake& take);
