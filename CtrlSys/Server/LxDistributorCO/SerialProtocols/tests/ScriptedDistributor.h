// An in-process stand-in for the distributor object of the LXSP interface's unit tests: the
// router control, device control and both notification sources, answering from a script and
// remembering what was asked of it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"

struct DistributorScript {
  // Per-take status of a physical take, by destination port (0 when not listed).
  std::map<std::int32_t, LxStatus> takeStatus;
  // Per-request status of SetLPR, by port.
  std::map<std::int32_t, LxStatus> lprStatus;
  // Lock state of a port, by (port, direction); release by user 0 when not listed.
  std::map<std::pair<std::int32_t, LxDevDirection>, LxLPR> lpr;
  // Output status answers by output port: (input, status); (port - 1, 0) when not listed.
  std::map<std::int32_t, std::pair<std::int32_t, LxStatus>> outputs;
  LxStatus deviceTakeStatus = sLxSuccess;
  // Runs inside every device take before it answers (a change that comes back before the answer).
  std::function<void()> duringDeviceTake;
  std::int32_t deviceSource = 0;  // the source device of every destination
};

class ScriptedDistributor
    : public ComObject<lx::testing::ILxRtrControl4ItfNotImpl, lx::testing::ILxDevControl2ItfNotImpl, ILxDevNotifySource2Itf,
                       lx::testing::ILxRtrPortNotifySource4ItfNotImpl> {
 public:
  explicit ScriptedDistributor(DistributorScript script) : m_script(std::move(script)) {}

  // One line per call that changes something: "take", "lpr", "devtake", "devregister", ...
  std::vector<std::string> Calls() const {
    std::lock_guard guard(m_lock);
    return m_calls;
  }
  std::size_t RouterRegistrations() const {
    std::lock_guard guard(m_lock);
    return m_routerRegistrations;
  }
  ILxDevNotifySink2Itf* DeviceSink() const {
    std::lock_guard guard(m_lock);
    return m_deviceSink.Get();
  }
  ILxRtrPortNotifySink4Itf* RouterSink() const {
    std::lock_guard guard(m_lock);
    return m_routerSink.Get();
  }

  HRESULT TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* statuses,
                     LxStatus* peStatus) override;
  HRESULT SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& data, std::vector<LxStatus>* statuses,
                 LxStatus* peStatus) override;
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* info,
                     LxStatus* peStatus) override;
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* xpts,
                           LxStatus* peStatus) override;
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& outputs,
                                       std::vector<LxOutputXPTExtendedInfo2>* info, LxStatus* peStatus) override;

  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* statuses,
                     LxStatus* peStatus) override;
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                        LxStatus* peStatus) override;

  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* peStatus) override;
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                              LxStatus* peStatus) override;
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* sink, LxStatus* peStatus) override;
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests,
                                LxStatus* peStatus) override;
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* peStatus) override;

 private:
  void Record(std::string call) {
    std::lock_guard guard(m_lock);
    m_calls.push_back(std::move(call));
  }

  DistributorScript m_script;
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::size_t m_routerRegistrations = 0;
  ComPtr<ILxDevNotifySink2Itf> m_deviceSink;
  ComPtr<ILxRtrPortNotifySink4Itf> m_routerSink;
};
