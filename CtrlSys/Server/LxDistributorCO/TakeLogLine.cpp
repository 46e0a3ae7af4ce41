#include "TakeLogLine.h"

#include "Utilities/CtrlState/Ipv4Text.h"

namespace {

constexpr std::uint32_t kClientAddressMask = 0xFF000000u;
constexpr std::int32_t kPhysicalTakeClientUser = 1;

std::optional<std::uint32_t> ClientAddressOf(std::int32_t lUserID) {
  const auto value = static_cast<std::uint32_t>(lUserID);
  if ((value & kClientAddressMask) == 0) return std::nullopt;
  return value;
}

// "name (id)) " when the name is known, else "id)".
template <class Lookup>
std::string NamedId(std::int32_t id, Lookup lookup) {
  std::string name;
  if (SUCCEEDED(lookup(id, &name)) && !name.empty()) return name + " (" + std::to_string(id) + ")) ";
  return std::to_string(id) + ")";
}

std::string RequesterText(ILxLocalDB6Itf* localDb, const TakeRequester& requester) {
  if (requester.clientAddress) return lx::FormatDottedIPv4(lx::NetworkToHostOrder(*requester.clientAddress));
  std::string name;
  if (localDb != nullptr && SUCCEEDED(localDb->GetLxUserNameByID(requester.userId, &name)) && !name.empty()) {
    return "USER " + name;
  }
  return "USER " + std::to_string(requester.userId);
}

}  // namespace

TakeRequester DeviceTakeRequester(std::int32_t lUserID, const std::vector<LxDevTakeData2>& takes) {
  TakeRequester requester{lUserID, ClientAddressOf(lUserID)};
  if (requester.clientAddress) requester.userId = takes.empty() ? 0 : takes.front().oTakeFlags.cReserved2;
  return requester;
}

TakeRequester PhysicalTakeRequester(std::int32_t lUserID) {
  TakeRequester requester{lUserID, ClientAddressOf(lUserID)};
  if (requester.clientAddress) requester.userId = kPhysicalTakeClientUser;
  return requester;
}

std::string LogicalTakeLine(ILxLocalDB6Itf* localDb, std::int32_t dstDevId, const LxDevTakeData2& take,
                            const TakeRequester& requester) {
  auto device = [localDb](std::int32_t id, std::string* name) {
    return localDb != nullptr ? localDb->GetDeviceName(id, name) : E_POINTER;
  };
  auto level = [localDb](std::int32_t id, std::string* name) {
    return localDb != nullptr ? localDb->GetLevelName(id, name) : E_POINTER;
  };
  return "Logical Take: SRC(" + NamedId(take.lSrcDevID, device) + "and LEVEL(" + NamedId(take.lSrcVLID, level) +
         "to DST(" + NamedId(dstDevId, device) + "and LEVEL(" + NamedId(take.lDstVLID, level) + " by " +
         RequesterText(localDb, requester);
}

std::string PhysicalTakeLine(ILxLocalDB6Itf* localDb, const LxRtrTakeData2& take, const TakeRequester& requester) {
  return "Physical Take: SRC(" + std::to_string(take.lSrcPort) + ") to DST(" + std::to_string(take.lDstPort) +
         ") on LEVEL(" + std::to_string(take.lPhysLevelID) + "} by " + RequesterText(localDb, requester);
}

std::string TransactionLine(ILxLocalDB6Itf* localDb, const TransactionTake& take) {
  if (const auto* logical = std::get_if<LogicalTake>(&take)) {
    return LogicalTakeLine(localDb, logical->dstDevId, logical->take, logical->requester);
  }
  const auto& physical = std::get<PhysicalTake>(take);
  return PhysicalTakeLine(localDb, physical.take, physical.requester);
}
