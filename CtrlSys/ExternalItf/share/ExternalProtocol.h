// The two sides an external interface is built of: the protocol engine that speaks to the
// outside controller (CGenericExternalProtocol), and the router interface (CLxRouterInterface)
// through which that engine carries requests to the distributor and hears of router changes.
// Neither knows the other's protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"

class CLxRouterInterface;

// A protocol engine; one per configured application of an interface.
class CGenericExternalProtocol {
 public:
  virtual ~CGenericExternalProtocol() = default;
  // The router interface to serve through (null: serve nothing).
  virtual void SetRouterInterface(CLxRouterInterface* routerInterface) = 0;
  // Router-port changes, on the notifier's threads.
  virtual void OnRouterPortNotify(const std::vector<LxRtrNotifyData3>& records) = 0;
  // Starts the engine on the control point's setup text; true when it runs.
  virtual bool Initialize(const std::string& setupText) = 0;
  // Stops the engine's threads (cooperatively) and waits for them.
  virtual bool Stop() = 0;
};

struct LxPhysLevelDimensions {
  std::uint16_t inputStart = 0;
  std::uint16_t inputEnd = 0;
  std::uint16_t outputStart = 0;
  std::uint16_t outputEnd = 0;
};

// What an engine may ask of the system. Results are LxStatus values unless stated.
class CLxRouterInterface {
 public:
  virtual ~CLxRouterInterface() = default;

  virtual void SetProtocol(CGenericExternalProtocol* protocol) = 0;
  virtual LxStatus ExecuteSalvo(std::int32_t salvoId) = 0;
  // A take by device: the per-take status the distributor decided.
  virtual LxStatus Take(std::int32_t dstDeviceId, const LxDevTakeData2& take) = 0;
  // A take by physical level, awaited until the router reports the first crosspoint made.
  virtual LxStatus Take(const std::vector<LxRtrTakeData2>& takes) = 0;
  // A take by physical level answered as soon as the distributor decided it, for a protocol that
  // hears the crosspoint as a change like any other.
  virtual LxStatus TakeAsDecided(const std::vector<LxRtrTakeData2>& takes) = 0;
  virtual LxStatus SetLPR(const std::vector<LxRtrLPRSetData>& entries) = 0;
  virtual LxStatus GetXPTStatus(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* results) = 0;
  virtual LxStatus GetLPRStatus(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* results) = 0;
  virtual LxStatus RegisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) = 0;
  virtual LxStatus UnregisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) = 0;
  virtual LxStatus CancelPortNotify() = 0;
  virtual LxStatus SetUserID(std::int32_t userId) = 0;
  // 0 when the level number is not configured.
  virtual std::int32_t LookupPhysLevelID(std::int32_t physLevelNumber) = 0;
  // Every physical level of the system, in the order of their IDs.
  virtual std::vector<std::int32_t> GetPhysLevelIDs() = 0;
  // False (and nothing set) when the level is not configured.
  virtual bool LookupPhysLevelDimensions(std::int32_t physLevelId, LxPhysLevelDimensions* dimensions) = 0;
  // False when the text is empty.
  virtual bool GetControlPointSetupParams(std::string* text) = 0;
  virtual bool GetAppParams(std::string* text) = 0;
  // The local database object, without an added reference.
  virtual ILxLocalDB6Itf* GetLocalDB() = 0;
  virtual LxStatus GetDestinationSource(const LxDevIDAndVLID& destination, LxDevDstXPTInfo* info) = 0;
  virtual LxStatus GetLogicalSource(const LxRtrPort2& input, LxGetLogicalSrcData3* info) = 0;
  // (Re)binds to the distributor of this host.
  virtual bool ConnectToControl() = 0;
};
