// What a native-protocol connection needs of its application's link to the controller: the name
// tables, the destination status kept from the controller's answers and notifications, the
// change flags, and the takes and protects carried out there.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lx::np {

// Results of the link's operations, as the request handlers turn them into reply codes.
enum NpResult : int {
  kResultDone = 0,
  kResultProtectDone = 1,
  kResultFailed = 3,
  kResultUnknownDestination = 66,
  kResultUnknownSource = 67,
};

// The result of a protect or release from the controller's statuses, overall and per entry
// (LxStatus values): kResultProtectDone when all were done, else the first refusal, never one
// whose number reads as a result that went well (such a status is told as kResultFailed).
int ProtectResult(int overall, const std::vector<int>& entries);

inline constexpr int kMaxLevels = 32;  // bit numbers 0 to 31
inline constexpr int kMaxLevelId = 499;

struct NpDevice {
  std::int32_t id = 0;
  std::int32_t index = 0;  // position in the sorted list, from 0
  std::string name;
  std::uint32_t levelMask = 0;  // bits of the listed levels the device has
};

struct NpLevel {
  int bit = 0;
  std::int32_t levelId = 0;
  std::string name;
};

// One generation of the tables; never changed once published (a reload makes a new one).
struct NpTables {
  std::vector<NpLevel> levels;  // in bit order
  std::array<std::int32_t, kMaxLevels> levelIdOfBit{};  // -1: not listed
  std::map<std::int32_t, int> bitOfLevel;
  std::vector<NpDevice> destinations, sources;  // by index
  std::map<std::string, int> destinationByName, sourceByName;  // index; the first of a name wins
  std::map<std::int32_t, int> destinationById, sourceById;  // index
  std::map<std::string, std::int32_t> deviceByName;  // every named device
  bool echo = false;

  NpTables() { levelIdOfBit.fill(-1); }
  std::uint32_t LevelBit(std::int32_t levelId) const;
  const NpDevice* Destination(std::int32_t deviceId) const;
  const NpDevice* Source(std::int32_t deviceId) const;
  const NpDevice* DestinationNamed(const std::string& name) const;
  const NpDevice* SourceNamed(const std::string& name) const;
  const NpDevice* DestinationAt(std::uint32_t index) const;
  const NpDevice* SourceAt(std::uint32_t index) const;
  // The listed levels among the bits of `bitmap`, in bit order.
  std::vector<std::int32_t> LevelsOf(std::uint32_t bitmap) const;
};

// The App row's parameters: "ECHO" anywhere, and "L={id,id,...}" the level list, bit 0 first;
// an empty entry takes a bit of its own, trailing '}' are ignored, entries outside bit numbers
// 0 to 31 and level IDs 0 to 499 are skipped.
void ApplyAppParams(const std::string& params, NpTables& tables);

// One source feeding a destination, on the levels of its bitmap.
struct NpStatusEntry {
  std::int32_t sourceId = 0;
  std::int32_t sourceIndex = 0;
  std::string sourceName;  // "UNKNOWN" for a source the tables lack
  std::uint32_t bitmap = 0;
};

struct NpDestinationStatus {
  std::int32_t destinationId = 0;
  std::int32_t destinationIndex = 0;
  std::string destinationName;
  std::vector<NpStatusEntry> entries;  // at most 32
};

using NpStatusTable = std::map<std::int32_t, NpDestinationStatus>;

// One level of a destination as the controller reports it.
struct NpLevelState {
  std::int32_t destinationLevel = 0;
  std::int32_t sourceId = 0;
  std::int32_t sourceLevel = 0;
};

// A destination's record from the controller's answer: one entry per source, its bitmap the
// bits of the source levels through which it feeds (at most 32 entries).
NpDestinationStatus StatusFromLevels(const NpTables& tables, std::int32_t destinationId,
                                     const std::vector<NpLevelState>& levels);
// A change of one level: the level's bit moves to the entry of its new source (a new entry when
// none has it), and leaves every other entry, which goes when it has no level left.
void ApplyLevelChange(const NpTables& tables, NpDestinationStatus& status, std::int32_t sourceId,
                      std::int32_t sourceLevel);

// A take as the controller receives it: on the listed levels, or simple (all levels).
struct NpTakeEntry {
  std::int32_t level = 0;  // the same virtual level on both sides
  std::int32_t sourceId = 0;
};
struct NpTake {
  std::int32_t destinationId = 0;
  std::optional<std::int32_t> simpleSourceId;  // all levels of this source
  std::vector<NpTakeEntry> entries;
};

struct NpLinkModes {
  bool zmx = false;      // "!ZMX": status reported as one entry for all levels
  bool pembrin = false;  // "!PEMBRIN" / "!DORAVIN": NUL padding, no idle time-out, echo on
  bool v833 = false;     // "!833": every connection starts with a full status poll
};

// The control point's setup parameters: one character, a comma, the peer's IPv4 address, a
// blank, then the modifiers ("!ZMX", "!PEMBRIN", "!DORAVIN", "!833", case as written).
struct NpSetup {
  std::string peerAddress;
  NpLinkModes modes;
};
NpSetup ParseSetupParams(const std::string& params);

class INpLink {
 public:
  virtual ~INpLink() = default;
  virtual std::int32_t AppId() const = 0;
  virtual NpLinkModes Modes() const = 0;
  // The current tables; null while none has been loaded.
  virtual std::shared_ptr<const NpTables> Tables() const = 0;
  // Whether a table load is under way (queries then answer busy).
  virtual bool TablesLoading() const = 0;
  virtual bool ControllerActive() = 0;

  // Refreshes the status of one destination from the controller: 0, or 3 when it did not
  // answer or the tables are loading.
  virtual int RefreshDestination(std::int32_t destinationId) = 0;
  // Refreshes every destination when a full poll is due (then no more until the flag is
  // cleared): 0, or 3 while the tables load or once the controller left one unanswered (the
  // poll stops there and is due again).
  virtual int RefreshAllIfDue() = 0;
  virtual void ClearFullStatusFlag() = 0;
  virtual NpStatusTable Status(bool clear) = 0;

  virtual std::uint32_t ChangeFlags() const = 0;
  virtual void ClearChangeFlags(std::uint32_t mask) = 0;

  // True when the controller took every entry.
  virtual bool ExecuteTake(const NpTake& take) = 0;
  // 1 when every level was protected (released), 3 when the controller did not answer, else the
  // first failing status.
  virtual int SetProtect(std::int32_t destinationId, const std::vector<std::int32_t>& levels, bool protect) = 0;
};

}  // namespace lx::np
