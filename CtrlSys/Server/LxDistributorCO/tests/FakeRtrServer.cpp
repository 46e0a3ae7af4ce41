// The fake router server program (FakeRtrServer.h).
#include "FakeRtrServer.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"

namespace {

using namespace fake_rtr_server;

// Each call opens the journal, appends one whole line and closes it as the statement ends, so the
// line can be read from another process as soon as this returns. The function's own mutex keeps
// lines written by concurrent requests from mixing. It overloads the header's Journal(), which
// takes no argument and reads the lines back.
void Journal(const std::string& line) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  // Opening a stream for appending creates a missing file but not a missing directory, so without
  // this the first line would be lost silently.
  std::filesystem::create_directories(std::filesystem::path(JournalPath()).parent_path());
  std::ofstream(JournalPath(), std::ios::app) << line << '\n';
}

// Guards gSinks. Both stand outside the class, so a sink registered through one object is told of
// takes made through another.
std::mutex gSinksLock;
std::vector<ComPtr<ILxDevNotifySink2Itf>> gSinks;

class CFakeRtrServer : public ComObject<ILxRtrServer6Itf, ILxRtrControl4Itf, ILxComponent3Itf, ILxDevNotifySource2Itf,
                                        ILxRtrPortNotifySource4Itf> {
 public:
  // The whole call becomes one line: user 7 taking 5.1 to level 1 of device 33 on router 1 gives
  // "DevTake user 7 dst 33 (rtr 1 1<-5.1)". Take adds to the line and the changes, and Answer runs
  // once after the last take.
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override {
    std::ostringstream line;
    line << "DevTake user " << lUserID << " dst " << lDstDevID;
    std::vector<LxDevNotifyData> changes;
    for (const LxDevTakeDataWithRtrID2& t : takes) Take(lDstDevID, t, line, changes);
    return Answer(line.str(), changes, peTakeStatus, peStatus);
  }

  // The destination is written before each take, even when it repeats: two takes for device 33
  // give "DevTakes user 7 dst 33 (...) dst 33 (...)". The different first word lets a reader of
  // the journal tell which of the two calls was made.
  HRESULT TakeByModeForDsts(std::int32_t lUserID, const std::vector<LxDstDevTakeDataWithRtrID>& takes,
                            std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override {
    std::ostringstream line;
    line << "DevTakes user " << lUserID;
    std::vector<LxDevNotifyData> changes;
    for (const LxDstDevTakeDataWithRtrID& t : takes) {
      line << " dst " << t.lDstDevID;
      Take(t.lDstDevID, t.oTakeData, line, changes);
    }
    return Answer(line.str(), changes, peTakeStatus, peStatus);
  }

  // The overall status is partial success even when no entry names the locked level, so a caller
  // has to read the entries. No sink is told.
  HRESULT SetDevLPR(std::int32_t lUserID, const std::vector<LxSetDevLPRWithRtrID>& entries,
                    std::vector<LxStatus>* statuses, LxStatus* peStatus) override {
    std::ostringstream line;
    line << "DevLPR user " << lUserID;
    statuses->clear();
    for (const LxSetDevLPRWithRtrID& e : entries) {
      line << " (rtr " << e.lRtrID << " " << e.oLPRData.lDevID << "." << e.oLPRData.lVLID << ")";
      // One status per entry, in request order: levels 1, 3 and 2 answer success, locked, success.
      statuses->push_back(e.oLPRData.lVLID == kLockedLevel ? sLxDstLocked : sLxSuccess);
    }
    Journal(line.str());
    *peStatus = sLxPartialSuccess;
    return S_OK;
  }

  // The answer is built from the request alone and keeps no record of takes: after a take from
  // device 5 to 33.1, asking for 33.1 still answers source 7, level 1.
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                        LxStatus* peStatus) override {
    std::ostringstream line;
    line << "XPTForDsts";
    info->clear();
    for (const LxDevIDAndVLIDWithRtrID& d : dsts) {
      line << " (rtr " << d.lRtrID << " " << d.oDevData.lDevID << "." << d.oDevData.lVLID << ")";
      info->push_back({kFeedingSource, d.oDevData.lVLID, sLxSuccess});
    }
    Journal(line.str());
    *peStatus = sLxSuccess;
    return S_OK;
  }

  // Told apart from the device take above by its parameters. Only the number of takes is
  // journalled, not their contents, and no sink is told.
  HRESULT TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override {
    Journal("PhysTake user " + std::to_string(lUserID) + " takes " + std::to_string(takes.size()));
    peTakeStatus->assign(takes.size(), sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  // The list of requests is ignored: a registered sink is told of every device take, whatever it
  // asked for. A sink registered twice is held twice and told twice.
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>&,
                            LxStatus* peStatus) override {
    std::lock_guard guard(gSinksLock);
    gSinks.emplace_back(poSink);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  // One take: " (rtr 1 1<-5.1)" in `line` and its change; a take from kSlowSource takes its time.
  static void Take(std::int32_t dst, const LxDevTakeDataWithRtrID2& t, std::ostringstream& line,
                   std::vector<LxDevNotifyData>& changes) {
    const LxDevTakeData2& d = t.oDevTakeData;
    line << " (rtr " << t.lRtrID << " " << d.lDstVLID << "<-" << d.lSrcDevID << "." << d.lSrcVLID << ")";
    // Sleeps on the calling thread, once per such take, so three in one call delay its journal
    // line and its answer by at least 300 ms. No lock is held meanwhile, so other calls can go on.
    if (d.lSrcDevID == kSlowSource) std::this_thread::sleep_for(std::chrono::milliseconds(kSlowTakeMs));
    changes.push_back({{dst, {}}, d.lSrcDevID, d.lSrcVLID, dst, d.lDstVLID, {}, sLxSuccess});
  }
  // Journals `line`, answers every take made and tells the device sinks.
  static HRESULT Answer(const std::string& line, const std::vector<LxDevNotifyData>& changes,
                        std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
    // Journalled before any sink is called, so whoever has received a change can already find its
    // line in the journal.
    Journal(line);
    // Take adds exactly one change per take, so the number of changes is also the number of
    // statuses owed.
    peTakeStatus->assign(changes.size(), sLxSuccess);
    *peStatus = sLxSuccess;
    std::vector<ComPtr<ILxDevNotifySink2Itf>> sinks;
    {
      // The list is copied under the lock and the sinks are called after it is released. A sink
      // that registers again from within its call would otherwise block on this mutex, and a slow
      // one would hold up other calls.
      std::lock_guard guard(gSinksLock);
      sinks = gSinks;
    }
    for (auto& sink : sinks) {
      LxStatus status = sLxSuccess;
      // The sinks are called one after another before the take returns, and neither their result
      // nor their status changes the answer already set.
      sink->DevNotifyEvent(changes, &status);
    }
    return S_OK;
  }

  // Not used by the tests.
  HRESULT NotifyAll(LxStatus*) override { return E_NOTIMPL; }
  // The methods that answer E_NOTIMPL leave their out parameters and the status untouched, so only
  // the returned HRESULT tells the caller that nothing was done.
  HRESULT NotifyAllForSingleRtr(std::int32_t, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetActiveRtrs(std::int32_t*, std::vector<std::int32_t>*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT SetPhysXPT(std::int32_t, const std::vector<LxRtrTakeData2>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT SetPhysLPR(std::int32_t, const std::vector<LxRtrLPRSetData>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>&, std::vector<LxDevDstXPTAndLPRInfo>*,
                              LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLIDWithRtrID>&, std::vector<LxDevDstXPTInfo>*,
                             LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT NotifyDatabaseChange() override { return E_NOTIMPL; }
  HRESULT BindVirtualRouterToPhysical(std::int32_t, std::int32_t) override { return E_NOTIMPL; }
  HRESULT SetLPR(std::int32_t, const std::vector<LxRtrLPRSetData>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPT>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPTExtendedInfo2>*,
                                       LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTsAndLPRForInput(const LxRtrPort2&, std::vector<std::int32_t>*, LxLPR*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetLogicalSrcForInputs(const std::vector<LxRtrPort2>&, std::vector<LxGetLogicalSrcData3>*,
                                 LxStatus*) override {
    return E_NOTIMPL;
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
  HRESULT GoStandby(LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetComponentDataEx(std::string*, LxComponentData*, LxSystemTime*, LxSystemTime*, LxErrSeverity*, std::string*,
                             LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>&, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* peStatus) override {
    Journal("DevCancel");
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // The sink is not kept and no port change is ever sent; the journal line is the only trace of
  // the call.
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf*, const std::vector<LxRtrNotifyRequest2>&,
                                LxStatus* peStatus) override {
    Journal("PortRegister");
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf*, const std::vector<LxRtrNotifyRequest2>&,
                                  LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf*, LxStatus* peStatus) override {
    Journal("PortCancel");
    *peStatus = sLxSuccess;
    return S_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Only a start without arguments is journalled. A run with one, such as /RegServer, adds no
  // "started" line, so these lines count the serving processes, each with its process id.
  if (argc == 1) {
    Journal("started " + std::to_string(getpid()));
    lx::bus::OfferDirectLinks();  // as the router server does
  }
  // The result becomes the exit code, which RegisterPrograms expects to be 0 for a /RegServer run.
  return lx::bus::RunLocalServer(argc, argv, kProgramName,
                                 {{&kLxRtrServerImplClass, "LxRtrServerImpl Class", &lx::CreateComInstance<CFakeRtrServer>}});
}
