/*
 * Ties the fault types to their display names and gives posted faults their order. A type's enum
 * value is its position in the name array, so both lists must keep the same order. A name that
 * matches no entry yields index 0, the unknown fault, which counts as major on its own.
 */
#include "Utilities/CtrlState/ControllerFault.h"

#include <array>

#include "Platform/Text/TextCodec.h"

namespace {

const std::array<std::string, kLxControllerFaultTypeCount>& FaultTypeNames() {
  static const std::array<std::string, kLxControllerFaultTypeCount> names = {
      "Unknown Fault",      "Dropped Panel",    "Router Offline",
      "Resource Constraint", "Network Failure", "Manual Override",
      "Software Stopped",   "Lost Contact With Peer", "Lost Serial COMM",
  };
  return names;
}

}  // namespace

// UTF-16 order differs from byte order beyond U+FFFF: U+1F600 starts with the unit D83D and sorts
// before U+FF01, though its UTF-8 bytes sort after.
bool LxControllerFaultLess::operator()(const LxControllerFault& a, const LxControllerFault& b) const {
  const std::u16string aType = lx::Utf8ToUtf16(a.GetTypeName());
  const std::u16string bType = lx::Utf8ToUtf16(b.GetTypeName());
  if (aType != bType) return aType < bType;
  return lx::Utf8ToUtf16(a.GetDescription()) < lx::Utf8ToUtf16(b.GetDescription());
}

std::optional<std::string> GetFaultTypeName(std::size_t index) {
  if (index >= kLxControllerFaultTypeCount) return std::nullopt;
  return FaultTypeNames()[index];
}

int GetFaultTypeIndex(const std::string& name) {
  const auto& names = FaultTypeNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return 0;
}

// The value is not range-checked, so it must be one of the enum's own.
const std::string& FaultTypeName(LxControllerFaultType type) {
  return FaultTypeNames()[static_cast<std::size_t>(type)];
}

bool IsMajorOnItsOwn(LxControllerFaultType type) {
  switch (type) {
    case LxControllerFaultType::UnknownFault:
    case LxControllerFaultType::ResourceConstraint:
    case LxControllerFaultType::NetworkFailure:
    case LxControllerFaultType::SoftwareStopped:
    case LxControllerFaultType::LostSerialComm:
      return true;
    default:
      return false;
  }
}
