// The controller side of the S-Bus interface: a client-protocol connection to the controller on
// this host, the physical levels it reports with their port ranges, the current source of every
// destination of those levels (kept current from the controller's crosspoint notifications),
// and takes by physical level and port. A derived class fills the name and port tables, hears
// each changed crosspoint, and is asked to rebuild the side when the link or the configuration
// changes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"
#include "ExternalItf/share/ReconnectLoop.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::sbus {

// A physical level and a port of it; ordered by port first, then level.
struct LevelPortKey {
  std::int32_t physLevelId = 0;
  std::int32_t port = 0;
  bool operator<(const LevelPortKey& other) const {
    return port != other.port ? port < other.port : physLevelId < other.physLevelId;
  }
};

struct PhysLevelDims {
  std::int32_t inputStart = 0, inputEnd = 0;    // first and last source port
  std::int32_t outputStart = 0, outputEnd = 0;  // first and last destination port
};

using DeviceNames = std::map<std::int32_t, std::string>;      // device ID -> mnemonic
using PortDevices = std::map<LevelPortKey, std::int32_t>;      // port -> device ID

// The device names and the devices on the ports of the control database. A port of direction 3
// is a source and a destination port; a port listed twice keeps its first device, a device
// named twice its last name.
bool ReadDeviceNames(DeviceNames& names);
bool ReadPortDevices(PortDevices& sources, PortDevices& destinations);

// A destination's new source with the bitmap of the Sony levels it changed on.
struct PendingSwitch {
  std::uint8_t levelBitmap = 0;
  std::int32_t dstPort = 0;
  std::int32_t srcPort = 0;
  bool operator==(const PendingSwitch&) const = default;
};
// By destination, then source, ascending.
using PendingSwitches = std::map<std::pair<std::int32_t, std::int32_t>, PendingSwitch>;
// Adds one change: the level's bit joins the destination's pending switch to the same source, and
// leaves one to another source (which the change overtakes); a level's change to another source
// never drops another level's.
void MergeSwitch(PendingSwitches& pending, std::uint8_t levelBit, std::int32_t dstPort, std::int32_t srcPort);

struct OutputState {
  std::int32_t srcPort = 0;
  LxStatus status = sLxFailed;
};

// Where the controller is and how its role is learned.
struct ControllerSettings {
  std::uint32_t address = 0x7F000001;  // IPv4, host order
  std::uint16_t port = 9193;
  std::function<bool()> controllerActive;  // true when this host's controller is the active one
  std::uint32_t settleMs = 5000;           // between the two role questions of Open
};

inline constexpr std::size_t kStatusPortsPerRequest = 256;

// How the controller side is opened again: a failed opening after 2.439 s, a rebuild after a
// pause of 3.5 s.
inline constexpr extitf::ReconnectTiming kReopening{std::chrono::milliseconds(2439), std::chrono::milliseconds(3500)};

class CLX4000CrosspointStates : public ILxRtrPortNotifySink4Itf, public CEECPSocketClient {
 public:
  CLX4000CrosspointStates(ControllerSettings settings, SbusLogSink log);
  // A derived class calls Close in its own destructor, so that no notification reaches it after.
  ~CLX4000CrosspointStates() override;
  CLX4000CrosspointStates(const CLX4000CrosspointStates&) = delete;
  CLX4000CrosspointStates& operator=(const CLX4000CrosspointStates&) = delete;

  virtual std::string GetName() const { return "CLX4000CrosspointStates"; }

  // Brings the side up; true when it is open afterwards (also when it already was).
  bool Open();
  // Takes it down; it can be opened again.
  void Close();
  bool IsOpen() const { return m_opened; }
  // 0 when the controller carried the take out, 1 when not. A take that got no answer asks for
  // a rebuild.
  std::int32_t Take(std::int32_t dstPort, std::int32_t srcPort, std::int32_t physLevelId);

  std::optional<PhysLevelDims> LevelDimensions(std::int32_t physLevelId) const;
  std::optional<std::int32_t> CurrentSource(std::int32_t physLevelId, std::int32_t dstPort) const;
  std::optional<std::string> MnemonicForPort(bool destination, std::int32_t physLevelId, std::int32_t port) const;

  // ILxRtrPortNotifySink4Itf: the controller's crosspoint changes.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* status) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override;
  // CEECPSocketClient
  void ConnectionLost() override;
  void ConnectionMade() override {}
  void DatabaseChanged() override;
  void MnemonicsChanged() override;

 protected:
  using Mnemonics = DeviceNames;
  using PortLookup = PortDevices;
  // The wait between Open's two role questions: false once the owner stops meanwhile, and Open
  // then gives up, so that a stop never waits the settling out.
  virtual bool Settle(std::chrono::milliseconds delay) = 0;
  virtual bool CreateMnemonicLookup(Mnemonics& mnemonics) = 0;
  virtual bool CreatePortLookup(PortLookup& sources, PortLookup& destinations) = 0;
  // A rebuild is wanted (the link or the configuration changed, or a take got no answer).
  virtual void SignalStartThread() {}
  // A destination's source changed; called with the state lock held, in the order of the changes.
  virtual void CrosspointChangeAlert(std::int32_t physLevelId, std::int32_t dstPort, std::int32_t srcPort) = 0;
  // Around each batch of changes; the end is called after the lock is released.
  virtual void BeginCrosspointUpdate() {}
  virtual void EndCrosspointUpdate() {}

  void Log(LxLocalLogMode level, const std::string& text) const;
  // Held by every reader and writer of the output state table.
  std::mutex& StateLock() const { return m_stateLock; }

 private:
  bool RequestPhysLevelDimensions();
  bool RegisterForCrosspointChanges();
  bool GetStatusForPhysLevel(std::int32_t physLevelId);
  // Whether the port is a destination of a level the controller reported; called locked.
  bool IsDestinationOfALevel(const LevelPortKey& key) const;
  void AskForRebuild(const char* why);
  void ReleaseClient();

  const ControllerSettings m_settings;
  const SbusLogSink m_log;
  std::unique_ptr<CEECPProtocolClient> m_client;
  std::mutex m_takeLock;  // one take transaction at a time
  mutable std::mutex m_stateLock;
  std::map<std::int32_t, PhysLevelDims> m_physLevels;  // kept over a rebuild: first dimensions stay
  Mnemonics m_mnemonics;
  PortLookup m_srcPortLookup;
  PortLookup m_dstPortLookup;
  std::map<LevelPortKey, OutputState> m_outputStates;
  std::atomic<bool> m_opened{false};
};

}  // namespace lx::sbus
