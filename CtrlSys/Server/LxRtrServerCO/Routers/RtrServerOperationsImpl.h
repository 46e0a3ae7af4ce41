// CRtrServerOperationsImpl: the takes, lock/protect and queries of the router server, by device
// through the device lookup and by physical level through the server's levels. Every entry gets
// its own status; one failed entry makes the call's result 27 (partial success) and the others
// still run. The COM entry points check the server's readiness before they call here.
#pragma once

#include <shared_mutex>

#include "Server/LxRtrServerCO/Objects/RtrServerHandOver.h"

class CRtrCmdQueue;
class CRtrPhysLvl;
class CRtrServerRouters;
class CRtrTakeBatch;
namespace rtr_partner {
class CRtrPartnerLink;
}

class CRtrServerOperationsImpl final : public CRtrServerOperations {
 public:
  CRtrServerOperationsImpl(CRtrServer& server, CRtrServerRouters& routers);
  // The takes that were made are mirrored to the partner controller through `link`.
  void SetPartnerLink(rtr_partner::CRtrPartnerLink* link) { m_partner = link; }

  LxStatus NotifyAll() override;
  LxStatus NotifyAllForSingleRtr(std::int32_t rtrId) override;
  LxStatus GetActiveRtrs(std::vector<std::int32_t>* ids) override;
  LxStatus TakeByMode(std::int32_t userId, std::int32_t dstDevId, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                      std::vector<LxStatus>* statuses) override;
  LxStatus TakeForDsts(std::int32_t userId, const std::vector<LxDstDevTakeDataWithRtrID>& takes,
                       std::vector<LxStatus>* statuses) override;
  LxStatus TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                       std::vector<LxStatus>* statuses) override;
  LxStatus SetDevLPR(std::int32_t userId, const std::vector<LxSetDevLPRWithRtrID>& requests,
                     std::vector<LxStatus>* statuses) override;
  LxStatus SetLPRByLevel(std::int32_t userId, const std::vector<LxRtrLPRSetData>& requests,
                         std::vector<LxStatus>* statuses) override;
  LxStatus GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>& requests, std::vector<LxLPRInfo>* info) override;
  LxStatus GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* info) override;
  LxStatus GetXPTInfo(bool previous, const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                      std::vector<LxDevDstXPTInfo>* info) override;
  LxStatus GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                               std::vector<LxDevDstXPTAndLPRInfo>* info) override;
  LxStatus GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* info) override;
  LxStatus GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& outputs,
                                        std::vector<LxOutputXPTExtendedInfo2>* info) override;
  LxStatus GetXPTsAndLPRForInput(const LxRtrPort2& input, std::vector<std::int32_t>* outputs, LxLPR* lpr) override;
  LxStatus SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& data, std::vector<LxStatus>* statuses) override;
  LxStatus GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& inputs, std::vector<LxGetLogicalSrcData3>* info) override;
  void BindVirtualRouterToPhysical(std::int32_t masterLevelId, std::int32_t slaveLevelId) override;
  std::vector<ComPtr<ILxComponent3Itf>> GetComponents() override;
  ComPtr<ILxRtr4Itf> FindRouterObject(std::int32_t rtrId) override;

 private:
  // The takes by device of one call, each entry's destination device given by `dstOf`.
  template <class Entry, class DstOf>
  LxStatus TakeByDevices(std::int32_t userId, const std::vector<Entry>& takes, DstOf dstOf,
                         std::vector<LxStatus>* statuses);
  // A take by device whose destination was found: the entry of the call, its level and ports.
  struct ResolvedTake {
    std::size_t entry;
    CRtrPhysLvl* level;
    std::int32_t input;  // -1 when the source is not on the destination's level
    std::int32_t output;
  };
  // The takes of one router's queue, in the call's order.
  struct RouterTakes {
    CRtrCmdQueue* queue;
    std::vector<ResolvedTake> takes;
  };
  // The call's takes by router, in the order each router first appears; an entry whose
  // destination is unknown answers 41 in `statuses` and is left out.
  template <class Entry, class DstOf>
  std::vector<RouterTakes> ByRouter(const std::vector<Entry>& takes, DstOf dstOf, std::vector<LxStatus>& statuses);
  // The wait of a take call for its answers, without the routers' use lock (`use`, taken again
  // after it): a tear-down, which takes that lock exclusively, does not wait behind the answers
  // of takes saved to disk, and the commands it deletes answer them meanwhile. False when the
  // routers are shutting down once the wait is over.
  bool AwaitAnswersUnlocked(CRtrTakeBatch& batch, std::shared_lock<std::shared_mutex>& use,
                            std::vector<LxStatus>& statuses);
  // Every operation holds the routers' use lock once (it is not taken again inside).
  LxStatus FillExtendedInfo(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPTExtendedInfo2>* info);
  // The destination check of the two queries by destination: 0 and the entry, 41 unknown, 85
  // on a router that is not active, 87 while shutting down.
  LxStatus CheckDestination(const LxDevIDAndVLID& dst, const char* caller, CDeviceLookupEntry* entry);

  CRtrServer& m_server;
  CRtrServerRouters& m_routers;
  rtr_partner::CRtrPartnerLink* m_partner = nullptr;
};
