// A router server in miniature for the kill test: one router on a fake plug-in that makes takes
// onto its virtual outputs (the crosspoints only the server holds) and lock/protect changes as
// fast as they are acknowledged, printing each request before it is made ("SENT") and each
// acknowledgement once its notification may reach a subscriber ("ACK": it arrived and, as the
// notification registry waits before it delivers, its change is saved). The test kills it at
// some moment and checks the saved states against what was acknowledged.
#include <cstdio>
#include <random>

#include "FakeModelServices.h"
#include "FakeRtrPlugin.h"
#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortOut.h"
#include "Model/SavedStateFile.h"

namespace {

constexpr std::int32_t kRouter = 1;
constexpr std::int32_t kLevelId = 11;
constexpr std::int32_t kOutputs = 16;
constexpr std::int32_t kVirtualPairs = 8;
constexpr int kAckTimeoutMs = 10000;

bool WaitForOutput(rtr_testing::FakePortChangeSink& sink, LxRtrNotifyCriteria criteria, std::int32_t output,
                   const std::function<bool(const LxRtrNotifyData3&)>& match) {
  return sink.WaitFor(
      [&](const LxRtrNotifyData3& r) { return r.eCriteria == criteria && r.lOutput == output && match(r); },
      kAckTimeoutMs);
}

}  // namespace

int main() {
  using namespace rtr_testing;
  RegisterFakeRtrPlugin(CLSID_LxRtrProtocolLxEthernetImpl);
  FakeRouterHardware::For(kRouter)->pollMs = 50;
  CPersistentRtrPort::SetFileEnabled(true);
  FakeControllerState controller;
  FakePortChangeSink sink;
  CLogFileManager2 cpLog;
  CRtrControlPt cp(kRouter, "E1,10.0.0.1", "crash", lxrpLxep, &cpLog);
  if (cp.Initialize(llmLxErrors) != sLxSuccess) return 2;
  CRtrWithSingleLvlControl router(kRouter, nullptr, &controller);
  router.SetPrimaryControlPoint(&cp);
  if (router.InitializeFromConfig("crash", {{kLevelId, SmallLevel(kRouter, 1, kOutputs, kVirtualPairs)}}, &sink, nullptr, nullptr) !=
      sLxSuccess)
    return 3;
  if (!sink.WaitFor([](const LxRtrNotifyData3&) { return true; }, kAckTimeoutMs)) return 4;
  CRtrPhysLvl& level = *router.GetPhysLvlByID(kLevelId);
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int32_t> port(1, kOutputs);
  std::uniform_int_distribution<std::int32_t> virtualOutput(kOutputs + 1, kOutputs + kVirtualPairs);
  std::printf("READY\n");
  std::fflush(stdout);
  for (int i = 0;; ++i) {
    sink.Clear();
    if (i % 3 == 2) {
      const std::int32_t output = port(random);
      // Lock, or release, an output in the owner's own name.
      const bool locked = level.GetOutputPort(output)->StoredLPR().eState == lprLxLock;
      const LxLockProtRel state = locked ? lprLxRelease : lprLxLock;
      std::printf("SENT LPR %d %d\n", output, state);
      std::fflush(stdout);
      if (level.MakeLPRCommand(output, state, ddLxDestination, output) != sLxSuccess) return 5;
      if (!WaitForOutput(sink, rncLxOutputLPR, output, [&](const LxRtrNotifyData3& r) { return r.oLPR.eState == state; }))
        return 6;
      if (!rtr_saved_state::WaitUntilAllSaved()) return 7;
      std::printf("ACK LPR %d %d\n", output, state);
    } else {
      const std::int32_t output = virtualOutput(random), input = port(random);
      LxDevTakeData2 take{};
      std::printf("SENT XPT %d %d\n", output, input);
      std::fflush(stdout);
      // A locked output refuses the take; nothing is then in flight.
      if (level.DevXPT(1, 0, take, input, output) != sLxSuccess) {
        std::printf("DROP XPT %d %d\n", output, input);
        std::fflush(stdout);
        continue;
      }
      if (!WaitForOutput(sink, rncLxOutputXPT, output, [&](const LxRtrNotifyData3& r) { return r.lInput == input; }))
        return 8;
      if (!rtr_saved_state::WaitUntilAllSaved()) return 9;
      std::printf("ACK XPT %d %d\n", output, input);
    }
    std::fflush(stdout);
  }
}
