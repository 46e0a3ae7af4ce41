// The fake distributor program (FakeDistributor.h).
#include <filesystem>
#include <mutex>
#include <sstream>

#include "FakeDistributor.h"
#include "Interfaces/LxDistributorCODoubles.h"

namespace {

using namespace fake_distributor;

// The lock keeps lines from concurrent calls whole, since the bus may serve requests on more than
// one thread. The tests run in another process and see nothing but the file, so what is not
// written here cannot be checked.
void Journal(const std::string& line) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::filesystem::create_directories(std::filesystem::path(JournalPath()).parent_path());
  // The temporary stream is closed at the end of this statement, so the line is in the file before
  // the request is answered and a test can read it as soon as its call returns.
  std::ofstream(JournalPath(), std::ios::app) << line << '\n';
}

// A refusal: the call completes but answers no item, only the reason.
HRESULT Refuse(LxStatus* peStatus) {
  *peStatus = sLxDstLocked;
  return S_OK;
}

class CFakeDistributor : public ComObject<lx::testing::ILxDevControl2ItfNotImpl> {
 public:
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& poTakeData, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override {
    std::ostringstream line;
    line << "TakeByMode user " << lUserID << " dst " << lDstDevID << " tielines " << eAllowTielines;
    for (const LxDevTakeData2& t : poTakeData) {
      // Tests compare this text exactly. The cast prints the byte as a number: user 300 shows up
      // as 44, which is 300 - 256.
      line << " (" << t.lDstVLID << "<-" << t.lSrcDevID << "." << t.lSrcVLID << " mode " << t.eTakeMode << " user byte "
           << static_cast<int>(t.oTakeFlags.cReserved2) << ")";
    }
    // Journaled before the outcome is chosen, so failed and refused takes leave a line too.
    Journal(line.str());
    if (lDstDevID == kFailingDst) return E_FAIL;
    if (lDstDevID == kRefusingDst) return Refuse(peStatus);
    peTakeStatus->assign(poTakeData.size(), sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                         std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override {
    std::ostringstream line;
    line << "SetLockProtect user " << lUserID;
    for (const LxLPRSetData& r : poLPRData) {
      line << " (" << r.lDevID << "." << r.lVLID << " op " << r.eOperation << " dir " << r.eDirection << ")";
    }
    Journal(line.str());
    // Only the first item decides on a refusal; the empty check must come first because front()
    // needs an element.
    if (!poLPRData.empty() && poLPRData.front().lDevID == kRefusingDst) return Refuse(peStatus);
    peSetLPRStatus->assign(poLPRData.size(), sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                             LxStatus* peStatus) override {
    poLPRInfo->assign(poRequests.size(), LxLPRInfo{{lprLxLock, kLockOwner}, sLxSuccess});
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTInfo>* poXPTInfo,
                        LxStatus* peStatus) override {
    // One entry per destination in the order asked, whatever the vector held before.
    poXPTInfo->clear();
    for (const LxDevIDAndVLID& dst : poDsts) {
      if (dst.lDevID == kTielineDst) {
        poXPTInfo->push_back({kSource, 1, sLxTLSuccess});
      } else if (dst.lDevID == kOfflineDst) {
        poXPTInfo->push_back({0, 0, sLxRouterOffline});
      } else {
        poXPTInfo->push_back({0, 0, sLxInvalidDevice});
      }
    }
    *peStatus = sLxSuccess;
    // The overall status is success even when an entry carries an error, so a caller has to look
    // at each entry.
    return S_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The same class entry as in Registrar(), but with the function that creates the object where
  // the registration passes null.
  return lx::bus::RunLocalServer(argc, argv, kProgramName,
                                 {{&kClass, "LxDistributorItf Class", &lx::CreateComInstance<CFakeDistributor>}});
}
