// What the router server object is handed by the parts built on the router model: the start-up
// that builds control points and routers from the control database, and the operations by
// device and by physical level that the COM entry points call once the server is ready.
#pragma once

#include <cstdint>
#include <vector>

#include "Interfaces/LxCommon.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"

class CLogFileManager2;
class CRtrServer;

// The takes, lock/protect and queries of the router server, by device and by physical level.
// Each returns the overall status and fills one entry per request.
class CRtrServerOperations {
 public:
  virtual ~CRtrServerOperations() = default;
  virtual LxStatus NotifyAll() = 0;
  virtual LxStatus NotifyAllForSingleRtr(std::int32_t rtrId) = 0;
  virtual LxStatus GetActiveRtrs(std::vector<std::int32_t>* ids) = 0;
  virtual LxStatus TakeByMode(std::int32_t userId, std::int32_t dstDevId, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                              std::vector<LxStatus>* statuses) = 0;
  // Takes to many destination devices, all in one batch of each router's queue.
  virtual LxStatus TakeForDsts(std::int32_t userId, const std::vector<LxDstDevTakeDataWithRtrID>& takes,
                               std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                               std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus SetDevLPR(std::int32_t userId, const std::vector<LxSetDevLPRWithRtrID>& requests,
                             std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus SetLPRByLevel(std::int32_t userId, const std::vector<LxRtrLPRSetData>& requests,
                                 std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>& requests, std::vector<LxLPRInfo>* info) = 0;
  virtual LxStatus GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* info) = 0;
  // previous: the previous source instead of the current one.
  virtual LxStatus GetXPTInfo(bool previous, const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                              std::vector<LxDevDstXPTInfo>* info) = 0;
  virtual LxStatus GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                                       std::vector<LxDevDstXPTAndLPRInfo>* info) = 0;
  virtual LxStatus GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* info) = 0;
  virtual LxStatus GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& outputs,
                                                std::vector<LxOutputXPTExtendedInfo2>* info) = 0;
  virtual LxStatus GetXPTsAndLPRForInput(const LxRtrPort2& input, std::vector<std::int32_t>* outputs, LxLPR* lpr) = 0;
  virtual LxStatus SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& data, std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& inputs,
                                          std::vector<LxGetLogicalSrcData3>* info) = 0;
  virtual void BindVirtualRouterToPhysical(std::int32_t masterLevelId, std::int32_t slaveLevelId) = 0;
  // The component interfaces of the routers' LxRtr objects, in the order of the router list.
  virtual std::vector<ComPtr<ILxComponent3Itf>> GetComponents() = 0;
  // The LxRtr object that the router with this ID made and bound for itself, or null when there
  // is no such router; a client's own LxRtr object answers through it once initialised.
  virtual ComPtr<ILxRtr4Itf> FindRouterObject(std::int32_t rtrId) = 0;
};

// Builds and tears down the routers of the server.
class CRtrServerStartup {
 public:
  virtual ~CRtrServerStartup() = default;
  // Builds the control points and routers from the database (`lxData`, or a connection of this
  // host when null), initialises the server's notification registry and starts the routers.
  // On 0 `operations` is the server's operations until Cleanup.
  virtual LxStatus Start(CRtrServer& server, IUnknown* lxData, CRtrServerOperations** operations) = 0;
  virtual void ShutdownPending() = 0;
  virtual void Cleanup() = 0;
  // Rebuilds `lookup` from the database over the server's levels; safe in any state of the
  // start-up, also while it builds or tears the routers down.
  virtual void ReloadDeviceLookup(CDeviceLookup& lookup, CLogFileManager2* log) = 0;
};
