/*
 * Works out who a take is made for and turns takes into lines of the transactions log. The
 * requester comes from the user ID alone or with the take's flags, without the database, so it can
 * be settled when the take is made. TransactionLine later picks the line builder by the kind of
 * take, and only then are names looked up. A null database, a failed lookup or an empty name leads
 * to the bare number, so a line is still made.
 */
#include "TakeLogLine.h"

#include "Utilities/Core/LogLine.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace {

constexpr std::uint32_t kClientAddressMask = 0xFF000000u;
constexpr std::int32_t kPhysicalTakeClientUser = 1;

std::optional<std::uint32_t> ClientAddressOf(std::int32_t lUserID) {
  const auto value = static_cast<std::uint32_t>(lUserID);
  if ((value & kClientAddressMask) == 0) return std::nullopt;
  return value;
}

// "name (id)) " when the name is known, else "id)"; `name` is the lookups' scratch.
template <class Lookup>
void AppendNamedId(std::string& line, std::string& name, std::int32_t id, Lookup lookup) {
  // Drops the name left by the previous lookup, which would otherwise be printed for this ID if
  // the lookup succeeded without setting one.
  name.clear();
  if (SUCCEEDED(lookup(id, &name)) && !name.empty()) {
    line += name;
    line += " (";
    line += lx::LogLinePart(id).Text();
    line += ")) ";
    return;
  }
  // The caller has already written the opening parenthesis, as in "SRC(", so both paths have to
  // close it.
  line += lx::LogLinePart(id).Text();
  line += ')';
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
  // The empty check guards `front()`, which is undefined on an empty vector.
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
  // E_POINTER for a missing database counts as a failed lookup, so AppendNamedId writes the
  // number.
  auto device = [localDb](std::int32_t id, std::string* name) {
    return localDb != nullptr ? localDb->GetDeviceName(id, name) : E_POINTER;
  };
  auto level = [localDb](std::int32_t id, std::string* name) {
    return localDb != nullptr ? localDb->GetLevelName(id, name) : E_POINTER;
  };
  // One line a take, made on the transactions log's thread: built in place, one allocation.
  std::string line;
  line.reserve(160);
  // Shared by the four lookups below, so its buffer can be reused.
  std::string name;
  line += "Logical Take: SRC(";
  AppendNamedId(line, name, take.lSrcDevID, device);
  line += "and LEVEL(";
  AppendNamedId(line, name, take.lSrcVLID, level);
  line += "to DST(";
  AppendNamedId(line, name, dstDevId, device);
  line += "and LEVEL(";
  AppendNamedId(line, name, take.lDstVLID, level);
  line += " by ";
  line += RequesterText(localDb, requester);
  return line;
}

// Ports and level are printed as numbers; the database serves only for the requester's name.
std::string PhysicalTakeLine(ILxLocalDB6Itf* localDb, const LxRtrTakeData2& take, const TakeRequester& requester) {
  return "Physical Take: SRC(" + std::to_string(take.lSrcPort) + ") to DST(" + std::to_string(take.lDstPort) +
         ") on LEVEL(" + std::to_string(take.lPhysLevelID) + "} by " + RequesterText(localDb, requester);
}

std::string TransactionLine(ILxLocalDB6Itf* localDb, const TransactionTake& take) {
  if (const auto* logical = std::get_if<LogicalTake>(&take)) {
    return LogicalTakeLine(localDb, logical->dstDevId, logical->take, logical->requester);
  }
  // Relies on the variant having just two alternatives: with a third, std::get would throw here
  // for it.
  const auto& physical = std::get<PhysicalTake>(take);
  return PhysicalTakeLine(localDb, physical.take, physical.requester);
}
