// An in-process protocol plug-in for the model's tests: a router whose crosspoints are a map,
// that answers at once, and whose answers a test scripts per control point ID. Register it
// under a protocol's class with RegisterFakeRtrPlugin, then configure the router a control
// point will see with FakeRouterHardware::For(control point ID) before the control point's
// Initialize.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <mutex>
#include <utility>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

namespace rtr_testing {

// What the fake plug-in of one control point does and has been asked.
struct FakeRouterHardware {
  static std::shared_ptr<FakeRouterHardware> For(std::int32_t controlPointId);
  static void Forget(std::int32_t controlPointId);

  std::mutex lock;
  // Offered optional interfaces.
  bool offersEx3 = true;
  bool offersEthernetMarker = false;
  bool offersGetChanges = false;
  bool offersMultiLvl = false;
  bool offersXPTChange = false;
  // Takes saved behind their answer: a batch is applied by SetOutputXPTsUnsaved (as
  // SetOutputXPTs, counted in batches), and WaitTakesSaved answers savedAnswers in order (0 once
  // empty), each only once holdSaves is false, for the call and each of its takes made.
  bool offersUnsavedTakes = false;
  std::deque<LxStatus> savedAnswers;
  bool holdSaves = false;
  std::condition_variable savesLetGo;  // notify after clearing holdSaves
  std::vector<std::int32_t> savesWaited;  // the calls, in the order their waits began
  // Multi-level routers: the level numbers every output answers for, and outputs answering 41.
  std::vector<std::int32_t> multiLevels{1};
  std::set<std::int32_t> invalidOutputs;
  // Change-reporting routers: what the next GetXPTChanges answers (output, level, input).
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> pendingChanges;
  bool supportsChop = true;
  // Answers.
  LxStatus initializeStatus = sLxSuccess;
  LxStatus detectStatus = sLxSuccess;
  LxStatus levelInfoStatus = sLxFeatureNotSupported;
  LxPhysLvlInfoFromRtr levelInfo{};
  LxStatus chopStatus = sLxSuccess;
  LxStatus readStatus = sLxSuccess;
  std::int32_t pollMs = 300;
  std::int32_t blockSize = 16;
  // Statuses the next SetOutputXPT calls answer, in order; 0 once empty.
  std::deque<LxStatus> takeAnswers;
  // Thrown from SetOutputXPT while set.
  bool throwOnTake = false;
  // Per-entry statuses of the next batch (0 for entries beyond), and its overall answer.
  std::vector<LxStatus> batchAnswers;
  LxStatus batchOverall = sLxSuccess;
  LxStatus goStandbyStatus = sLxSuccess;
  // The crosspoints: (level number, output) -> input.
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> crosspoints;
  // Machine-control takes: the ports the next one reports changed as (port, state), its
  // status, and every take seen as (input, output, router flag).
  std::vector<LxOutputXPT> mcChanges;
  LxStatus mcTakeStatus = sLxSuccess;
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> mcTakes;
  // KM4471 machine-control cards: the reversed-roles flag, what a read answers per port, and
  // the broadcast takes seen as (input, output).
  bool offersKM4471 = false;
  LxBoolean km4471Reverse = lxbTrue;
  std::map<std::int32_t, LxKM4471MCXPT> km4471Ports;
  std::vector<std::pair<std::int32_t, std::int32_t>> km4471Broadcasts;
  // Calls seen.
  int takes = 0, batches = 0, chops = 0, goStandbyCalls = 0, reads = 0, lprSets = 0;
  std::vector<LxShareRtrXPT> lastBatch;
  // Called inside every block read, before it answers (e.g. to time the poll).
  std::function<void()> onRead;
};

// Makes protocol `clsid` create fake plug-ins in this process.
void RegisterFakeRtrPlugin(const CLSID& clsid);

}  // namespace rtr_testing
