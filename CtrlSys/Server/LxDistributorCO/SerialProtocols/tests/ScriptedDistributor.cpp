/*
 * Plays the distributor for the tests: the methods answer through their out parameters from
 * `m_script` and return S_OK, so a scripted failure shows only in the LxStatus values. Takes, lock
 * requests and most sink registration calls leave a text line through `Record`, while the queries
 * leave none. These methods don't write to the script, so a take or SetLPR doesn't by itself
 * change what a later query answers. `m_lock` guards the recorded calls, the registration count
 * and the two sinks, but not the script.
 */
#include "ScriptedDistributor.h"

namespace {

// `Value` is deduced from the fallback alone, so a caller has to pass a fallback of the type it
// wants back. The result is a copy, and the script's map gains no entry on a miss.
template <class Map, class Key, class Value>
Value Lookup(const Map& map, const Key& key, Value fallback) {
  const auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

// The overall status is the first take's, not a summary: with only destination 2 scripted to fail,
// takes to 1 and 2 give success overall and the failure only in `statuses`. An empty list gives
// sLxFailed.
HRESULT ScriptedDistributor::TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& takes,
                                        std::vector<LxStatus>* statuses, LxStatus* peStatus) {
  statuses->clear();
  for (const LxRtrTakeData2& t : takes) {
    Record("take user " + std::to_string(lUserID) + " level " + std::to_string(t.lPhysLevelID) + " " +
           std::to_string(t.lSrcPort) + "->" + std::to_string(t.lDstPort));
    statuses->push_back(Lookup(m_script.takeStatus, t.lDstPort, sLxSuccess));
  }
  *peStatus = statuses->empty() ? sLxFailed : statuses->front();
  return S_OK;
}

HRESULT ScriptedDistributor::SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& data,
                                    std::vector<LxStatus>* statuses, LxStatus* peStatus) {
  statuses->clear();
  for (const LxRtrLPRSetData& d : data) {
    Record("lpr user " + std::to_string(lUserID) + " level " + std::to_string(d.lPhysLevelID) + " port " +
           std::to_string(d.sPort) + " op " +
           std::to_string(d.eOperation) + " dir " + std::to_string(d.eDirection));
    // A scripted failure stays in its own entry here; the overall status is success even when each
    // request fails, unlike the physical take above.
    statuses->push_back(Lookup(m_script.lprStatus, std::int32_t{d.sPort}, sLxSuccess));
  }
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::GetLPRInfo(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* info,
                                        LxStatus* peStatus) {
  info->clear();
  for (const LxRtrLPRRequest& r : requests) {
    // Port and direction together form the key, so a lock scripted for port 5 as a source doesn't
    // show on port 5 as a destination.
    info->push_back({Lookup(m_script.lpr, std::pair{std::int32_t{r.sPort}, r.eDirection}, LxLPR{lprLxRelease, 0}),
                     sLxSuccess});
  }
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* xpts,
                                              LxStatus* peStatus) {
  xpts->clear();
  for (const LxRtrPort2& o : outputs) {
    // Without a script entry, output 6 answers input 5 and output 1 answers input 0.
    const auto [input, status] = Lookup(m_script.outputs, o.lPort, std::pair{o.lPort - 1, sLxSuccess});
    xpts->push_back({input, status});
  }
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& outputs,
                                                          std::vector<LxOutputXPTExtendedInfo2>* info,
                                                          LxStatus* peStatus) {
  info->clear();
  for (const LxRtrPort2& o : outputs) {
    // The same lookup and fallback as in GetXPTForOutputs, so both queries agree on the input of
    // an output.
    const auto [input, status] = Lookup(m_script.outputs, o.lPort, std::pair{o.lPort - 1, sLxSuccess});
    LxOutputXPTExtendedInfo2 entry{};
    entry.lInput = input;
    entry.eOutputStatus = status;
    entry.oOutputLPR = Lookup(m_script.lpr, std::pair{o.lPort, ddLxDestination}, LxLPR{lprLxRelease, 0});
    // The source lock belongs to the input found above, not to the requested port: for an unlisted
    // output 6 the destination lock is looked up under port 6 and the source lock under port 5.
    entry.oInputLPR = Lookup(m_script.lpr, std::pair{input, ddLxSource}, LxLPR{lprLxRelease, 0});
    info->push_back(entry);
  }
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                                        const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* statuses,
                                        LxStatus* peStatus) {
  for (const LxDevTakeData2& t : takes) {
    Record("devtake user " + std::to_string(lUserID) + " dst " + std::to_string(lDstDevID) + "." +
           std::to_string(t.lDstVLID) + " src " + std::to_string(t.lSrcDevID) + "." + std::to_string(t.lSrcVLID) +
           " tielines " + std::to_string(eAllowTielines));
  }
  // Runs once per call, not per take, after the takes are recorded. `m_lock` is free at this
  // point, so the callback can use Calls() or DeviceSink() without deadlock. The test is needed
  // because calling an empty std::function throws.
  if (m_script.duringDeviceTake) m_script.duringDeviceTake();
  // Each take gets the same status, read after the callback has run. An empty list gives no
  // entries, yet the overall status is still the scripted one.
  statuses->assign(takes.size(), m_script.deviceTakeStatus);
  *peStatus = m_script.deviceTakeStatus;
  return S_OK;
}

HRESULT ScriptedDistributor::GetXPTForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                                           LxStatus* peStatus) {
  info->clear();
  // The level returned is the destination's own, so source and destination levels match in each
  // answer.
  for (const LxDevIDAndVLID& d : dsts) info->push_back({m_script.deviceSource, d.lVLID, sLxSuccess});
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                                               LxStatus* peStatus) {
  // Has to come before the guard: `Record` locks `m_lock` itself, and a std::mutex can't be locked
  // twice by one thread.
  for (const DevNotifyRequest& r : requests) Record("devregister " + std::to_string(r.lDevID));
  std::lock_guard guard(m_lock);
  // There is one slot, so a second registration replaces the first sink, whichever devices it
  // asked for.
  m_deviceSink = sink;
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                                                 LxStatus* peStatus) {
  // Only the request is noted; the sink stays registered until DevCancelNotify is called with it.
  for (const DevNotifyRequest& r : requests) Record("devunregister " + std::to_string(r.lDevID));
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::DevCancelNotify(ILxDevNotifySink2Itf* sink, LxStatus* peStatus) {
  Record("devcancel");
  std::lock_guard guard(m_lock);
  // Cancelling a sink that has since been replaced leaves the newer one in place and still reports
  // success.
  if (m_deviceSink.Get() == sink) m_deviceSink = nullptr;
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink,
                                                   const std::vector<LxRtrNotifyRequest2>& requests,
                                                   LxStatus* peStatus) {
  std::lock_guard guard(m_lock);
  // Counts requests, not calls: registering 3 ports and then 2 gives 5. Cancelling doesn't lower
  // it, and this method records no text line.
  m_routerRegistrations += requests.size();
  m_routerSink = sink;
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT ScriptedDistributor::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* peStatus) {
  Record("rtrcancel");
  std::lock_guard guard(m_lock);
  // As for devices, only the sink currently held is dropped.
  if (m_routerSink.Get() == sink) m_routerSink = nullptr;
  *peStatus = sLxSuccess;
  return S_OK;
}
