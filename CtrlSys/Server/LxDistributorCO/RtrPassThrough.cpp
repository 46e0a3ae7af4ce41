// The router-level control and the notification sources, passed through to the router server
// with the caller's arguments unchanged. A router server that cannot be reached answers
// sLxFailed; a call that fails through the bus makes the reference anew for the next caller, and
// a call that finds the router server gone (it died or was restarted) is sent once more through a
// fresh one, so that the first lock or query after a restart is served like a take. In a
// call with a list of items, every item the router server did not answer carries the refusal.
#include <utility>

#include "LxDistributorItf.h"
#include "TakeLogLine.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"

namespace {

// These names go into the log text only. The interface really asked for is the template argument,
// so each call below has to pair the two correctly.
constexpr const char* kRtrControlItf = "ILxRtrControl4Itf";
constexpr const char* kDevSourceItf = "ILxDevNotifySource2Itf";
constexpr const char* kPortSourceItf = "ILxRtrPortNotifySource4Itf";

}  // namespace

// The common path of the router-level calls except the takes and the cancels: null check,
// readiness, then the router server. The header only declares this template, so the calls that
// instantiate it belong in this file.
template <class I, class Call>
HRESULT CLxDistributorItf::PassThrough(const char* method, const char* interfaceName, LxStatus* peStatus, Call call,
                                       ItemList items) {
  return lx::TracedEntry(m_pLogFileManager, method, [&] {
    if (peStatus == nullptr) return E_POINTER;
    *peStatus = m_distributor.CheckReady();
    if (*peStatus != sLxSuccess) {
      // Without this the caller would find its item list empty or stale. For calls that pass no
      // list it does nothing.
      items.Refuse(*peStatus);
      return S_OK;
    }
    return CallRouterServer<I>(interfaceName, peStatus, call, items);
  });
}

template <class I, class Call>
HRESULT CLxDistributorItf::CallRouterServer(const char* interfaceName, LxStatus* peStatus, Call call, ItemList items) {
  // `call` may run twice, the second time on a fresh interface pointer. It must therefore take the
  // server from its parameter, not from a capture, and be fit to repeat with the same arguments.
  const std::optional<HRESULT> hr = m_distributor.RouterServer().CallRetryingOnceIfGone<I>(interfaceName, call);
  // An empty result means that no interface could be obtained, so the last attempt did not reach
  // `call`. It is reported in the status with S_OK, while a call that was made and failed returns
  // its own HRESULT below.
  if (!hr) {
    *peStatus = sLxFailed;
    items.Refuse(*peStatus);
    return S_OK;
  }
  if (FAILED(*hr)) {
    // The HRESULT itself goes back to the caller, so only the items are filled here; *peStatus is
    // left as the call left it.
    items.Refuse(sLxFailed);
  } else {
    // The overall status the router server wrote goes along, as the answer for items it left
    // without one.
    items.Complete(*peStatus);
  }
  return *hr;
}

void CLxDistributorItf::ItemList::Refuse(LxStatus refusal) const {
  // `count` is the length of the caller's request list, so a refused call with three requests
  // answers three statuses, whatever the vector held before.
  if (statuses != nullptr) lx::RefuseItems(*statuses, count, refusal);
}

void CLxDistributorItf::ItemList::Complete(LxStatus overall) const {
  if (statuses != nullptr) lx::CompleteItemStatuses(*statuses, count, overall);
}

// A cancel passes through also while shutting down, until the tear-down has stopped everything
// that registered: a refused cancel would leave the router server calling a sink that is gone.
// Refused, it answers 82.
template <class I, class Call>
HRESULT CLxDistributorItf::Cancel(const char* method, const char* interfaceName, LxStatus* peStatus, Call call) {
  return lx::TracedEntry(m_pLogFileManager, method, [&] {
    if (peStatus == nullptr) return E_POINTER;
    *peStatus = sLxNotInitialized;
    // AcceptsCancels stands in for CheckReady here, since CheckReady refuses as soon as shut-down
    // is pending. The status set above is the answer of a refusal; otherwise the router server's
    // call replaces it.
    if (!m_distributor.AcceptsCancels()) return S_OK;
    // The empty braces make an ItemList with a null list, so both Refuse and Complete do nothing.
    return CallRouterServer<I>(interfaceName, peStatus, call, {});
  });
}

// The physical take, told from the device take by its missing destination argument. It does not
// use PassThrough because it also logs the takes, and because it turns a failed HRESULT into
// sLxFailed with S_OK, where the other router-level calls return the HRESULT.
HRESULT CLxDistributorItf::TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                                      std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  if (peTakeStatus == nullptr) return E_POINTER;
  return lx::TracedEntry(m_pLogFileManager, "TakeByMode", [&] {
    if (peStatus == nullptr) return E_POINTER;
    const ItemList items{peTakeStatus, poTakeData.size()};
    *peStatus = m_distributor.CheckReady();
    if (*peStatus != sLxSuccess) {
      items.Refuse(*peStatus);
      return S_OK;
    }
    // Worked out once, before the first attempt, so that the log and the router server name the
    // same user even when the call is repeated. The server gets requester.userId, not lUserID
    // directly.
    const TakeRequester requester = PhysicalTakeRequester(lUserID);
    // Lives outside the lambda so that it outlasts a repeated attempt.
    bool logged = false;
    // Like the device take, sent once more when the router server is found gone.
    const std::optional<HRESULT> hr = m_distributor.RouterServer().CallRetryingOnceIfGone<ILxRtrControl4Itf>(
        kRtrControlItf, [&](ILxRtrControl4Itf* server) {
          // exchange returns the old value: false on the first run, which logs, and true on a
          // second, which does not, so a resent take is logged once. As this runs inside the call,
          // takes are logged just before they are sent, and not at all when no interface could be
          // obtained.
          if (!std::exchange(logged, true)) {
            std::vector<TransactionTake> takes;
            for (const LxRtrTakeData2& take : poTakeData) takes.push_back(PhysicalTake{take, requester});
            m_distributor.LogTransactions(std::move(takes));
          }
          return server->TakeByMode(requester.userId, poTakeData, peTakeStatus, peStatus);
        });
    // The order matters: *hr may be read only once hr is known to hold a value.
    if (!hr || FAILED(*hr)) {
      // Every take answers, even when the router server did not.
      *peStatus = sLxFailed;
      items.Refuse(*peStatus);
    } else {
      // The call went through, but the router server may still have refused it as a whole; its
      // overall status then stands for takes it did not answer.
      items.Complete(*peStatus);
    }
    return S_OK;
  });
}

HRESULT CLxDistributorItf::SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                                  std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  // Tested before PassThrough because the list is part of the ItemList given to it. This early
  // return comes before the trace begins, whereas a null peStatus is found inside it.
  if (peSetLPRStatus == nullptr) return E_POINTER;
  // The list and its count are passed so that a refusal reaches each lock request. With two
  // requests while shut-down is pending, both statuses become 87 and the router server is not
  // called.
  return PassThrough<ILxRtrControl4Itf>(
      "SetLPR", kRtrControlItf, peStatus,
      [&](ILxRtrControl4Itf* server) { return server->SetLPR(lUserID, poLPRData, peSetLPRStatus, peStatus); },
      {peSetLPRStatus, poLPRData.size()});
}

HRESULT CLxDistributorItf::GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                                      LxStatus* peStatus) {
  if (poLPRInfo == nullptr) return E_POINTER;
  // No ItemList is given, as the results are not statuses. When readiness refuses the call,
  // poLPRInfo keeps its former content and only *peStatus tells.
  return PassThrough<ILxRtrControl4Itf>("GetLPRInfo", kRtrControlItf, peStatus, [&](ILxRtrControl4Itf* server) {
    return server->GetLPRInfo(poRequests, poLPRInfo, peStatus);
  });
}

HRESULT CLxDistributorItf::GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs, std::vector<LxOutputXPT>* poXPTInfo,
                                            LxStatus* peStatus) {
  if (poXPTInfo == nullptr) return E_POINTER;
  // An empty poOutputs is passed on for the router server to judge; the device query GetXPTForDsts
  // answers E_POINTER for one.
  return PassThrough<ILxRtrControl4Itf>("GetXPTForOutputs", kRtrControlItf, peStatus, [&](ILxRtrControl4Itf* server) {
    return server->GetXPTForOutputs(poOutputs, poXPTInfo, peStatus);
  });
}

HRESULT CLxDistributorItf::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                                        std::vector<LxOutputXPTExtendedInfo2>* poInfo,
                                                        LxStatus* peStatus) {
  if (poInfo == nullptr) return E_POINTER;
  return PassThrough<ILxRtrControl4Itf>("GetXPTExtendedInfoForOutputs", kRtrControlItf, peStatus,
                                        [&](ILxRtrControl4Itf* server) {
                                          return server->GetXPTExtendedInfoForOutputs(poOutputs, poInfo, peStatus);
                                        });
}

HRESULT CLxDistributorItf::GetXPTsAndLPRForInput(const LxRtrPort2& oInput, std::vector<std::int32_t>* plOutputs,
                                                 LxLPR* poLPR, LxStatus* peStatus) {
  // Both results come from the same call, so both must be given; there is no way to ask for only
  // one.
  if (plOutputs == nullptr || poLPR == nullptr) return E_POINTER;
  return PassThrough<ILxRtrControl4Itf>("GetXPTsAndLPRForInput", kRtrControlItf, peStatus,
                                        [&](ILxRtrControl4Itf* server) {
                                          return server->GetXPTsAndLPRForInput(oInput, plOutputs, poLPR, peStatus);
                                        });
}

HRESULT CLxDistributorItf::SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData,
                                                  std::vector<LxStatus>* peInputStatus, LxStatus* peStatus) {
  if (peInputStatus == nullptr) return E_POINTER;
  // The count comes from poData, not from the status vector, which the caller may pass empty. Four
  // inputs refused before initialisation give four statuses of 82.
  return PassThrough<ILxRtrControl4Itf>(
      "SetLogicalSrcForInputs", kRtrControlItf, peStatus,
      [&](ILxRtrControl4Itf* server) { return server->SetLogicalSrcForInputs(poData, peInputStatus, peStatus); },
      {peInputStatus, poData.size()});
}

HRESULT CLxDistributorItf::GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& poInputs,
                                                  std::vector<LxGetLogicalSrcData3>* poInfo, LxStatus* peStatus) {
  if (poInfo == nullptr) return E_POINTER;
  return PassThrough<ILxRtrControl4Itf>("GetLogicalSrcForInputs", kRtrControlItf, peStatus,
                                        [&](ILxRtrControl4Itf* server) {
                                          return server->GetLogicalSrcForInputs(poInputs, poInfo, peStatus);
                                        });
}

HRESULT CLxDistributorItf::DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                                             LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // The caller's own sink is handed over and no record of it is kept here. The request is repeated
  // only when the first server is found gone, so a retry does not register twice with a server
  // still running.
  return PassThrough<ILxDevNotifySource2Itf>("DevRegisterNotify", kDevSourceItf, peStatus,
                                             [&](ILxDevNotifySource2Itf* server) {
                                               return server->DevRegisterNotify(poSink, poRequests, peStatus);
                                             });
}

HRESULT CLxDistributorItf::DevUnregisterNotify(ILxDevNotifySink2Itf* poSink,
                                               const std::vector<DevNotifyRequest>& poRequests, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // Subject to readiness, unlike the cancel below: once shut-down is pending this is refused with
  // 87, and a client that must still withdraw its sink has to use DevCancelNotify.
  return PassThrough<ILxDevNotifySource2Itf>("DevUnregisterNotify", kDevSourceItf, peStatus,
                                             [&](ILxDevNotifySource2Itf* server) {
                                               return server->DevUnregisterNotify(poSink, poRequests, peStatus);
                                             });
}

HRESULT CLxDistributorItf::DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // Goes through Cancel and not PassThrough; with the ordinary readiness check, clients tearing
  // down during a shut-down could no longer withdraw their sinks.
  return Cancel<ILxDevNotifySource2Itf>("DevCancelNotify", kDevSourceItf, peStatus,
                                        [&](ILxDevNotifySource2Itf* server) {
                                          return server->DevCancelNotify(poSink, peStatus);
                                        });
}

HRESULT CLxDistributorItf::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                 const std::vector<LxRtrNotifyRequest2>& poRequests,
                                                 LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // Uses the port source interface, obtained for this call from the same shared reference as the
  // others, so a reconnect caused by any of them serves this one too.
  return PassThrough<ILxRtrPortNotifySource4Itf>("RtrPortRegisterNotify", kPortSourceItf, peStatus,
                                                 [&](ILxRtrPortNotifySource4Itf* server) {
                                                   return server->RtrPortRegisterNotify(poSink, poRequests, peStatus);
                                                 });
}

HRESULT CLxDistributorItf::RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                   const std::vector<LxRtrNotifyRequest2>& poRequests,
                                                   LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  return PassThrough<ILxRtrPortNotifySource4Itf>("RtrPortUnregisterNotify", kPortSourceItf, peStatus,
                                                 [&](ILxRtrPortNotifySource4Itf* server) {
                                                   return server->RtrPortUnregisterNotify(poSink, poRequests, peStatus);
                                                 });
}

HRESULT CLxDistributorItf::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // As for devices, accepted during shut-down until the tear-down is done; after that *peStatus is
  // sLxNotInitialized and the HRESULT S_OK.
  return Cancel<ILxRtrPortNotifySource4Itf>("RtrPortCancelNotify", kPortSourceItf, peStatus,
                                            [&](ILxRtrPortNotifySource4Itf* server) {
                                              return server->RtrPortCancelNotify(poSink, peStatus);
                                            });
}
