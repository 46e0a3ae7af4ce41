/*
 * Answers protocol calls from a FakeRouterHardware record that the plug-in and the test share
 * through a registry keyed by control point ID. Initialize fetches the record, so it has to run
 * before the calls that read it. Takes that succeed are written to the crosspoint map, and block
 * and multi-level reads answer from that same map. Scripted refusals travel in the status argument
 * while the HRESULT stays S_OK. The record's own mutex guards these exchanges, which lets a test
 * change the script while a router is polling.
 */
#include "FakeRtrPlugin.h"

#include <stdexcept>

#include "Platform/Com/Activation.h"
#include "Platform/Com/ClassFactory.h"

namespace rtr_testing {
namespace {

std::mutex g_lock;
// Guarded by g_lock, which covers the map alone; the contents of a record are guarded by the
// record's own lock.
std::map<std::int32_t, std::shared_ptr<FakeRouterHardware>> g_routers;

using Guard = std::lock_guard<std::mutex>;

// Implements the optional interfaces all at once and hides the ones the record doesn't offer, so a
// single class can play different kinds of router.
class FakeRtrPlugin final
    : public ComObject<ILxRtrProtocol4Itf, ILxRtrProtocolEx3Itf, ILxRtrProtocolLxEthernetItf, ILxRtrProtocolGetChangesItf,
                       ILxRtrProtocolMultiLvlItf, ILxRtrProtocolXPTChangeItf, ILxRtrProtocolKM4471MCItf,
                       ILxRtrProtocolUnsavedTakesItf, ILxComponent3Itf> {
 public:
  // Until Initialize has set m_hw there are no flags to consult, and every implemented interface
  // is offered. Afterwards the flags are read at each query, so changing one affects later queries
  // but doesn't take back a pointer already handed out.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (m_hw && ppv) {
      Guard guard(m_hw->lock);
      const bool hidden = (riid == IidOf<ILxRtrProtocolEx3Itf>() && !m_hw->offersEx3) ||
                          (riid == IidOf<ILxRtrProtocolLxEthernetItf>() && !m_hw->offersEthernetMarker) ||
                          (riid == IidOf<ILxRtrProtocolGetChangesItf>() && !m_hw->offersGetChanges) ||
                          (riid == IidOf<ILxRtrProtocolMultiLvlItf>() && !m_hw->offersMultiLvl) ||
                          (riid == IidOf<ILxRtrProtocolXPTChangeItf>() && !m_hw->offersXPTChange) ||
                          (riid == IidOf<ILxRtrProtocolKM4471MCItf>() && !m_hw->offersKM4471) ||
                          (riid == IidOf<ILxRtrProtocolUnsavedTakesItf>() && !m_hw->offersUnsavedTakes);
      if (hidden) {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  // ILxRtrProtocol4Itf
  HRESULT Initialize(const std::string&, const std::string&, LxLocalLogMode, std::int32_t id, LxStatus* status) override {
    // For creates the record if the test hasn't, in which case the defaults apply. It has released
    // the registry lock by the time the record's lock is taken, so the two are not held together.
    m_hw = FakeRouterHardware::For(id);
    Guard guard(m_hw->lock);
    *status = m_hw->initializeStatus;
    return S_OK;
  }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT GetInitString(std::string* text, LxStatus* status) override {
    text->clear();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT IsCommChannelAvailable(LxBoolean* available) override {
    *available = m_open ? lxbTrue : lxbFalse;
    return S_OK;
  }
  HRESULT OpenCommChannel(LxBoolean, LxStatus* status) override {
    // The open state belongs to this plug-in object and not to the shared record: another instance
    // for the same control point starts closed.
    m_open = true;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT CloseCommChannel(LxStatus* status) override {
    m_open = false;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT PerformDetectRouter(LxStatus* status) override {
    Guard guard(m_hw->lock);
    *status = m_hw->detectStatus;
    return S_OK;
  }
  HRESULT PerformInitializeRouter(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetMinTimeBetweenBackgroundPolls(std::int32_t* ms, LxStatus* status) override {
    Guard guard(m_hw->lock);
    *ms = m_hw->pollMs;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetMinTimeBetweenStatusRequests(std::int32_t* ms, LxStatus* status) override {
    *ms = 0;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetBackgroundStatusBlockSize(std::int32_t* n, LxStatus* status) override {
    Guard guard(m_hw->lock);
    *n = m_hw->blockSize;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input, std::int32_t output,
                       LxStatus* status) override {
    Guard guard(m_hw->lock);
    // Counted before the throw and before the scripted answer, so failed takes are included. A
    // throw leaves takeAnswers as it was, and unwinding releases the lock.
    ++m_hw->takes;
    if (m_hw->throwOnTake) throw std::runtime_error("plug-in failure");
    *status = sLxSuccess;
    // One answer is used up per take. With a refusal followed by sLxSuccess queued, the first take
    // leaves the crosspoint alone, the second stores it, and later ones succeed by default.
    if (!m_hw->takeAnswers.empty()) {
      *status = m_hw->takeAnswers.front();
      m_hw->takeAnswers.pop_front();
    }
    if (*status == sLxSuccess) m_hw->crosspoints[{level, output}] = input;
    return S_OK;
  }
  HRESULT GetOutputXPTs(std::int32_t level, std::int32_t first, std::int32_t count, std::vector<LxOutputXPT>* answers,
                        LxStatus* status) override {
    // The hook is copied under the lock but called without it, so it may lock the record itself;
    // the mutex isn't recursive and would deadlock otherwise. The crosspoints are gathered before
    // the hook runs and readStatus is fetched after it. A crosspoint changed by the hook therefore
    // shows up in the next read, while a changed readStatus applies to this one.
    std::function<void()> onRead;
    {
      Guard guard(m_hw->lock);
      ++m_hw->reads;
      onRead = m_hw->onRead;
      // Outputs that have no crosspoint keep this entry: input 0 with an unknown status. A read
      // with first 5 and count 3 puts outputs 5, 6 and 7 at indexes 0, 1 and 2.
      answers->assign(static_cast<std::size_t>(count), LxOutputXPT{0, sLxUnknownPortStatus});
      for (std::int32_t i = 0; i < count; ++i) {
        const auto it = m_hw->crosspoints.find({level, first + i});
        if (it != m_hw->crosspoints.end()) (*answers)[static_cast<std::size_t>(i)] = {it->second, sLxSuccess};
      }
    }
    if (onRead) onRead();
    Guard guard(m_hw->lock);
    *status = m_hw->readStatus;
    return S_OK;
  }
  HRESULT GetProtocolHealth(std::int32_t* errors, LxComponentHealthState* health, LxStatus* status) override {
    *errors = 0;
    *health = chsLxOK;
    *status = sLxSuccess;
    return S_OK;
  }

  // ILxRtrProtocolEx3Itf
  HRESULT SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        LxStatus* status) override {
    Guard guard(m_hw->lock);
    ++m_hw->chops;
    *status = m_hw->chopStatus;
    return S_OK;
  }
  HRESULT SetOutputLPRs(const std::vector<LxShareRtrSetLPR>& entries, std::vector<LxStatus>* statuses,
                        LxStatus* status) override {
    Guard guard(m_hw->lock);
    // The call is counted and each entry accepted, but the locks and protects themselves are not
    // stored.
    ++m_hw->lprSets;
    statuses->assign(entries.size(), sLxSuccess);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT SetOutputXPTs(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>* statuses,
                        LxStatus* status) override {
    Guard guard(m_hw->lock);
    ++m_hw->batches;
    m_hw->lastBatch = takes;
    statuses->assign(takes.size(), sLxSuccess);
    for (std::size_t i = 0; i < takes.size(); ++i) {
      // Entries past the end of batchAnswers keep the success assigned above. With three takes and
      // a single refusal scripted, the first take is dropped and the other two reach the map.
      // batchOverall has no part in this: crosspoints are stored even when the overall answer is a
      // failure.
      if (i < m_hw->batchAnswers.size()) (*statuses)[i] = m_hw->batchAnswers[i];
      if ((*statuses)[i] == sLxSuccess)
        m_hw->crosspoints[{static_cast<std::int32_t>(takes[i].ulLvl), static_cast<std::int32_t>(takes[i].ulOutput)}] =
            static_cast<std::int32_t>(takes[i].ulInput);
    }
    *status = m_hw->batchOverall;
    return S_OK;
  }
  // ILxRtrProtocolUnsavedTakesItf
  HRESULT SetOutputXPTsUnsaved(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>* statuses,
                               std::int32_t* call, LxStatus* status) override {
    // SetOutputXPTs locks the record itself, so it has to finish before the guard below is taken.
    SetOutputXPTs(takes, statuses, status);
    Guard guard(m_hw->lock);
    *call = ++m_calls;
    return S_OK;
  }
  HRESULT WaitTakesSaved(std::int32_t call, std::int32_t, std::vector<LxStatus>* statuses, LxStatus* status) override {
    std::unique_lock lock(m_hw->lock);
    // Recorded before blocking, so a test can see that the wait has begun while holdSaves still
    // keeps it from returning.
    m_hw->savesWaited.push_back(call);
    // The wait gives up the lock while it sleeps, which is what lets a test clear holdSaves. If
    // holdSaves is already false it returns at once.
    m_hw->savesLetGo.wait(lock, [this] { return !m_hw->holdSaves; });
    *status = m_hw->savedAnswers.empty() ? sLxSuccess : m_hw->savedAnswers.front();
    if (!m_hw->savedAnswers.empty()) m_hw->savedAnswers.pop_front();
    // The caller passes in the statuses the batch was answered with. A failed save replaces the
    // successes, while a take that was refused earlier keeps its own status: success and refusal
    // become save failure and refusal.
    for (LxStatus& take : *statuses) {
      if (take == sLxSuccess) take = *status;
    }
    return S_OK;
  }

  HRESULT GetOutputXPTsAndLPRs(std::int32_t, std::int32_t, std::int32_t, std::vector<LxOutputXPTAndLPR>*,
                               LxStatus* status) override {
    *status = sLxFeatureNotSupported;
    return S_OK;
  }
  HRESULT SupportsSetOutputChop(LxBoolean* supported) override {
    Guard guard(m_hw->lock);
    *supported = m_hw->supportsChop ? lxbTrue : lxbFalse;
    return S_OK;
  }
  HRESULT SupportsSetOutputLock(LxBoolean* supported) override {
    *supported = lxbTrue;
    return S_OK;
  }
  HRESULT SupportsSetOutputProtect(LxBoolean* supported) override {
    *supported = lxbTrue;
    return S_OK;
  }
  HRESULT SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, std::int32_t input, std::int32_t output,
                                   std::int32_t flag, std::int32_t* count, std::vector<LxOutputXPT>* ports,
                                   LxStatus* status) override {
    Guard guard(m_hw->lock);
    // Noted whatever the answer, so refused takes appear in mcTakes too. The changed ports are
    // reported on success alone, and the crosspoint map isn't touched.
    m_hw->mcTakes.emplace_back(input, output, flag);
    *status = m_hw->mcTakeStatus;
    *ports = *status == sLxSuccess ? m_hw->mcChanges : std::vector<LxOutputXPT>{};
    *count = static_cast<std::int32_t>(ports->size());
    return S_OK;
  }
  HRESULT GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr* info, LxStatus* status) override {
    Guard guard(m_hw->lock);
    *info = m_hw->levelInfo;
    *status = m_hw->levelInfoStatus;
    return S_OK;
  }

  // ILxRtrProtocolGetChangesItf: nothing changed since the last call.
  HRESULT GetXPTAndLPRChanges(std::int32_t, std::int32_t* count, std::vector<std::int32_t>* outputs,
                              std::vector<LxOutputXPTAndLPR>* entries, LxStatus* status) override {
    *count = 0;
    outputs->clear();
    entries->clear();
    *status = sLxSuccess;
    return S_OK;
  }

  // ILxRtrProtocolMultiLvlItf
  HRESULT GetMultiLevelOutputXPT(std::int32_t output, std::int32_t* count, std::vector<LxLvlNumAndPortNum>* entries,
                                 LxStatus* status) override {
    Guard guard(m_hw->lock);
    entries->clear();
    *count = 0;
    // Checked before any level is looked up, so an invalid output answers with an empty list and a
    // count of 0.
    if (m_hw->invalidOutputs.count(output)) {
      *status = sLxInvalidDst;
      return S_OK;
    }
    // A level without a crosspoint for this output still gets an entry, with input 0. With levels
    // 1 and 2 and just level 1 routed from input 3, the answer is {1, 3} and {2, 0}.
    for (std::int32_t level : m_hw->multiLevels) {
      const auto it = m_hw->crosspoints.find({level, output});
      entries->push_back({level, it == m_hw->crosspoints.end() ? 0 : it->second});
    }
    *count = static_cast<std::int32_t>(entries->size());
    *status = sLxSuccess;
    return S_OK;
  }

  // ILxRtrProtocolXPTChangeItf
  HRESULT GetXPTChanges(std::int32_t* count, std::vector<std::int32_t>* outputs,
                        std::vector<LxLvlNumAndPortNum>* entries, LxStatus* status) override {
    Guard guard(m_hw->lock);
    outputs->clear();
    entries->clear();
    // The two lists run in parallel: index i of outputs belongs to index i of entries.
    for (const auto& [output, level, input] : m_hw->pendingChanges) {
      outputs->push_back(output);
      entries->push_back({level, input});
    }
    // Emptied under the same lock that covered the copying, so a change is reported once and one
    // added meanwhile isn't lost.
    m_hw->pendingChanges.clear();
    *count = static_cast<std::int32_t>(outputs->size());
    *status = sLxSuccess;
    return S_OK;
  }

  // ILxRtrProtocolKM4471MCItf
  HRESULT KM4471SetBroadcastXPT(std::int32_t, std::int32_t, std::int32_t input, std::int32_t output,
                                LxStatus* status) override {
    Guard guard(m_hw->lock);
    // Recorded for the test to inspect; later reads don't reflect the broadcast.
    m_hw->km4471Broadcasts.emplace_back(input, output);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT KM4471GetMCXPTs(std::int32_t, std::int32_t first, std::int32_t count, std::vector<LxKM4471MCXPT>* answers,
                          LxStatus* status) override {
    Guard guard(m_hw->lock);
    answers->assign(static_cast<std::size_t>(count), LxKM4471MCXPT{});
    for (std::int32_t i = 0; i < count; ++i) {
      // A port the test hasn't described answers with its own number and both flags false.
      const auto it = m_hw->km4471Ports.find(first + i);
      (*answers)[static_cast<std::size_t>(i)] = it != m_hw->km4471Ports.end() ? it->second
                                                                              : LxKM4471MCXPT{first + i, lxbFalse, lxbFalse};
    }
    *status = m_hw->readStatus;
    return S_OK;
  }
  HRESULT KM4471GetReverseSrcDstFlagFromRtr(std::int32_t, LxBoolean* reverse, LxStatus* status) override {
    Guard guard(m_hw->lock);
    *reverse = m_hw->km4471Reverse;
    *status = sLxSuccess;
    return S_OK;
  }

  // ILxComponent3Itf: only GoStandby matters to a router.
  HRESULT GoStandby(LxStatus* status) override {
    Guard guard(m_hw->lock);
    ++m_hw->goStandbyCalls;
    *status = m_hw->goStandbyStatus;
    return S_OK;
  }
  HRESULT GetVersionInfo(std::int32_t*, std::vector<LxVersionInfo>*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetLocalLogInfo(std::string*, LxLocalLogMode*, std::int32_t*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT SetLocalLogMode(LxLocalLogMode, LxStatus*) override { return E_NOTIMPL; }
  HRESULT FlushLocalLogFileBuffer(LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetComponentPtrs(std::int32_t*, std::vector<ComPtr<ILxComponent3Itf>>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetHostName(std::string*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetComponentData(LxComponentData*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetPeerComponent(ILxComponent3Itf**, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetComponentDataEx(std::string*, LxComponentData*, LxSystemTime*, LxSystemTime*, LxErrSeverity*, std::string*,
                             LxStatus*) override {
    return E_NOTIMPL;
  }

 private:
  // Null until Initialize. Shared ownership keeps the record usable here after Forget has dropped
  // it from the registry.
  std::shared_ptr<FakeRouterHardware> m_hw;
  // Numbers the calls from 1 for each plug-in object; WaitTakesSaved receives such a number back.
  std::int32_t m_calls = 0;  // SetOutputXPTsUnsaved calls
  bool m_open = false;
};

}  // namespace

// Creates the record on first request, so the test and the plug-in get the same object whichever
// asks first.
std::shared_ptr<FakeRouterHardware> FakeRouterHardware::For(std::int32_t controlPointId) {
  Guard guard(g_lock);
  auto& hw = g_routers[controlPointId];
  if (!hw) hw = std::make_shared<FakeRouterHardware>();
  return hw;
}

// A plug-in that is already initialised keeps the old record. The next For with this ID makes a
// fresh one with default answers.
void FakeRouterHardware::Forget(std::int32_t controlPointId) {
  Guard guard(g_lock);
  g_routers.erase(controlPointId);
}

void RegisterFakeRtrPlugin(const CLSID& clsid) {
  static std::mutex lock;
  // Static, so the registered classes outlive this call; repeated calls add to the list.
  static std::vector<std::unique_ptr<lx::LinkedClass>> classes;
  Guard guard(lock);
  classes.push_back(std::make_unique<lx::LinkedClass>(
      lx::ClassEntry{clsid, nullptr, &lx::CreateComInstance<FakeRtrPlugin>}));
}

}  // namespace rtr_testing
