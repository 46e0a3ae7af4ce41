/*
 * Turns one R80's router changes into matrix switches on a controller connection of its own. A
 * ReconnectLoop thread calls Open and Close. Each changed crosspoint is merged into m_pending
 * while the batch is processed, and EndCrosspointUpdate hands the merged switches to the sink.
 */
#include "ExternalItf/LxSonyROT16SBus/R80CrosspointAdapter.h"

#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"

namespace lx::sbus {

CSonyR80Crosspoints::CSonyR80Crosspoints(ControllerSettings settings, SbusLogSink log, std::string r80Ip, SwitchSink sink,
                                         extitf::ReconnectTiming timing)
    : CLX4000CrosspointStates(std::move(settings), std::move(log)), m_r80Ip(std::move(r80Ip)), m_sink(std::move(sink)) {
  m_opening = std::make_unique<extitf::ReconnectLoop>(
      extitf::ReconnectSteps{[this] { return Open(); }, {}, {}, {}, [this] { Close(); }}, timing);
  // Started only after m_opening is set, because Open reaches the loop through that pointer in
  // Settle.
  m_opening->Start();
}

CSonyR80Crosspoints::~CSonyR80Crosspoints() {
  // Stopped before the pointer goes: the loop's thread reaches the loop through it until it ends.
  m_opening->Stop();
  Close();
}

void CSonyR80Crosspoints::SignalStartThread() {
  if (m_opening) m_opening->AskRebuild();
}

bool CSonyR80Crosspoints::CreateMnemonicLookup(Mnemonics& mnemonics) {
  const bool named = ReadDeviceNames(mnemonics);
  // If the router levels cannot be read the map is empty, and each change is then ignored; the
  // opening itself does not fail.
  m_levelNumbers = ReadR80RouterLevels(m_r80Ip).value_or(std::map<std::int32_t, std::int32_t>{});
  Log(llmLxSystemEvents, m_r80Ip + "Looking for:" + GetName() + " : Found " + std::to_string(m_levelNumbers.size()) +
                             " Router(s) under R80 Control");
  return named;
}

void CSonyR80Crosspoints::CrosspointChangeAlert(std::int32_t physLevelId, std::int32_t dstPort, std::int32_t srcPort) {
  const auto level = m_levelNumbers.find(physLevelId);
  // The level belongs to none of this R80's routers.
  if (level == m_levelNumbers.end()) return;
  // Level numbers 1 to 8 are the R80's levels; any other number has no bit.
  const auto bit = static_cast<std::uint8_t>(level->second >= 1 && level->second <= 8 ? 1 << (level->second - 1) : 0);
  Log(llmLxTransactions, m_r80Ip + " :SONYR80: Sending take SRC(" + std::to_string(srcPort) + ") DST (" + std::to_string(dstPort) +
                             ") PLVLID(" + std::to_string(physLevelId) + ")");
  const std::lock_guard lock(m_pendingLock);
  MergeSwitch(m_pending, bit, dstPort, srcPort);
}

void CSonyR80Crosspoints::EndCrosspointUpdate() {
  // Swapped out so that the sink runs without m_pendingLock.
  PendingSwitches batch;
  {
    const std::lock_guard lock(m_pendingLock);
    batch.swap(m_pending);
  }
  for (const auto& [key, change] : batch) {
    if (m_sink) m_sink(change);
  }
}

}  // namespace lx::sbus
