// The card's settings over LXEP: parameters addressed by a group and an id, read with the
// record query (one record per id, or per id and index) and written with the record write.
// Each reply is checked against its request before a value is taken; a reply that does not
// fit is status 32 (invalid data).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
inline constexpr std::uint32_t kRouterNameId = 0x104;
inline constexpr std::uint32_t kDualReferenceOn = 85;  // the character 'U'
inline constexpr std::size_t kMaxRouterNameChars = 256;

// One write of one parameter: succeeds only when the card answers overall status 0 with
// exactly one result code, and that code is 0.
bool WriteParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                    const std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
// The same with the record's words after its id given as they go (count word first), for a
// record whose count word is not the number of its values.
bool WriteParameterRecord(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                          const std::vector<std::uint32_t>& record, CEnetConnLxepStatus& status,
                          std::uint32_t timeoutMs);
// Records written in as many requests as they need; true only when every request was
// answered with overall status 0 and the card took each record (result code 0). A refusal is
// status 32 (invalid data).
bool WriteRecordsAccepted(CEnetConnLxep& conn, std::uint32_t group,
                          const std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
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

// The router name as the card sends it: the character count (terminating zero counted, at most
// 257: the longest name written, 256 characters, and its zero), then two UTF-16 characters per
// value, the first in the high half. The text ends at the first zero character; a count the
// values cannot hold, or one above 257, is refused.
bool DecodeRouterName(const std::vector<std::uint32_t>& values, std::u16string& name);
// The record the card takes: the word count w of the characters, then the character count k
// (terminating zero counted), then w words of characters padded with zeros. The card reads
// w + 1 values after the count word. Nothing for a name of more than 256 characters.
std::optional<std::vector<std::uint32_t>> EncodeRouterName(const std::u16string& name);

// An IPv4 address as the card keeps it: a 32-bit number, first byte most significant.
using AddressBytes = std::array<std::uint8_t, 4>;
std::uint32_t AddressWord(const AddressBytes& bytes);
AddressBytes AddressOf(std::uint32_t word);

}  // namespace lx::omniconfig
