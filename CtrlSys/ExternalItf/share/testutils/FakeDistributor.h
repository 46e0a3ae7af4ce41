// A distributor in memory for the tests of the external interfaces: a class the test links in
// (LX_LINKED_CLASS(FakeDistributor, CLSID_LxDistributorItf, ...)), so that activation finds it
// first. What its objects answer is scripted in g_script; a take's crosspoint is reported to the
// registered sinks.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"
#include "Platform/Com/Unknown.h"

namespace lx::testing {

// What the next distributor object answers; each object counts as one binding.
struct Script {
  HRESULT failFirstCalls = S_OK;  // the first object's calls answer this (a vanished server)
  LxStatus status = sLxSuccess;   // the overall status of every call
  LxStatus item = sLxSuccess;     // each item's status
  bool notify = true;             // a take's crosspoint is reported to the registered sinks
  int objects = 0;
  int vanished = 0;  // the objects made before this many answer RPC_S_SERVER_UNAVAILABLE (a killed server)
  std::vector<std::int32_t> takeUsers;  // under g_takeUsersLock: takes come on the interfaces' threads
};
inline Script g_script;
inline std::mutex g_takeUsersLock;

// The users of the takes so far.
inline std::vector<std::int32_t> TakeUsers() {
  std::lock_guard lock(g_takeUsersLock);
  return g_script.takeUsers;
}

class FakeDistributor final
    : public ComObject<ILxRtrControl4ItfNotImpl, ILxRtrPortNotifySource4Itf, ILxDevControl2ItfNotImpl> {
 public:
  FakeDistributor() : m_index(g_script.objects++), m_failFirst(m_index == 0 ? g_script.failFirstCalls : S_OK) {}

  HRESULT TakeByMode(std::int32_t user, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* statuses,
                     LxStatus* status) override {
    if (FAILED(Failing())) return Failing();
    {
      std::lock_guard lock(g_takeUsersLock);
      g_script.takeUsers.push_back(user);
    }
    statuses->assign(takes.size(), g_script.item);
    *status = g_script.status;
    if (g_script.notify && g_script.status == sLxSuccess && g_script.item == sLxSuccess) {
      LxRtrNotifyData3 record{};
      record.lPhysLvlID = takes[0].lPhysLevelID;
      record.eCriteria = rncLxOutputXPT;
      record.lInput = takes[0].lSrcPort;
      record.lOutput = takes[0].lDstPort;
      for (const auto& sink : m_sinks) {
        std::thread([sink, record] {
          LxStatus ignored;
          sink->RtrPortNotifyEvent({record}, &ignored);
        }).detach();
      }
    }
    return S_OK;
  }
  HRESULT SetLPR(std::int32_t, const std::vector<LxRtrLPRSetData>& entries, std::vector<LxStatus>* statuses,
                 LxStatus* status) override {
    if (FAILED(Failing())) return Failing();
    statuses->assign(entries.size(), g_script.item);
    *status = g_script.status;
    return S_OK;
  }
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* info, LxStatus* status) override {
    if (FAILED(Failing())) return Failing();
    info->assign(outputs.size(), LxOutputXPT{0, sLxSuccess});
    *status = g_script.status;
    return S_OK;
  }
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>&,
                                LxStatus* status) override {
    if (FAILED(Failing())) return Failing();
    if (g_script.status == sLxSuccess) m_sinks.push_back(sink);
    *status = g_script.status;
    return S_OK;
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf*, const std::vector<LxRtrNotifyRequest2>&, LxStatus* status) override {
    *status = g_script.status;
    return S_OK;
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* status) override {
    std::erase(m_sinks, ComPtr<ILxRtrPortNotifySink4Itf>(sink));
    *status = g_script.status;
    return S_OK;
  }
  // ILxDevControl2Itf: only the salvo is used here.
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t, IUnknown*, LxStatus* status) override {
    if (FAILED(Failing())) return Failing();
    *status = g_script.status;
    return S_OK;
  }

 private:
  HRESULT Failing() const { return m_index < g_script.vanished ? RPC_S_SERVER_UNAVAILABLE : m_failFirst; }

  const int m_index;
  const HRESULT m_failFirst;
  std::vector<ComPtr<ILxRtrPortNotifySink4Itf>> m_sinks;
};

}  // namespace lx::testing
