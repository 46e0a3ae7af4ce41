// Reads of tables too long for one LXEP reply: the crosspoint records of a range of outputs,
// asked for in chunks that fill the 8192-byte reply (509 records of four words, or 407 of
// five), each reply checked against its request before its records are taken.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"

namespace lx::omniconfig {

// Status, input, lock/protect state, owner.
using CrosspointRecord = std::array<std::uint32_t, 4>;
// The same and the output this one follows.
using CrosspointRecordExt = std::array<std::uint32_t, 5>;

inline constexpr std::uint32_t kCrosspointRangeCode = 146;
inline constexpr std::size_t kMaxRecordsPerChunk = 509;
inline constexpr std::size_t kMaxExtRecordsPerChunk = 407;

// `total` records from output `first` on; `selector` goes to the card unchanged. `records` is
// emptied first; a failed chunk ends the read with false and keeps the earlier chunks. A reply
// that does not echo its request fails with status 32.
bool ReadCrosspointRange(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t total,
                         std::uint32_t selector, std::vector<CrosspointRecord>& records,
                         CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
bool ReadCrosspointRangeExt(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t total,
                            std::uint32_t selector, std::vector<CrosspointRecordExt>& records,
                            CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

// A switch-point entry: the raw flags byte, then its bits 5, 6, 0, 1 and 4, each 0 or 1.
using SwitchPointEntry = std::array<std::uint32_t, 6>;
SwitchPointEntry SwitchPointEntryOf(std::uint32_t raw);

// Entries `first` to `first + count - 1` of the card's switch-point table, in requests of at
// most 255. `entries` is emptied first and stays empty on any failure.
bool ReadSwitchPointEntries(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                            std::vector<SwitchPointEntry>& entries, CEnetConnLxepStatus& status,
                            std::uint32_t timeoutMs);
// The low byte of each entry's raw value into entry `first + i`. True when every request was
// answered; `overall` is the card's overall status and `refused` the entries whose record it
// did not take.
bool WriteSwitchPointEntries(CEnetConnLxep& conn, std::uint32_t first,
                             const std::vector<SwitchPointEntry>& entries,
                             CEnetConnLxepStatus& status, std::uint32_t& overall,
                             std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs);

// The audio tables of a range of mono inputs (gain, polarity inverted) and outputs (mono mix
// on), `count` entries from `first` on, in requests of at most 255. The lists are emptied
// first; a failed read ends with false and keeps what was read before it.
bool ReadAudioInputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                     std::vector<std::uint32_t>& gains, std::vector<bool>& inverted,
                     CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
bool ReadAudioOutputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                      std::vector<bool>& mixOn, CEnetConnLxepStatus& status,
                      std::uint32_t timeoutMs);
// One gain and polarity to every input of the range, or one mono-mix value to every output;
// `overall` and `refused` (entry indexes) as for the switch-point write.
bool WriteAudioInputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                      std::uint32_t gain, bool inverted, CEnetConnLxepStatus& status,
                      std::uint32_t& overall, std::vector<std::uint32_t>& refused,
                      std::uint32_t timeoutMs);
bool WriteAudioOutputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                       std::uint32_t value, CEnetConnLxepStatus& status, std::uint32_t& overall,
                       std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs);

// The modes of machine-control ports 1 to `count`: exactly `count` values or a failure (a
// reply short of records is status 32).
bool ReadMachineControlModes(CEnetConnLxep& conn, std::uint32_t count,
                             std::vector<std::uint32_t>& modes, CEnetConnLxepStatus& status,
                             std::uint32_t timeoutMs);

// The modes of ports 1 to n in one multi-record write; `overall` and `refused` as above.
bool WriteMachineControlModes(CEnetConnLxep& conn, const std::vector<std::uint32_t>& modes,
                              CEnetConnLxepStatus& status, std::uint32_t& overall,
                              std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs);

// A level record as the card sends it: level, signal type, physical input start and end,
// controller input start, physical output start and end, controller output start.
using LevelRecord = std::array<std::uint32_t, 8>;
inline constexpr std::size_t kMaxLevelRecords = 255;  // what one reply of 8192 bytes holds
// Appends the card's level records (`records` is not emptied). A count of 0 appends nothing;
// a count above 255, or one the reply's words cannot hold, is invalid data (status 32) and
// appends nothing.
bool ReadLevelTable(CEnetConnLxep& conn, std::vector<LevelRecord>& records,
                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

}  // namespace lx::omniconfig
