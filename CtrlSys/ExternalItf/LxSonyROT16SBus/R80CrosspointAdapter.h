// The crosspoints of an R80's own routers (routers named like "SONYR80" whose control point
// names the R80's address), followed over a controller connection of the R80 connection's own:
// each batch of changes goes to the R80 as matrix switches, one per destination with the bitmap
// of the levels (by level number) that changed to its source.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "ExternalItf/LxSonyROT16SBus/CrosspointStates.h"
#include "ExternalItf/share/ReconnectLoop.h"

namespace lx::sbus {

class CSonyR80Crosspoints final : public CLX4000CrosspointStates {
 public:
  using SwitchSink = std::function<void(const PendingSwitch& change)>;
  // Opens the controller side on a thread of its own, again after a failed opening or a lost link.
  CSonyR80Crosspoints(ControllerSettings settings, SbusLogSink log, std::string r80Ip, SwitchSink sink,
                      extitf::ReconnectTiming timing = kReopening);
  ~CSonyR80Crosspoints() override;

  std::string GetName() const override { return "SONYR80"; }

 protected:
  bool Settle(std::chrono::milliseconds delay) override { return m_opening->Pause(delay); }
  bool CreateMnemonicLookup(Mnemonics& mnemonics) override;
  // The R80's messages take their names from the service's model: this side needs no ports.
  bool CreatePortLookup(PortLookup&, PortLookup&) override { return true; }
  void CrosspointChangeAlert(std::int32_t physLevelId, std::int32_t dstPort, std::int32_t srcPort) override;
  void EndCrosspointUpdate() override;
  void SignalStartThread() override;

 private:
  const std::string m_r80Ip;
  const SwitchSink m_sink;
  std::map<std::int32_t, std::int32_t> m_levelNumbers;  // physical level ID -> number in its router
  std::mutex m_pendingLock;
  PendingSwitches m_pending;  // of one batch
  std::unique_ptr<extitf::ReconnectLoop> m_opening;  // last: it ends before the rest goes
};

}  // namespace lx::sbus
