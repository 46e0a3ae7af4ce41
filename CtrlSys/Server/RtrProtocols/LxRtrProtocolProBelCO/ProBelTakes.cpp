// Takes and protects: each sends its request and is confirmed by the router's next report of
// the destination.
#include <thread>

#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"

using namespace lx::probel;

namespace {

constexpr auto kTakeRetryPause = std::chrono::milliseconds(25);
constexpr std::uint32_t kRelease = 0;
constexpr std::uint32_t kLock = 1;
constexpr std::uint32_t kProtect = 2;
constexpr std::uint32_t kReleaseToo = 16;

const char* TakeFailure(LxStatus status) {
  // sLxRouterControl is what TakeOnce gives when the request did not go out; the other failures
  // come after sending.
  return status == sLxRouterControl ? "Take failed to send" : "Failed to receive response";
}

}  // namespace

LxStatus RtrProtocolProBel::SetOutputXPT(LxTakeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                                         std::int32_t output) {
  if (m_options.zmx2400) return SetOutputXPT_ZMX2400(level, input, output);
  LxStatus status = sLxRouterControl;
  // Each attempt is a complete request and wait of its own, and each failure is counted, so one
  // call can add several to the failure count.
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    status = TakeOnce(level, input, output);
    if (status == sLxSuccess) break;
    CountFailure();
    std::this_thread::sleep_for(kTakeRetryPause);
  }
  // Failures are logged each time, successes only while verbose debug is enabled, which spares
  // building the line for ordinary takes.
  if (status != sLxSuccess || Log().IsLevelEnabled(llmLxVerboseDebug)) {
    std::string line = "Take Src " + std::to_string(input) + " to Dst " + std::to_string(output) + " by UserID " +
                       std::to_string(userID) + "  " + (status == sLxSuccess ? "SUCCESSFUL" : "FAILED");
    if (status != sLxSuccess) line += std::string(" [") + TakeFailure(status) + "]";
    Log().Log(llmLxWarnings, line);
  }
  if (status == sLxSuccess) return sLxSuccess;
  // A take that was not confirmed is answered as failed: the caller must not show a crosspoint
  // the router has not reported.
  return Offline() ? sLxRouterOffline : status;
}

LxStatus RtrProtocolProBel::TakeOnce(std::int32_t level, std::int32_t input, std::int32_t output) {
  if (!m_transport.CanSend()) return sLxRouterControl;
  const std::int32_t key = m_addressing.KeyOfLevel(level);
  // The stamp has to be read before sending. Read afterwards, it could already include a quick
  // reply, and the wait would run to its timeout although the router had answered.
  const std::uint64_t seen = m_table.Stamp(key, output, DumpKind::Crosspoints);
  if (!SendCrosspointRequest(true, level, output, input)) return sLxRouterControl;
  if (!m_table.WaitForReport(key, output, DumpKind::Crosspoints, seen, ReplyWait())) return sLxFailedRouterDll;
  const auto reported = m_table.Find(key, output);
  // The wait ends on any new report of this destination, whatever its source. If source 5 was
  // requested and the report says 2, the attempt fails and SetOutputXPT tries again.
  return reported && reported->source == input ? sLxSuccess : sLxFailedRouterDll;
}

LxStatus RtrProtocolProBel::SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  // The takes run one after another, each with its own retries, and a failure does not stop those
  // that follow. statuses needs at least as many elements as takes, since it is indexed without a
  // check.
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const LxShareRtrXPT& take = takes[i];
    statuses[i] = SetOutputXPT(tmLxAutomatic, static_cast<std::int32_t>(take.ulLprID),
                               static_cast<std::int32_t>(take.ulLvl), static_cast<std::int32_t>(take.ulInput),
                               static_cast<std::int32_t>(take.ulOutput));
  }
  // The return value is the status of the first take only; the others are found in statuses.
  return statuses.empty() ? sLxSuccess : statuses[0];
}

LxStatus RtrProtocolProBel::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) {
  if (!m_options.swp08) return sLxFeatureNotSupported;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LxShareRtrSetLPR& record = records[i];
    const auto level = static_cast<std::int32_t>(record.ulLvl);
    const auto output = static_cast<std::int32_t>(record.ulPortNum);
    const auto owner = static_cast<std::int32_t>(record.oLPR.ulID);
    const std::uint32_t state = record.oLPR.ulState;
    // Of the states named here, this one is refused without sending anything; lock and the two
    // release values go on to SetProtect.
    if (state == kProtect) {
      statuses[i] = sLxFeatureNotSupported;
      continue;
    }
    if (state != kRelease && state != kReleaseToo && state != kLock) continue;
    const bool lock = state == kLock;
    LxStatus status = SetProtect(level, output, lock, owner);
    // SetProtect confirms only that a new protect report came, not what it says. The reported
    // state is therefore compared here: a lock needs a nonzero state, a release needs 0.
    if (status == sLxSuccess) {
      const auto reported = m_table.Find(m_addressing.KeyOfLevel(level), output);
      const bool protectedNow = reported && reported->protectState != 0;
      status = protectedNow == lock ? sLxSuccess : sLxFailedRouterDll;
    }
    statuses[i] = status;
  }
  return statuses.empty() ? sLxSuccess : statuses[0];
}

LxStatus RtrProtocolProBel::SetProtect(std::int32_t level, std::int32_t output, bool lock, std::int32_t owner) {
  const lx::swp::MatrixLevel where = m_addressing.Where(level, 0, 0);
  // The protocol counts destinations from 0, so output 1 is sent as 0. The clamp keeps output 0
  // from wrapping to a huge unsigned number while the message is built; the check below then
  // refuses it before anything is sent.
  const auto message = lx::swp::BuildP8ProtectMessage(lock ? lx::swp::kP8ProtectConnect : lx::swp::kP8ProtectDisconnect,
                                                      where.matrix, where.level,
                                                      static_cast<std::uint32_t>(std::max(output - 1, 0)),
                                                      static_cast<std::uint32_t>(owner));
  const std::int32_t key = m_addressing.KeyOfLevel(level);
  // The destination must already have an entry in the table, from a crosspoint or a protect
  // report; one the router has never reported is refused unsent.
  if (!message || output < 1 || owner < 0 || !m_table.Find(key, output)) return sLxFailedRouterDll;
  // Taken before the request goes out, as in TakeOnce, so that a fast reply still counts as new.
  const std::uint64_t seen = m_table.Stamp(key, output, DumpKind::Protects);
  if (!SendWithRetries(message, 3, std::chrono::milliseconds(100))) {
    Log().Log(llmLxWarnings, "Msg Failed to SEND");
    return sLxFailedRouterDll;
  }
  if (!m_table.WaitForReport(key, output, DumpKind::Protects, seen, ReplyWait())) {
    Log().Log(llmLxWarnings, "Dst " + std::to_string(output) + " Protect Info on Lvl " + std::to_string(level) +
                                 " FAILED to recieve a response");
    return sLxFailedRouterDll;
  }
  return sLxSuccess;
}
