// A router interface in memory for the engine's tests: levels of fixed sizes, crosspoints that
// takes change, a configurable answer for takes and lock/protect, and a journal of what the
// engine asked (each take and lock with the user ID it was made as).
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "ExternalProtocol.h"

// Keeps its state in public members that a test fills and the engine reads and changes through the
// overrides. A take given as a list is journalled first and changes crosspoints only when its
// answer is success, so a later GetXPTStatus shows the new route. Lock/protect entries are
// journalled with the user ID last set, but the state GetLPRStatus reports stays what the test put
// there. The level lookups and text getters read without the mutex, so levels, appParams and
// setupText must be filled before other threads call in.
class FakeRouterInterface : public CLxRouterInterface {
 public:
  // One entry of a SetLPR call: a call with three entries adds three of these, all with the same
  // userId.
  struct Lock {
    LxRtrLPRSetData entry;
    std::int32_t userId;
  };

  // Not recursive: the function given to Set runs with it held, so it must not call Takes(),
  // Locks() or another method that locks.
  std::mutex lock;
  std::map<std::int32_t, LxPhysLevelDimensions> levels;
  // An output with no entry here reads as input 0.
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> crosspoints;  // (level, output) -> input
  LxStatus takeAnswer = sLxSuccess;
  LxStatus lprAnswer = sLxSuccess;
  LxStatus registerAnswer = sLxSuccess;
  // The one state GetLPRStatus answers for every port asked; SetLPR does not change it.
  LxLPR lprState{lprLxRelease, 0};
  std::string appParams;
  std::string setupText;
  std::int32_t userId = 0;
  std::vector<LxRtrTakeData2> takes;
  std::vector<Lock> locks;
  std::vector<LxRtrNotifyRequest2> registrations;

  // What the engine asked, copied under the lock (the engine's threads write it).
  std::vector<LxRtrTakeData2> Takes() { return Copy(takes); }
  std::vector<Lock> Locks() { return Copy(locks); }
  std::vector<LxRtrNotifyRequest2> Registrations() { return Copy(registrations); }
  std::int32_t UserId() { return Copy(userId); }
  // Changes the answers under the lock.
  template <class Change>
  void Set(Change change) {
    // Held for the whole change, so the methods that lock see several answers altered in one call
    // together.
    std::lock_guard guard(lock);
    change();
  }

  void SetProtocol(CGenericExternalProtocol*) override {}
  LxStatus ExecuteSalvo(std::int32_t) override { return sLxFailed; }
  LxStatus Take(std::int32_t, const LxDevTakeData2&) override { return sLxFailed; }
  LxStatus Take(const std::vector<LxRtrTakeData2>& list) override {
    std::lock_guard guard(lock);
    // Journalled before the answer is looked at, so a test also finds the takes that were refused.
    takes.insert(takes.end(), list.begin(), list.end());
    if (takeAnswer == sLxSuccess) {
      // Applied in list order: of two takes to the same level and output the later stands. Input 3
      // to output 5 on level 1 stores {1, 5} -> 3.
      for (const auto& take : list) crosspoints[{take.lPhysLevelID, take.lDstPort}] = take.lSrcPort;
    }
    return takeAnswer;
  }
  // No router to wait for here: decided and made are the same.
  LxStatus TakeAsDecided(const std::vector<LxRtrTakeData2>& list) override { return Take(list); }
  LxStatus SetLPR(const std::vector<LxRtrLPRSetData>& entries) override {
    std::lock_guard guard(lock);
    // Stamped with the ID in force now, so SetUserID must come before the SetLPR it is meant for.
    for (const auto& entry : entries) locks.push_back({entry, userId});
    return lprAnswer;
  }
  LxStatus GetXPTStatus(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* results) override {
    std::lock_guard guard(lock);
    results->clear();
    for (const auto& output : outputs) {
      const auto found = crosspoints.find({output.lPhysLvlID, output.lPort});
      // One result for each output, in the order asked, so that results match requests by
      // position.
      results->push_back(LxOutputXPT{found == crosspoints.end() ? 0 : found->second, sLxSuccess});
    }
    return sLxSuccess;
  }
  LxStatus GetLPRStatus(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* results) override {
    std::lock_guard guard(lock);
    results->assign(requests.size(), LxLPRInfo{lprState, sLxSuccess});
    return sLxSuccess;
  }
  LxStatus RegisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) override {
    std::lock_guard guard(lock);
    // A refused registration leaves nothing in the journal.
    if (registerAnswer != sLxSuccess) return registerAnswer;
    registrations.insert(registrations.end(), requests.begin(), requests.end());
    return sLxSuccess;
  }
  LxStatus UnregisterPortNotify(const std::vector<LxRtrNotifyRequest2>&) override { return sLxSuccess; }
  LxStatus CancelPortNotify() override { return sLxSuccess; }
  LxStatus SetUserID(std::int32_t id) override {
    std::lock_guard guard(lock);
    userId = id;
    return sLxSuccess;
  }
  // Number and ID are the same here; 0 means that the level is unknown.
  std::int32_t LookupPhysLevelID(std::int32_t number) override { return levels.count(number) ? number : 0; }
  std::vector<std::int32_t> GetPhysLevelIDs() override {
    std::vector<std::int32_t> ids;
    for (const auto& [id, dimensions] : levels) ids.push_back(id);
    return ids;
  }
  bool LookupPhysLevelDimensions(std::int32_t id, LxPhysLevelDimensions* dimensions) override {
    const auto found = levels.find(id);
    // An unknown level leaves *dimensions as the caller had it.
    if (found == levels.end()) return false;
    *dimensions = found->second;
    return true;
  }
  bool GetControlPointSetupParams(std::string* text) override {
    *text = setupText;
    return !text->empty();
  }
  bool GetAppParams(std::string* text) override {
    *text = appParams;
    return !text->empty();
  }
  ILxLocalDB6Itf* GetLocalDB() override { return nullptr; }
  LxStatus GetDestinationSource(const LxDevIDAndVLID&, LxDevDstXPTInfo*) override { return sLxFailed; }
  LxStatus GetLogicalSource(const LxRtrPort2&, LxGetLogicalSrcData3*) override { return sLxFailed; }
  bool ConnectToControl() override { return true; }

 private:
  template <class T>
  T Copy(const T& value) {
    // The returned copy is made before the guard lets go, so the caller can read it while the
    // engine adds more.
    std::lock_guard guard(lock);
    return value;
  }
};
