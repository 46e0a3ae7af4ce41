/*
 * Turns a control point's setup parameters, read from the database, into an IPv4 address in
 * network byte order, and asks whether a device answers at such an address. ResolveAddress fetches
 * the text and leaves judging it to AddressFromSetupParams, which touches no database.
 */
#include "DeviceAddress.h"

#include <arpa/inet.h>

#include "ExpanderLink.h"
#include "Platform/Net/Ping.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel::tallyexp {

std::optional<std::uint32_t> AddressFromSetupParams(const std::string& setupParams) {
  if (setupParams.size() <= 2) return std::nullopt;
  in_addr address{};
  // The first two characters are skipped unseen. inet_pton takes the whole remainder or nothing,
  // so a trailing blank fails.
  if (inet_pton(AF_INET, setupParams.c_str() + 2, &address) != 1) return std::nullopt;
  // Both values parse well but name no single device.
  if (address.s_addr == INADDR_ANY || address.s_addr == INADDR_BROADCAST) return std::nullopt;
  return address.s_addr;
}

std::optional<std::uint32_t> ResolveAddress(ILxLocalDB6Itf* localDb, std::int32_t controlPoint, CLogFileManager2* log) {
  const std::string query =
      "select ControlPoint_SetupParams from ControlPoint where ControlPoint_id = " + std::to_string(controlPoint);
  std::string setupParams;
  const LxStatus status = CLxDbUtils::ReadString(localDb, query, &setupParams, log);
  auto address = status == sLxSuccess ? AddressFromSetupParams(setupParams) : std::nullopt;
  if (!address && log) {
    log->Log(llmLxErrors, "Control point " + std::to_string(controlPoint) +
                              " gives no tally expander address (status " + std::to_string(status) +
                              ", setup parameters \"" + setupParams + "\").");
  }
  return address;
}

bool IsReachable(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs) {
  const PingResult ping = PingIpv4(address, timeoutMs);
  // A ping without an answer counts as unreachable; TCP is tried only where the ping itself is not
  // permitted.
  if (ping == PingResult::kNotPermitted) return TcpConnects(address, port, timeoutMs);
  return ping == PingResult::kAnswered;
}

}  // namespace lx::panel::tallyexp
