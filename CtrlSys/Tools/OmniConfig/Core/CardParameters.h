// The card's settings over LXEP: parameters addressed by a group and an id, read with the
// record query (one record per id, or per id and index) and written with the record write.
// Each reply is checked against its request before a value is taken; a reply that does not
// fit is status 32 (invalid data).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"

namespace lx::omniconfig {

inline constexpr std::uint32_t kCardGroup = 0x20FF;
inline constexpr std::uint32_t kNetworkGroup = 0x101;
inline constexpr std::uint32_t kDualReferenceId = 0x1001;
inline constexpr std::uint32_t kExpansionId = 0x1002;
inline constexpr std::uint32_t kSwitchPointId = 0x1004;
inline constexpr std::uint32_t kBusTypeId = 0x1005;
inline constexpr std::uint32_t kIpSettingsId = 0x102;
inline constexpr std::uint32_t kDualReferenceOn = 85;  // the character 'U'

// One write of one parameter: succeeds only when the card answers overall status 0 with
// exactly one result code, and that code is 0.
bool WriteParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                    const std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
// The values of one parameter; fewer than `minValues` is invalid data.
bool ReadParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                   std::size_t minValues, std::vector<std::uint32_t>& values,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
// The entry `index` of an indexed parameter: the record must echo id and index and carry two
// values; the second is returned.
bool ReadIndexedParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                          std::uint32_t index, std::uint32_t& value, CEnetConnLxepStatus& status,
                          std::uint32_t timeoutMs);

// An IPv4 address as the card keeps it: a 32-bit number, first byte most significant.
using AddressBytes = std::array<std::uint8_t, 4>;
std::uint32_t AddressWord(const AddressBytes& bytes);
AddressBytes AddressOf(std::uint32_t word);

}  // namespace lx::omniconfig
